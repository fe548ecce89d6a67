// What the main window shows of a session beyond the system's own labels:
// the progress bars, the list of devices with its counts, the image named,
// the File and Options menus; and the smaller windows' additions (Escape
// in Show pages, Open Folder without a file manager, the port dialog's
// adapters).
#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest/QTest>

#include "BenchWindowFixture.h"
#include "ui/TPortForm.h"
#include "ui/Widgets.h"

namespace {

// One copy is followed from the read to the second press: the rows come from the source device,
// the source is pulled, the blank is plugged in, pulled at page 3 and put back, and the record row
// and counts are checked at the end. The order matters, because each step works on the state the
// one before it left in the window and on the bus.
TEST_F(BenchWindowTest, ACopyShowsItsProgressAPulledDeviceAndItsRecord) {
    UseDemoBench();
    auto windows = Start();
    TPkGenForm& main = windows->MainForm();
    PkGenCore& core = windows->Core();
    windows->Show();
    TBenchForm& form = Bench(*windows);
    ASSERT_TRUE(TickUntil(main, [&] { return core.Mode != CycleMode::VerifyPort; }));
    const std::string sourceRom = RomOf(form, kDemoSourceFile);
    const std::string blankRom = RomOf(form, kDemoPk0A);

    main.NoteBook->setCurrentIndex(SourcePage);
    main.ReadButton->click();
    QString readText;
    // The progress text is caught inside the condition because the bar is hidden again by the time
    // the wait ends. Each call overwrites the last, so readText ends as the final text seen while
    // the bar was visible.
    ASSERT_TRUE(TickUntil(main, [&] {
        if (main.ReadProgress->isVisible()) readText = main.ReadProgress->text();
        return core.ReadButtonCaption == ReadCaption;
    }));
    EXPECT_TRUE(readText.endsWith(Q(" of 16 pages read"))) << readText.toStdString();
    EXPECT_FALSE(main.ReadProgress->isVisible()) << "gone once the read is done";
    EXPECT_TRUE(main.windowTitle().contains(Q("read from ROM " + sourceRom)))
        << main.windowTitle().toStdString();
    EXPECT_EQ(main.ImageLabel->toolTip(), Q("Image: read from ROM " + sourceRom));
    // Whole, over two lines where one is too narrow: never cut in the middle.
    QString shown = main.ImageLabel->text();
    // The tooltip holds the sentence unbroken, the label may hold a line break in place of a
    // space. QString::replace changes shown itself, so the failure message prints the joined text.
    EXPECT_EQ(shown.replace(QLatin1Char('\n'), QLatin1Char(' ')), Q("Image: read from ROM " + sourceRom));
    Click(form, kDemoSourceFile, &TBenchForm::PullButton);

    main.NoteBook->setCurrentIndex(DestinationPage);
    main.WriteButton->click();
    Click(form, kDemoPk0A, &TBenchForm::PlugButton);
    // The wait stops at exactly index 3, so the bar can be held to exact figures: value 3 of
    // maximum 16. This relies on the condition being asked after each page; a step from 2 to 4
    // would pass it by.
    ASSERT_TRUE(TickUntil(main, [&] { return core.Mode == CycleMode::WritePages && core.WriteIndex == 3; }));
    EXPECT_TRUE(main.WriteProgress->isVisible());
    EXPECT_EQ(main.WriteProgress->format(), Q("3 of 16 pages written"));
    EXPECT_EQ(main.WriteProgress->value(), 3);
    EXPECT_EQ(main.WriteProgress->maximum(), 16);
    EXPECT_TRUE(main.StatusLabel->text().startsWith(Q("Writing page"))) << "the system's label stays";

    // Pulled in the middle: the bar says so in red, on the tab in use.
    ASSERT_TRUE(simbus::Pull(blankRom));
    // The pull changes the simulated bus at once, but the window learns of it in a later tick, so
    // the flag is waited for before the bar is looked at.
    ASSERT_TRUE(TickUntil(
        main, [&] { return core.NoDeviceVisible; }, 50));
    EXPECT_TRUE(main.WriteProgress->format().startsWith(Q("NO DEVICE: put the Pucklet back")));
    EXPECT_EQ(main.WriteProgress->palette().color(QPalette::Highlight), QColor(192, 0, 0));
    ASSERT_TRUE(simbus::Plug(blankRom));
    // Nothing is clicked after the device is back: the interrupted copy has to go on by itself
    // until the button shows its resting caption. The red must be gone by then.
    ASSERT_TRUE(TickUntil(main, [&] { return core.WriteButtonCaption == WriteCaption; }));
    EXPECT_NE(main.WriteProgress->palette().color(QPalette::Highlight), QColor(192, 0, 0));

    // Pulling and replacing the device makes neither a second row nor a failure: one row,
    // verified, and counts of 1, 0, 0, 0.
    ASSERT_EQ(main.DeviceList->count(), 1);
    const QString row = main.DeviceList->item(0)->text();
    EXPECT_TRUE(row.contains(Q(blankRom + "  PK0A  verified"))) << row.toStdString();
    EXPECT_EQ(main.CountsLabel->text(), Q("1 copied, 0 refused, 0 failed, 0 verify failed"));

    // Write again with the copy still there: passed over, said beside.
    main.WriteButton->click();
    // The second press meets the ROM just copied. It is reported in the status line and adds no
    // row, so the list stays at one device.
    ASSERT_TRUE(TickUntil(
        main, [&] { return main.StatusLabel->text() == Q(PkGenCore::kCopiedOnBus); }, 200));
    EXPECT_EQ(main.DeviceList->count(), 1);
}

// The menu actions are triggered directly, and op, which answers the dialogs in place of a person,
// counts how often each was asked for.
TEST_F(WindowTest, TheFileMenuDoesWhatTheSourceButtonsDoFromTheKeyboard) {
    auto windows = Start();
    TPkGenForm& form = windows->MainForm();
    PkGenCore& core = windows->Core();
    ASSERT_TRUE(TickUntil(form, [&] { return core.Mode != CycleMode::VerifyPort; }));

    EXPECT_EQ(form.MenuOpen->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_EQ(form.MenuSave->shortcut(), QKeySequence(QKeySequence::Save));
    EXPECT_EQ(form.MenuExit->shortcut(), QKeySequence(Q("Ctrl+Q")));
    EXPECT_EQ(form.MenuExit->text(), Q("E&xit")) << "the system's caption stays";

    const auto file = bench.Folder() / "line 3.pkf";
    SimBench::WriteFile(file,
                        "Page 000=01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 "
                        "1A 1B 1C 1D 1E 1F 20 \n");
    // The answer is queued before the trigger, since the action asks for its file at once. The
    // file holds one line of 32 bytes, 01 to 20 in hex, hence the single page expected below.
    op.fileAnswers.push_back(file.string());
    form.MenuOpen->trigger();
    EXPECT_EQ(op.Count("open-dialog"), 1);
    ASSERT_EQ(core.Pages.Count(), 1);
    EXPECT_TRUE(form.windowTitle().contains(Q("line 3.pkf")));
    EXPECT_EQ(form.ImageLabel->toolTip(), Q("Image: line 3.pkf"));

    form.MenuSave->trigger();
    EXPECT_EQ(op.Count("save-dialog"), 1);

    // While a device is written from the rows, neither acts.
    form.NoteBook->setCurrentIndex(DestinationPage);
    form.WriteButton->click();
    EXPECT_FALSE(form.MenuOpen->isEnabled());
    EXPECT_TRUE(form.MenuSave->isEnabled()) << "waiting for a destination, the rows stand still";
    // The mode is set by hand, with no device and no tick, so Render alone has to work out from it
    // that Save is disabled.
    core.Mode = CycleMode::WritePages;
    form.Render();
    EXPECT_FALSE(form.MenuSave->isEnabled());
    // No Render follows this change, so the actions keep the state they last had. A disabled
    // QAction ignores trigger(), and the open count stays at the 1 from before.
    core.Mode = CycleMode::FindDestination;
    form.MenuSave->trigger();
    form.MenuOpen->trigger();
    EXPECT_EQ(op.Count("open-dialog"), 1);
}

// The inner block bounds the first run of the program: leaving it destroys the windows, and that
// is when the settings are stored. The second Start then has to find them again.
TEST_F(WindowTest, TheBlankOnlyAndLogOptionsAreKeptPerUser) {
    {
        auto windows = Start();
        TPkGenForm& form = windows->MainForm();
        PkGenCore& core = windows->Core();
        EXPECT_FALSE(form.MenuBlankOnly->isChecked()) << "off by default";
        form.MenuBlankOnly->trigger();
        EXPECT_TRUE(core.WriteBlankOnly);

        // Triggering a checkable action flips its tick before the handler runs, so a cancelled
        // dialog must take the tick off again and leave the file name empty.
        form.MenuLog->trigger();  // the dialog cancelled
        EXPECT_FALSE(form.MenuLog->isChecked());
        EXPECT_EQ(core.Devices.File(), "");
        const std::string log = (bench.Folder() / "copies.csv").string();
        op.fileAnswers.push_back(log);
        form.MenuLog->trigger();
        EXPECT_TRUE(form.MenuLog->isChecked());
        EXPECT_EQ(core.Devices.File(), log);
        EXPECT_TRUE(StoredUserSettings().find("WriteBlankDevicesOnly") == std::string::npos)
            << "nothing is written while the program runs";
    }
    // Absent while the window lived and present now: together the two checks pin the write to the
    // closing of the program.
    EXPECT_NE(StoredUserSettings().find("\"WriteBlankDevicesOnly\"=dword:00000001"), std::string::npos);
    auto again = Start();
    EXPECT_TRUE(again->MainForm().MenuBlankOnly->isChecked());
    EXPECT_TRUE(again->MainForm().MenuLog->isChecked());
    EXPECT_EQ(again->Core().Devices.File(), (bench.Folder() / "copies.csv").string());
}

TEST_F(WindowTest, TheSourceAndDestinationTabsShowEverythingWhole) {
    auto windows = Start();
    TPkGenForm& form = windows->MainForm();
    PkGenCore& core = windows->Core();
    windows->Show();
    ASSERT_TRUE(TickUntil(form, [&] { return core.Mode != CycleMode::VerifyPort; }));
    form.NoteBook->setCurrentIndex(SourcePage);
    // Nothing overlaps, and everything lies inside the tab.
    const QList<QWidget*> source = {form.PageList,       form.ReadButton,
                                    form.ReadFileButton, form.SaveButton,
                                    form.ImageLabel,     form.TypeLabel,
                                    form.ROMLabel,       form.SourceStatusLabel,
                                    form.ReadProgress,   form.LegendLabel->parentWidget()};
    for (QWidget* a : source) {
        // geometry() is in the parent's coordinates, so this comparison holds for direct children
        // of the page. The legend is therefore represented by its parent widget.
        EXPECT_TRUE(form.SourcePage->rect().contains(a->geometry())) << a->metaObject()->className();
        for (QWidget* b : source) {
            if (a == b) continue;
            // Touching is allowed: a widget at x 0 of width 10 covers 0 to 9 and does not
            // intersect one that starts at 10.
            EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                << a->metaObject()->className() << " and " << b->metaObject()->className();
        }
    }

    form.NoteBook->setCurrentIndex(DestinationPage);
    // The finished state is set up directly instead of making twelve copies: a count, an empty
    // status and one page in the rows. Render then puts the guidance in the status line, whose
    // full text must fit the label's width.
    core.CopiesDone = 12;
    core.StatusLabel.clear();
    core.Pages.Add(std::make_unique<PageInfo>());
    form.Render();
    const QString guidance = form.StatusLabel->text();
    ASSERT_EQ(guidance, Q("12 copies done: press Write Destination Pucklet again"));
    EXPECT_LE(form.StatusLabel->fontMetrics().horizontalAdvance(guidance), form.StatusLabel->width());
    // That is 68 pixels, 17 for each of four rows.
    EXPECT_GE(form.DeviceList->height(), 4 * 17) << "room for four devices at least";
    const QRect list = form.DeviceList->geometry();
    EXPECT_LE(list.bottom(), form.DestinationPage->height());
}

TEST_F(BenchWindowTest, EscapeClosesShowPagesAndOpenFolderWithoutAFileManagerShowsThePath) {
    UseDemoBench();
    auto windows = Start();
    TBenchForm& form = Bench(*windows);
    form.DeviceTable->selectRow(form.RowOf(kDemoSourceFile));
    form.ShowPagesOfSelected();
    // A QPointer turns null if the view is deleted on closing, so the check after Escape can
    // accept either a deleted view or a hidden one.
    QPointer<TPagesView> view = form.PagesView;
    ASSERT_TRUE(view);
    view->show();
    QTest::keyClick(view, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(!view || !view->isVisible());

    QString asked;
    // The replacement notes the folder and returns false, which stands for a desktop that could
    // not open it. No real file manager is started, and the path must then appear in exactly one
    // message.
    form.OpenFolderWith = [&](const QString& folder) {
        asked = folder;
        return false;
    };
    form.OpenFolder();
    const std::string folder = bench.Folder().string();
    EXPECT_EQ(asked.toStdString(), folder);
    EXPECT_EQ(
        op.Matching("info:Bench:No file manager could open the bench folder. It is:\n\n" + folder).size(),
        1u);
}

// Ports may have other equipment on them: the dialog opens none of them
// until the operator asks, and then only opens and ends a session on each,
// sending nothing.
TEST_F(WindowTest, ThePortDialogLooksForAdaptersOnlyWhenAskedAndSendsNothing) {
    auto windows = Start();
    TPortForm& dialog = windows->PortDialog();
    PortForm& form = windows->Core().Port;
    // The stand-in's default bench: adapters on 1:0, 1:1 and 2:1.
    const std::map<int, QString> expected = {{1, Q("An adapter answers on: 0, 1.")},
                                             {2, Q("An adapter answers on: 1.")}};
    // Calls made while the program started are dropped here, so the counts below belong to the
    // dialog.
    simbus::ResetCounters();
    dialog.show();
    for (int tab = 0; tab < dialog.DeviceTab->count(); ++tab) {
        form.DeviceTabChange(tab);
        dialog.Refresh();
        const int type = form.TabPortTypes[static_cast<size_t>(tab)];
        SCOPED_TRACE(type);
        ASSERT_TRUE(expected.count(type));
        // The counters are reset at the end of each round, so this zero is tested afresh on every
        // tab: changing tabs and refreshing open nothing either.
        EXPECT_EQ(simbus::CallCount("OvExtendedStartSession"), 0) << "nothing opened before the click";
        EXPECT_TRUE(dialog.AdaptersLabel->text().startsWith(Q("Look for Adapters opens and closes")))
            << dialog.AdaptersLabel->text().toStdString();
        ASSERT_TRUE(dialog.LookButton->isVisible());
        dialog.LookButton->click();
        // Port 1 is picked with a tab: one of the adapters on both types.
        EXPECT_EQ(dialog.AdaptersLabel->text(), expected.at(type));
        EXPECT_EQ(simbus::OpenSessionCount(), 0) << "every session the probe opens is ended";
        // These are attempts, not answers: one click makes 16 of them on either port type, though
        // two ports answer on type 1 and one on type 2.
        EXPECT_EQ(simbus::CallCount("OvExtendedStartSession"), 16);
        EXPECT_EQ(simbus::CallCount("OvSetup"), 0);
        EXPECT_EQ(simbus::CallCount("OvTouchReset"), 0);
        simbus::ResetCounters();
    }
    // Look for Adapters is not pressed again: changing the port and refreshing is enough for the
    // text to end with the verdict on port 5, which is not among the ports that answered.
    form.SetPortNumSpin(5);
    dialog.Refresh();
    EXPECT_TRUE(dialog.AdaptersLabel->text().endsWith(Q(" Port 5: none.")));
    dialog.hide();
}

}  // namespace
