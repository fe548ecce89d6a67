// The Bench window together with the main window's cycle: a plugged device is
// found at the next step, a device's pages look as the Source tab shows them,
// and the two windows are enough to make a whole copy without a file manager.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchWindowFixture.h"
#include "simbus/SimControl.h"
#include "ui/TBenchForm.h"

namespace {

namespace fs = std::filesystem;

TEST_F(BenchWindowTest, PlugMovesTheFileAndTheNextStepOfTheCycleFindsTheDevice) {
    UseDemoBench();
    auto windows = Start();
    TPkGenForm& main = windows->MainForm();
    PkGenCore& core = windows->Core();
    TBenchForm& form = Bench(*windows);
    // No event loop runs here, so the test calls the timer handler itself. The buttons are used
    // only once the cycle has left VerifyPort.
    ASSERT_TRUE(TickUntil(main, [&] { return core.Mode != CycleMode::VerifyPort; }));

    Click(form, kDemoSourceFile, &TBenchForm::PullButton);
    EXPECT_TRUE(fs::exists(bench.Folder() / "spare" / kDemoSourceFile));
    EXPECT_FALSE(fs::exists(bench.BusFolder() / kDemoSourceFile));
    EXPECT_EQ(Cell(form, kDemoSourceFile, ColWhere), Q("off the bus"));

    main.NoteBook->setCurrentIndex(SourcePage);
    main.ReadButton->click();
    EXPECT_EQ(main.SourceStatusLabel->text(), Q("Connect the source Pucklet"));
    // A fixed number of steps, because the point is that nothing happens: there is no condition to
    // wait for, and the mode must still be FindSource after all twenty.
    for (int i = 0; i < 20; ++i) main.IdleTimerTimer();
    EXPECT_EQ(core.Mode, CycleMode::FindSource) << "nothing to read but the adapter's own device";
    EXPECT_EQ(main.SourceStatusLabel->text(), Q("Connect the source Pucklet"));

    Click(form, "PK0A-blank.pkd", &TBenchForm::PlugButton);
    EXPECT_TRUE(fs::exists(bench.BusFolder() / "PK0A-blank.pkd"));
    // The moved file alone would not show that the simulated bus has taken up the device, so
    // simbus is asked as well, by ROM number.
    EXPECT_TRUE(simbus::OnBus(RomOf(form, "PK0A-blank.pkd")));
    // Exactly one step, not TickUntil, which would also pass if the cycle needed several steps to
    // notice the device.
    main.IdleTimerTimer();
    EXPECT_EQ(core.Mode, CycleMode::ReadSource) << "the step right after the plug finds the device";
    // The read is over once the button has its ReadCaption back. TickUntil tests the condition
    // before its first step, so this wait relies on the caption being a different one while the
    // read runs.
    ASSERT_TRUE(TickUntil(main, [&] { return core.ReadButtonCaption == ReadCaption; }));
    EXPECT_EQ(main.ROMLabel->text(), Q("ROM: " + RomOf(form, "PK0A-blank.pkd")));
    EXPECT_EQ(main.SourceStatusLabel->text(), Q("Image ready: copy it on the Destination tab"));
    EXPECT_TRUE(op.Matching("warning:").empty());
}

// The pages of a bench device look as the Source tab shows the same device
// once read: the same rows, captions and cells.
TEST_F(BenchWindowTest, ShowPagesMatchesTheSourceTabOfTheSameDevice) {
    UseDemoBench();
    auto windows = Start();
    TPkGenForm& main = windows->MainForm();
    PkGenCore& core = windows->Core();
    TBenchForm& form = Bench(*windows);
    main.show();
    ASSERT_TRUE(TickUntil(main, [&] { return core.Mode != CycleMode::VerifyPort; }));
    main.NoteBook->setCurrentIndex(SourcePage);
    main.ReadButton->click();
    ASSERT_TRUE(TickUntil(main, [&] { return core.ReadButtonCaption == ReadCaption; }));

    Click(form, kDemoSourceFile, &TBenchForm::PagesButton);
    ASSERT_NE(form.PagesView, nullptr);
    TPagesView& view = *form.PagesView;
    // Fatal on a mismatch, since the loop below uses one index for both lists and item() returns
    // null past the end.
    ASSERT_EQ(view.PageList->count(), main.PageList->count());
    for (int i = 0; i < view.PageList->count(); ++i)
        EXPECT_EQ(view.PageList->item(i)->text(), main.PageList->item(i)->text()) << i;
    for (int row : {0, 2, 6}) {
        // Each window has a single set of 32 byte labels that follows the selected row, so both
        // lists must stand on the same row before the labels are compared.
        view.PageList->setCurrentRow(row);
        main.PageList->setCurrentRow(row);
        for (size_t i = 0; i < 32; ++i) {
            SCOPED_TRACE("row " + std::to_string(row) + " byte " + std::to_string(i));
            EXPECT_EQ(view.ByteLabels[i]->text(), main.ByteLabels[i]->text());
            EXPECT_EQ(view.ByteLabels[i]->palette().color(QPalette::Window),
                      main.ByteLabels[i]->palette().color(QPalette::Window));
        }
    }
}

// A whole attended copy with nothing but the two windows: read the demo
// source, pull it, plug two blanks in turn; the guidance says what to do at
// every stage.
TEST_F(BenchWindowTest, AWholeCopyDrivenOnlyThroughTheWindows) {
    UseDemoBench();
    auto windows = Start();
    TPkGenForm& main = windows->MainForm();
    PkGenCore& core = windows->Core();
    windows->Show();
    TBenchForm& form = Bench(*windows);
    EXPECT_TRUE(form.isVisible()) << "the Bench window opens by itself at the first start";
    ASSERT_TRUE(TickUntil(main, [&] { return core.Mode != CycleMode::VerifyPort; }));
    // Kept for the page comparison at the end, when the source is off the bus and is looked up by
    // this number.
    const std::string sourceRom = RomOf(form, kDemoSourceFile);

    main.NoteBook->setCurrentIndex(SourcePage);
    main.ReadButton->click();
    EXPECT_EQ(main.SourceStatusLabel->text(), Q("Connect the source Pucklet"));
    ASSERT_TRUE(TickUntil(main, [&] { return core.ReadButtonCaption == ReadCaption; }));
    EXPECT_EQ(main.ROMLabel->text(), Q("ROM: " + sourceRom));

    main.NoteBook->setCurrentIndex(DestinationPage);
    main.WriteButton->click();
    EXPECT_EQ(main.StatusLabel->text(), Q("Connect a blank destination Pucklet (0 copies done)"));
    // The source was left on the bus on purpose: the guidance must change from asking for a blank
    // to naming the source as the obstacle, here within 200 steps.
    ASSERT_TRUE(TickUntil(
        main, [&] { return main.StatusLabel->text().startsWith(Q("Source Pucklet on the bus")); }, 200));

    Click(form, kDemoSourceFile, &TBenchForm::PullButton);
    // The whole text is compared, count included: having met the source must not have counted as a
    // copy.
    ASSERT_TRUE(TickUntil(
        main,
        [&] { return main.StatusLabel->text() == Q("Connect a blank destination Pucklet (0 copies done)"); },
        200));

    int copies = 0;
    // Two rounds, so that the count is seen to carry on from one copy to the next and its wording
    // to change from "1 copy" to "2 copies".
    for (const char* blank : {kDemoPk0A, kDemoPk1A}) {
        SCOPED_TRACE(blank);
        const std::string rom = RomOf(form, blank);
        // Drops the messages of the round before; otherwise the second round would find two "Copy
        // Complete!" lines where the check below expects exactly one.
        op.Clear();
        Click(form, blank, &TBenchForm::PlugButton);
        bool writing = false;
        ASSERT_TRUE(TickUntil(main, [&] {
            // The "Writing page" text is gone by the time the wait ends, so the condition, which
            // runs before every step, notes whether it was ever shown.
            writing = writing || main.StatusLabel->text().startsWith(Q("Writing page"));
            return core.WriteButtonCaption == WriteCaption;
        }));
        EXPECT_TRUE(writing) << "the cycle's own texts stand while it writes";
        EXPECT_EQ(op.Matching("info:"), std::vector<std::string>{"info:Duplicon:Copy Complete!"});
        ++copies;
        const QString done = copies == 1 ? Q("1 copy") : Q(std::to_string(copies) + " copies");
        EXPECT_EQ(main.StatusLabel->text(), done + Q(" done: press Write Destination Pucklet again"));
        for (int page : {0, 2, 6})
            EXPECT_EQ(simbus::PageData(rom, page), simbus::PageData(sourceRom, page)) << page;

        // Done with this one: off the bus, and the next copy asked for.
        Click(form, blank, &TBenchForm::PullButton);
        main.WriteButton->click();
        // After the first round this reads "(1 copy done)" and after the second "(2 copies done)".
        // The click also starts the write that the next round's plug completes; after the last
        // round it is left waiting for a blank.
        EXPECT_EQ(main.StatusLabel->text(),
                  Q("Connect a blank destination Pucklet (" + done.toStdString() + " done)"));
    }
    EXPECT_TRUE(op.Matching("warning:").empty());
}

}  // namespace
