// Gang Writing from the window: the image in hand copied on several ports at
// once by real duplicon-cli workers on the demo bench, the rows, the total,
// Stop, the records with their ports, and what is refused. The workers are
// processes; the test waits for them, with bounds far above their need.
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest/QTest>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "BenchWindowFixture.h"
#include "ui/TGangForm.h"

namespace {

constexpr int kBound = 60000;  // ms; a gang of three copies takes about two seconds

class GangWindowTest : public BenchWindowTest {
protected:
    // The demo master read into the window, then the port's cycle at rest.
    void ReadMaster(TPkGenForm& main, PkGenCore& core) {
        ASSERT_TRUE(TickUntil(main, [&] { return core.Mode != CycleMode::VerifyPort; }));
        main.ReadButton->click();
        ASSERT_TRUE(TickUntil(main, [&] { return core.ReadButtonCaption == ReadCaption; }));
        ASSERT_EQ(core.Mode, CycleMode::Idle);
        ASSERT_FALSE(core.SourceRom.empty());
    }

    static void Choose(TGangForm& gang, const std::set<std::string>& ports) {
        for (int i = 0; i < gang.PortList->count(); ++i) {
            QListWidgetItem* item = gang.PortList->item(i);
            const bool wanted = ports.count(item->data(Qt::UserRole).toString().toStdString()) > 0;
            item->setCheckState(wanted ? Qt::Checked : Qt::Unchecked);
        }
    }

    static QString Cell(const TGangForm& gang, const std::string& port, int column) {
        for (int r = 0; r < gang.PortTable->rowCount(); ++r)
            if (gang.PortTable->item(r, 0)->text() == Q(port)) return gang.PortTable->item(r, column)->text();
        return QStringLiteral("<no row>");
    }

    // The rows and the log, for a failure's message.
    static std::string Describe(const TGangForm& gang) {
        std::string text;
        if (gang.Board())
            for (const GangRow& row : gang.Board()->Rows())
                text += row.port + " " + row.state + " " + row.rom + " copies " + std::to_string(row.copies) +
                        "\n";
        return text + gang.LogView->toPlainText().toStdString();
    }

