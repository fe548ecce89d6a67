// Options > Join Job...: the window works a job of the line as
// `duplicon-cli write --job` does, its image and settings taken from the
// record and every destination claimed before its first page.
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <cstdio>

#include "BenchWindowFixture.h"
#include "record/SqliteRecord.h"
#include "store/CopyImageFile.h"

namespace {

// Plays one operator session against a simulated bus to test how a job limits writing. The helpers
// look up a menu item by its text, build the image and compute its fingerprint. The test puts
// three blanks on the bus, opens two jobs in a record file, then joins, writes, switches and
// leaves through the real menu item and button. Results are checked in the window, in the record
// and, once the window is gone, in the device files. The steps build on one another, so their
// order matters.
QAction* OptionsItem(TPkGenForm& main, const QString& text) {
    const auto actions = main.MenuOptions->actions();
    const auto found =
        std::find_if(actions.begin(), actions.end(), [&](QAction* a) { return a->text() == text; });
    return found == actions.end() ? nullptr : *found;
}

// A 16-page image of its own, so a copy is told from a blank by its file.
std::string JobImage() {
    return SixteenPageImage(5, 3);
}

// Loads the text into throwaway rows and fingerprints those. The check is an EXPECT because ASSERT
// cannot be used in a function that returns a value, so a failed load is reported and the
// fingerprint is still returned.
std::string FingerprintOf(const std::string& text) {
    PageList rows;
    int16_t pageCount = 0;
    ScriptedOperator quiet;
    ImageLoadTarget target{rows, pageCount, quiet, {}};
    EXPECT_TRUE(LoadPuckletText(text, target));
    return ImageFingerprint(rows);
}

TEST_F(BenchWindowTest, AJoinedJobGivesItsImageAndSettingsAndNeverMoreCopiesThanItsCount) {
    UseDemoBench();
    // The source off the bus, three blanks of the job's type on it.
    const std::filesystem::path bus = bench.Folder() / "bus";
    std::filesystem::remove(bus / "PK04-source.pkd");
    const std::string blank = SimBench::ReadFile(bench.Folder() / "spare" / "PK0A-blank.pkd");
    const auto romAt = blank.find("ROM=") + 4;
    const std::string demoRom = blank.substr(romAt, 16);
    std::vector<std::filesystem::path> blanks;
    std::vector<std::string> blankTexts;
    for (char n : {'1', '2', '3'}) {
        std::string rom = demoRom;
        // Changing the 14th of the 16 digits gives each blank a number of its own; the other
        // digits stay as in the demo blank.
        rom[13] = n;
        std::string text = blank;
        text.replace(romAt, 16, rom);
        blanks.push_back(bus / ("PK0A-blank-" + std::string(1, n) + ".pkd"));
        blankTexts.push_back(text);
        SimBench::WriteFile(blanks.back(), text);
    }
    bench.Reload();

    const std::string image = JobImage();
    const std::string recordFile = (bench.Folder() / "record.sqlite3").string();
    std::string error;
    std::unique_ptr<ProductionRecord> line = SqliteRecord::Open(recordFile, error);
    ASSERT_TRUE(line) << error;
    Job job;
    job.name = "batch-7";
    job.image = "/masters/line.pkf";
    job.fingerprint = FingerprintOf(image);
    // One fewer than the blanks on the bus, so the third write is refused by the count and not for
    // want of a device.
    job.count = 2;
    job.readBack = true;
    job.protect = "1-2";
    job.deviceType = "PK0A";
    ASSERT_EQ(line->OpenJob(job, image), "");
    Job other = job;
    other.name = "batch-8";
    // Far from used up when it is closed later, so only the closing can explain that refusal.
    other.count = 5;
    ASSERT_EQ(line->OpenJob(other, image), "");

    auto windows = Start();
    TPkGenForm& main = windows->MainForm();
    PkGenCore& core = windows->Core();
    ASSERT_TRUE(TickUntil(main, [&] { return core.Mode != CycleMode::VerifyPort; }));
    // Both settings start opposite to what the job asks for, so joining has something visible to
    // change and leaving has something to restore.
    core.VerifyAfterWriting = false;
    core.Setup.WPRadioClick(0);
    EXPECT_TRUE(main.JobLabel->isHidden());

    QAction* joinItem = OptionsItem(main, QStringLiteral("&Join Job..."));
    ASSERT_NE(joinItem, nullptr);
    // The answer is queued first because the choice is asked and answered inside trigger().
    op.choiceAnswers.push_back("batch-7");
    joinItem->trigger();
    ASSERT_EQ(op.choicesAsked.size(), 1u);
    auto offered = op.choicesAsked[0].choices;
    // Sorted so that the check does not depend on the order in which the jobs are offered.
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<std::string>{"batch-7", "batch-8"}));
    ASSERT_TRUE(core.JoinedJob()) << (op.events.empty() ? "" : op.events.back());
    EXPECT_EQ(core.Fingerprint(), job.fingerprint);
    EXPECT_TRUE(main.windowTitle().contains(QStringLiteral("line.pkf (job batch-7)")))
        << main.windowTitle().toStdString();
    EXPECT_TRUE(core.VerifyAfterWriting);
    // The job's protect text "1-2" becomes the second radio item with start 1 and end 2.
    EXPECT_EQ(core.Setup.WPRadio, 1);
    EXPECT_EQ(core.Setup.WPStartSpin(), 1);
    EXPECT_EQ(core.Setup.WPEndSpin(), 2);
    EXPECT_FALSE(main.JobLabel->isHidden());
    EXPECT_EQ(main.JobLabel->text(), QStringLiteral("Job batch-7: 0 of 2 made on the line, 0 here"));

    main.NoteBook->setCurrentIndex(DestinationPage);
    // True means only that the button is back at its write caption. A refused write ends that way
    // too, so the label, the messages and the record tell what happened.
    auto write = [&] {
        main.WriteButton->click();
        return TickUntil(main, [&] { return core.WriteButtonCaption == WriteCaption; });
    };
    ASSERT_TRUE(write());
    ASSERT_TRUE(write());
    EXPECT_EQ(main.JobLabel->text(), QStringLiteral("Job batch-7: 2 of 2 made on the line, 2 here"));

    // The third is met with every copy made: not a page goes to it.
    op.Clear();
    ASSERT_TRUE(write());
    const auto boxes = op.Matching("error:");
    ASSERT_EQ(boxes.size(), 1u) << (op.events.empty() ? "" : op.events.back());
    EXPECT_NE(boxes[0].find("Job batch-7 has all its 2 copies."), std::string::npos) << boxes[0];
    const auto status = line->StatusOf("batch-7");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->total.made, 2);
    // The refused attempt leaves no claim behind in the record.
    EXPECT_EQ(status->total.inHand, 0);

    // A job closed after it was joined starts no device either.
    op.choiceAnswers.push_back("batch-8");
    joinItem->trigger();
    ASSERT_TRUE(core.JoinedJob());
    EXPECT_EQ(core.JoinedJob()->name, "batch-8");
    // Closed through the test's own connection while the window still has the job joined, so the
    // refusal has to come at the write.
    ASSERT_EQ(line->CloseJob("batch-8"), "");
    op.Clear();
    ASSERT_TRUE(write());
    const auto closed = op.Matching("error:");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_NE(closed[0].find("Job batch-8 was closed."), std::string::npos) << closed[0];
    ASSERT_TRUE(line->StatusOf("batch-8"));
    EXPECT_EQ(line->StatusOf("batch-8")->total.made + line->StatusOf("batch-8")->total.failed, 0);

    // Leaving it: the window is its own again.
    op.choiceAnswers.push_back("Leave job batch-8");
    joinItem->trigger();
    EXPECT_FALSE(core.JoinedJob());
    EXPECT_TRUE(main.JobLabel->isHidden());
    EXPECT_FALSE(core.VerifyAfterWriting) << "the operator's own setting is given back";

    // The devices are saved back as the session ends: two copies, one blank.
    windows.reset();
    int copied = 0, untouched = 0;
    for (size_t i = 0; i < blanks.size(); ++i) {
        const std::string text = SimBench::ReadFile(blanks[i]);
        // These bytes belong to the image built by JobImage, so the two must change together.
        copied += text.find("Page 000=03 08") != std::string::npos;
        untouched += text == blankTexts[i];
    }
    // Which blanks were taken does not matter. Two copies and one unchanged text account for all
    // three files, so a partly written device would show up here.
    EXPECT_EQ(copied, 2);
    EXPECT_EQ(untouched, 1);
}

}  // namespace
