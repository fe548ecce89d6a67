// Options > Production Record...: the filters find the rows a person asks
// for, and the export holds exactly the rows shown; the window and
// duplicon-cli writing one record at the same time.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "BenchWindowFixture.h"
#include "record/SqliteRecord.h"
#include "support/ScratchFolder.h"
#include "ui/TRecordForm.h"

namespace {

TEST(RecordForm, FindsByRomDayImageAndResultAndExportsWhatItShows) {
    const std::filesystem::path folder = ScratchFolder("record-form");
    // Removed after the form and the record let go of the database: Windows
    // removes no file that is still open.
    struct RemovedLast {
        std::filesystem::path folder;
        ~RemovedLast() {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    } removedLast{folder};
    std::string error;
    std::unique_ptr<ProductionRecord> record =
        SqliteRecord::Open((folder / "record.sqlite3").string(), error);
    ASSERT_TRUE(record) << error;
    auto add = [&](const std::string& rom, Result result, const std::string& fingerprint) {
        RunContext run;
        run.command = "write";
        run.fingerprint = fingerprint;
        run.station = "bench-1";
        DeviceRecord d;
        d.rom = rom;
        d.result = result;
        ASSERT_TRUE(record->Add(run, d)) << record->Error();
    };
    const std::string a(64, 'a'), b(64, 'b');
    add("5500000000A0020C", Result::Verified, a);
    add("5500000000A0030C", Result::Failed, a);
    add("5500000000A0020C", Result::Refused, b);

    TRecordForm form(*record);
    EXPECT_EQ(form.Rows->rowCount(), 3);
    EXPECT_EQ(form.ImageCombo->count(), 3);  // all, and the two images

    form.RomEdit->setText(QStringLiteral("5500000000a0020c"));
    form.Search();
    ASSERT_EQ(form.Rows->rowCount(), 2);
    EXPECT_EQ(form.Rows->item(0, 3)->text(), QStringLiteral("refused"));  // newest first

    form.ImageCombo->setCurrentIndex(form.ImageCombo->findData(QString::fromStdString(a)));
    form.Search();
    ASSERT_EQ(form.Rows->rowCount(), 1);
    EXPECT_EQ(form.Rows->item(0, 3)->text(), QStringLiteral("verified"));

    form.RomEdit->clear();
    form.ResultCombo->setCurrentText(QStringLiteral("failed"));
    form.DayCheck->setChecked(true);
    form.DayEdit->setDate(QDate::currentDate());
    form.Search();
    ASSERT_EQ(form.Rows->rowCount(), 1);
    EXPECT_EQ(form.Rows->item(0, 1)->text(), QStringLiteral("5500000000A0030C"));
    const std::string csv = (folder / "export.csv").string();
    ASSERT_TRUE(form.ExportCsv(csv, error)) << error;
    const std::string text = SimBench::ReadFile(csv);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    EXPECT_NE(text.find(",5500000000A0030C,"), std::string::npos) << text;

    form.DayEdit->setDate(QDate::currentDate().addDays(-1));
    form.Search();
    EXPECT_EQ(form.Rows->rowCount(), 0);
    EXPECT_FALSE(form.ExportButton->isEnabled());
}

// The window copies a device while duplicon-cli copies three on another
// port into the same station file: each program's rows are all there, once
// each, finished, whatever the other wrote between them.
TEST_F(BenchWindowTest, TheWindowAndTheCliWriteOneRecordAtTheSameTime) {
    UseDemoBench();
    // Two more blanks beside the demo's on port 1:2, with ROM numbers of their own.
    const std::filesystem::path port2 = bench.Folder() / "bus-1-2";
    const std::string blank = SimBench::ReadFile(port2 / "PK0A-blank-1-2.pkd");
    const std::string demoRom = "A30000000027210A";
    ASSERT_NE(blank.find("ROM=" + demoRom), std::string::npos);
    std::set<std::string> cliRoms = {demoRom};
    for (const std::string rom : {"A30000000027220A", "A30000000027230A"}) {
        std::string text = blank;
        text.replace(text.find(demoRom), demoRom.size(), rom);
        SimBench::WriteFile(port2 / ("blank-" + rom + ".pkd"), text);
        cliRoms.insert(rom);
    }
    const std::string image = SixteenPageImage(7, 1);
    const std::filesystem::path imageFile = bench.Folder() / "line.pkf";
    SimBench::WriteFile(imageFile, image);
    const std::string recordFile = (bench.Folder() / "record.sqlite3").string();

    auto windows = Start();
    TPkGenForm& main = windows->MainForm();
    PkGenCore& core = windows->Core();
    TBenchForm& form = Bench(*windows);
    ASSERT_TRUE(TickUntil(main, [&] { return core.Mode != CycleMode::VerifyPort; }));
    main.ReadButton->click();
    ASSERT_TRUE(TickUntil(main, [&] { return core.ReadButtonCaption == ReadCaption; }));
    Click(form, kDemoSourceFile, &TBenchForm::PullButton);
    const std::string windowRom = RomOf(form, kDemoPk0A);

    // Paced, the CLI's three copies take seconds: the window's copy falls
    // among them.
    QProcess cli;
    cli.setProcessChannelMode(QProcess::MergedChannels);
    cli.start(
        QStringLiteral(DUPLICON_TEST_CLI),
        {QStringLiteral("write"), Q(imageFile.string()), QStringLiteral("--port"), QStringLiteral("1:2"),
         QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--wait"), QStringLiteral("30"),
         QStringLiteral("--pace"), QStringLiteral("--quiet"), QStringLiteral("--record"), Q(recordFile)});
    ASSERT_TRUE(cli.waitForStarted(30000));
    // Its first row begun, so both programs hold the file open.
    auto rowsOf = [&](const std::set<std::string>& roms) {
        std::string error;
        std::unique_ptr<ProductionRecord> record = SqliteRecord::Open(recordFile, error);
        EXPECT_TRUE(record) << error;
        size_t n = 0;
        if (record)
            for (const RecordRow& row : record->List({})) n += roms.count(row.device.rom);
        return n;
    };
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return rowsOf(cliRoms) > 0 || cli.state() == QProcess::NotRunning; }, 60000));

    main.NoteBook->setCurrentIndex(DestinationPage);
    main.WriteButton->click();
    Click(form, kDemoPk0A, &TBenchForm::PlugButton);
    ASSERT_TRUE(TickUntil(main, [&] { return core.WriteButtonCaption == WriteCaption; }));
    ASSERT_TRUE(cli.waitForFinished(120000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAll().toStdString();

    std::string error;
    std::unique_ptr<ProductionRecord> record = SqliteRecord::Open(recordFile, error);
    ASSERT_TRUE(record) << error;
    std::map<std::string, int> copies;
    std::set<std::string> uids;
    for (const RecordRow& row : record->List({})) {
        if (row.run.command != "write") continue;
        EXPECT_TRUE(row.Finished()) << row.device.rom;
        EXPECT_EQ(row.device.result, Result::Verified) << row.device.rom << " " << row.device.reason;
        ++copies[row.device.rom];
        EXPECT_TRUE(uids.insert(row.uid).second) << row.uid;
    }
    std::map<std::string, int> expected = {{windowRom, 1}};
    for (const std::string& rom : cliRoms) expected[rom] = 1;
    EXPECT_EQ(copies, expected);
}

}  // namespace