    // The lines of a device file that hold its pages, first `count` of them.
    static std::vector<std::string> Pages(const std::filesystem::path& file, size_t count) {
        std::vector<std::string> pages;
        std::istringstream text(SimBench::ReadFile(file));
        for (std::string line; std::getline(text, line) && pages.size() < count;)
            if (line.rfind("Page ", 0) == 0) pages.push_back(line);
        return pages;
    }
};

TEST_F(GangWindowTest, ThreePortsCopyUntilStoppedAndEveryDeviceHasOneRecordWithItsPort) {
    UseDemoBench();
    // Port 1:3's blank keeps one bit low: its copy must fail its read-back.
    {
        std::ofstream faulty(bench.Folder() / "bus-1-3" / "PK0A-blank-1-3.pkd", std::ios::app);
        faulty << "FAULT=stuck-bit value=0 page=2 byte=3 bit=0\n";
    }
    auto windows = Start();
    PkGenCore& core = windows->Core();
    TPkGenForm& main = windows->MainForm();
    ReadMaster(main, core);
    const std::string log = (bench.Folder() / "copies.csv").string();
    core.Devices.SetFile(log);

    windows->ShowGang();
    TGangForm& gang = windows->GangForm();
    ASSERT_TRUE(gang.isVisible());
    gang.WorkerProgram = QStringLiteral(DUPLICON_TEST_CLI);
    // No port is opened before the operator asks.
    EXPECT_EQ(gang.PortList->count(), 1);
    EXPECT_FALSE(gang.PortList->item(0)->flags() & Qt::ItemIsUserCheckable);
    gang.RefreshButton->click();
    std::vector<std::string> offered;
    for (int i = 0; i < gang.PortList->count(); ++i)
        offered.push_back(gang.PortList->item(i)->data(Qt::UserRole).toString().toStdString());
    EXPECT_EQ(offered, (std::vector<std::string>{"1:0", "1:1", "1:2", "1:3", "2:1"}))
        << "every port whose adapter answers";
    Choose(gang, {"1:0", "1:2", "1:3"});
    gang.CountSpin->setValue(0);  // until stopped

    QSignalSpy finished(&gang, &TGangForm::Finished);
    gang.StartButton->click();
    ASSERT_TRUE(gang.Running());
    EXPECT_FALSE(gang.StartButton->isEnabled());
    EXPECT_FALSE(gang.CloseButton->isEnabled());
    EXPECT_FALSE(gang.PortList->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& rows = gang.Board()->Rows();
            return rows[1].copies == 1 && rows[2].state == "verify-failed" &&
                   core.Devices.Entries().size() == 3;
        },
        kBound))
        << Describe(gang);
    QTest::qWait(150);  // the view redraws a tenth of a second after a change
    EXPECT_EQ(Cell(gang, "1:2", 1), QStringLiteral("complete"));
    EXPECT_EQ(Cell(gang, "1:2", 4), QStringLiteral("1"));
    EXPECT_EQ(Cell(gang, "1:3", 1), QStringLiteral("verify failed"));
    EXPECT_EQ(Cell(gang, "1:3", 2), QStringLiteral("F80000000027310A"));
    EXPECT_EQ(Cell(gang, "1:3", 4), QStringLiteral("0"));
    EXPECT_EQ(Cell(gang, "1:0", 1), QStringLiteral("waiting for a device")) << "the master is passed over";
    EXPECT_EQ(gang.TotalLabel->text(), QStringLiteral("1 copy made, 0 refused, 1 failed"));
    EXPECT_TRUE(gang.Running()) << "until stopped";

    gang.StopButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gang.Running(); }, kBound));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(Cell(gang, "1:0", 1), QStringLiteral("ended"));
    EXPECT_TRUE(gang.CloseButton->isEnabled());
    EXPECT_TRUE(
        gang.LogView->toPlainText().contains(QStringLiteral("Ended: 1 copy made, 0 refused, 1 failed")))
        << gang.LogView->toPlainText().toStdString();

    // The copy holds the master's pages.
    EXPECT_EQ(Pages(bench.Folder() / "bus-1-2" / "PK0A-blank-1-2.pkd", 16),
              Pages(bench.Folder() / "bus" / kDemoSourceFile, 16));
    // One line per device in the window's log, each with the port it was on:
    // time,command,image,source_rom,rom,type,pages_written,pages_total,
    // result,verification,reason,fingerprint,version,port,...
    std::istringstream csv(SimBench::ReadFile(log));
    std::string line;
    std::getline(csv, line);
    std::map<std::string, std::vector<std::string>> byRom;
    while (std::getline(csv, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
        ASSERT_GE(fields.size(), 14u) << line;
        EXPECT_EQ(byRom.count(fields[4]), 0u) << "one record per device: " << line;
        byRom[fields[4]] = fields;
    }
    ASSERT_EQ(byRom.size(), 3u) << SimBench::ReadFile(log);
    struct Expected {
        const char *rom, *result, *verification, *reason, *port;
    };
    for (const Expected& e :
         {Expected{"7D00000A301D6B04", "refused", "not-run", "source", "1:0"},
          Expected{"A30000000027210A", "verified", "passed", "", "1:2"},
          Expected{"F80000000027310A", "verify-failed", "failed", "page 2 byte 3", "1:3"}}) {
        const std::vector<std::string>& f = byRom[e.rom];
        ASSERT_FALSE(f.empty()) << e.rom;
        EXPECT_EQ(f[8], e.result) << e.rom;
        EXPECT_EQ(f[9], e.verification) << e.rom;
        EXPECT_EQ(f[10].substr(0, std::string(e.reason).size()), e.reason) << e.rom;
        EXPECT_EQ(f[13], e.port) << e.rom;
        // The image is the window's, not the workers' copy of it.
        EXPECT_EQ(f[2], "read from ROM 7D00000A301D6B04") << e.rom;
        EXPECT_EQ(f[3], "7D00000A301D6B04") << e.rom;
    }

    // The ports chosen are kept for the next start, written at exit.
    windows.reset();
    EXPECT_NE(StoredUserSettings().find("\"GangPorts\"=\"1:0,1:2,1:3\""), std::string::npos)
        << StoredUserSettings();
}

// The window holds its port (1:1, the first start's choice); a worker on that
// port would be refused were it not lent for the run.
TEST_F(GangWindowTest, TheWindowLendsItsOwnPortToTheGangAndTakesItBackAfter) {
    UseDemoBench();
    auto windows = Start();
    PkGenCore& core = windows->Core();
    TPkGenForm& main = windows->MainForm();
    ReadMaster(main, core);
    ASSERT_NE(core.PortHold, nullptr);
    ASSERT_TRUE(core.PortHold->Held());
    windows->ShowGang();
    TGangForm& gang = windows->GangForm();
    gang.WorkerProgram = QStringLiteral(DUPLICON_TEST_CLI);
    gang.RefreshButton->click();
    Choose(gang, {"1:1"});
    gang.CountSpin->setValue(0);
    gang.StartButton->click();
    ASSERT_TRUE(gang.Running());
    EXPECT_FALSE(core.PortHold->Held());
    // The worker verified the port and waits: the master on its bus is
    // passed over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gang.Board()->Rows()[0].state == "waiting"; }, kBound))
        << Describe(gang);
    gang.StopButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gang.Running(); }, kBound)) << Describe(gang);
    EXPECT_EQ(gang.Board()->Rows()[0].state, "ended") << Describe(gang);
    EXPECT_TRUE(core.PortHold->Held()) << "the window has its port back";
}

TEST_F(GangWindowTest, AWorkerThatCannotStartFailsItsPortAndTheRunEnds) {
    UseDemoBench();
    auto windows = Start();
    ReadMaster(windows->MainForm(), windows->Core());
    windows->ShowGang();
    TGangForm& gang = windows->GangForm();
    gang.WorkerProgram = Q((bench.Folder() / "no-such-worker").string());
    gang.RefreshButton->click();
    Choose(gang, {"1:2", "1:3"});
    gang.StartButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gang.Running(); }, kBound));
    QTest::qWait(150);
    EXPECT_EQ(Cell(gang, "1:2", 1), QStringLiteral("failed"));
    EXPECT_EQ(Cell(gang, "1:3", 1), QStringLiteral("failed"));
    EXPECT_TRUE(gang.LogView->toPlainText().contains(QStringLiteral("port 1:2: the worker could not start")))
        << gang.LogView->toPlainText().toStdString();
    EXPECT_TRUE(windows->Core().Devices.Entries().empty());
}

TEST_F(GangWindowTest, AGangStartsOnlyFromAnImageInHandWithTheCycleAtRest) {
    UseDemoBench();
    auto windows = Start();
    PkGenCore& core = windows->Core();
    TPkGenForm& main = windows->MainForm();
    ASSERT_TRUE(TickUntil(main, [&] { return core.Mode != CycleMode::VerifyPort; }));
    windows->ShowGang();
    EXPECT_EQ(op.Matching("plain:There is no image to copy").size(), 1u);

    ReadMaster(main, core);
    main.NoteBook->setCurrentIndex(DestinationPage);
    main.WriteButton->click();  // now waiting for a destination on its own port
    op.Clear();
    windows->ShowGang();
    EXPECT_EQ(op.Matching("plain:The window is reading, writing or waiting").size(), 1u);

    main.WriteButton->click();  // Cancel Write
    core.ExpectedImage = "0123456789abcdef";
    op.Clear();
    windows->ShowGang();
    EXPECT_EQ(op.Matching("plain:").size(), 1u) << "the expected image is refused as for one port";
}

}  // namespace
