// The Bench window on a bench whose ports have buses of their own: each
// device shows the bus it is on, and Plug asks which bus a device goes to
// only where there is more than one.
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "BenchWindowFixture.h"
#include "simbus/SimControl.h"
#include "ui/QtOperator.h"
#include "ui/TBenchForm.h"

namespace {

namespace fs = std::filesystem;

// The Plug question's choices on the demo bench.
const char* const kSharedChoice = "Shared bus (bus/): ports 1:0, 1:1, 2:1";
const char* const kPort12Choice = "Port 1:2 (bus-1-2/)";
const char* const kPort13Choice = "Port 1:3 (bus-1-3/)";

const BenchEntry* EntryOf(const TBenchForm& form, const std::string& name) {
    const int row = form.RowOf(name);
    return row < 0 ? nullptr : &form.Entries()[static_cast<size_t>(row)];
}

TEST_F(BenchWindowTest, TheBusColumnNamesTheBusEachDeviceIsOn) {
    UseDemoBench();
    SimBench::WriteFile(bench.Folder() / "shelf" / "shelved.pkd", "ROM=E100000000123408\n");
    auto windows = Start();
    TBenchForm& form = Bench(*windows);

    struct Row {
        const char* name;
        const char* bus;
        const char* tip;
    };
    const Row rows[] = {
        {kDemoSourceFile, "shared", "bus/: the shared bus, ports 1:0, 1:1, 2:1"},
        {"PK0A-blank-1-2.pkd", "port 1:2", "bus-1-2/: the bus of port 1:2 alone"},
        {"PK0A-blank-1-3.pkd", "port 1:3", "bus-1-3/: the bus of port 1:3 alone"},
        {kDemoPk0A, "spare", "spare/: off every bus"},
        // Any folder of the bench holds devices off the bus.
        {"shelved.pkd", "shelf", "shelf/: off every bus"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const int row = form.RowOf(r.name);
        ASSERT_GE(row, 0);
        EXPECT_EQ(form.DeviceTable->item(row, ColBus)->text(), Q(r.bus));
        EXPECT_EQ(form.DeviceTable->item(row, ColBus)->toolTip(), Q(r.tip));
    }
    EXPECT_EQ(form.DeviceTable->horizontalHeaderItem(ColBus)->text(), Q("Bus"));
}

// The answer to the Plug question decides the folder the file goes to, and
// so the port whose sessions meet the device.
struct PlugCase {
    const char* name;
    const char* answer;  // "" cancels
    const char* folder;  // where the file is afterwards
    const char* bus;     // its bus as the stand-in lists it; "" off the bus
};

void PrintTo(const PlugCase& c, std::ostream* os) {
    *os << c.name;
}

class PlugOntoABus : public BenchWindowTest, public ::testing::WithParamInterface<PlugCase> {};

TEST_P(PlugOntoABus, MovesTheFileWhereTheAnswerSays) {
    UseDemoBench();
    auto windows = Start();
    TBenchForm& form = Bench(*windows);
    const std::string rom = RomOf(form, kDemoPk0A);
    op.choiceAnswers = {GetParam().answer};

    Click(form, kDemoPk0A, &TBenchForm::PlugButton);

    ASSERT_EQ(op.choicesAsked.size(), 1u);
    const ScriptedOperator::AskedChoice& asked = op.choicesAsked[0];
    EXPECT_EQ(asked.title, "Bench");
    EXPECT_NE(asked.text.find(kDemoPk0A), std::string::npos) << asked.text;
    EXPECT_EQ(asked.choices, (std::vector<std::string>{kSharedChoice, kPort12Choice, kPort13Choice}));
    EXPECT_EQ(asked.preselected, 0u) << "the shared bus, before any choice was made";
    EXPECT_TRUE(op.Matching("choice-not-offered:").empty());

    EXPECT_TRUE(fs::exists(bench.Folder() / GetParam().folder / kDemoPk0A));
    const BenchEntry* entry = EntryOf(form, kDemoPk0A);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->bus, GetParam().bus);
    EXPECT_EQ(simbus::OnBus(rom), *GetParam().bus != '\0');
    EXPECT_TRUE(op.Matching("warning:").empty()) << op.Matching("warning:").front();
}

const PlugCase kPlugCases[] = {
    {"SharedBus", kSharedChoice, "bus", "bus"},
    {"Port12", kPort12Choice, "bus-1-2", "bus-1-2"},
    {"Cancel", "", "spare", ""},
};

INSTANTIATE_TEST_SUITE_P(Bench, PlugOntoABus, ::testing::ValuesIn(kPlugCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The bus chosen is marked at the next question; a Cancel in between
// forgets nothing.
TEST_F(BenchWindowTest, TheNextPlugMarksTheBusChosenLast) {
    UseDemoBench();
    auto windows = Start();
    TBenchForm& form = Bench(*windows);

    op.choiceAnswers = {kPort12Choice, ""};
    Click(form, kDemoPk0A, &TBenchForm::PlugButton);
    Click(form, kDemoPk1A, &TBenchForm::PlugButton);
    EXPECT_TRUE(fs::exists(bench.Folder() / "spare" / kDemoPk1A)) << "cancelled";
    // Unscripted: the marked choice, as Return takes it.
    Click(form, kDemoPk1A, &TBenchForm::PlugButton);

    ASSERT_EQ(op.choicesAsked.size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        const ScriptedOperator::AskedChoice& asked = op.choicesAsked[i];
        ASSERT_LT(asked.preselected, asked.choices.size());
        EXPECT_EQ(asked.choices[asked.preselected], kPort12Choice) << "question " << i;
    }
    EXPECT_TRUE(fs::exists(bench.Folder() / "bus-1-2" / kDemoPk1A));
    EXPECT_EQ(Cell(form, kDemoPk1A, ColBus), Q("port 1:2"));
}

// Where every port sees bus/, Plug moves the file there without a word; a
// port's bus folder counts only for a port with an adapter.
TEST_F(BenchWindowTest, APlugOnABenchOfOneBusAsksNothing) {
    auto windows = Start();
    TBenchForm& form = Bench(*windows);
    struct Case {
        const char* name;
        const char* rom;
        bool strayBusFolder;  // bus-3-3/, the folder of a port without an adapter
    };
    for (const Case c : {Case{"default ports", "E100000000123408", false},
                         Case{"a bus folder of no adapter", "E200000000123408", true}}) {
        SCOPED_TRACE(c.name);
        if (c.strayBusFolder) fs::create_directories(bench.Folder() / "bus-3-3");
        const std::string name = bench.AddDevice(c.rom, "", false).filename().string();
        form.Refresh();
        op.Clear();

        Click(form, name, &TBenchForm::PlugButton);
        EXPECT_TRUE(op.choicesAsked.empty());
        EXPECT_TRUE(op.Matching("choice:").empty());
        EXPECT_TRUE(fs::exists(bench.BusFolder() / name));
        EXPECT_EQ(Cell(form, name, ColBus), Q("shared"));
        EXPECT_TRUE(op.Matching("warning:").empty()) << op.Matching("warning:").front();
    }
}

// A device put onto a port's own bus by another process shows at the next
// look, as one put onto bus/ does.
TEST_F(BenchWindowTest, AFileWrittenIntoAPortsBusFolderAppearsAtTheNextLook) {
    UseDemoBench();
    auto windows = Start();
    TBenchForm& form = Bench(*windows);
    form.show();
    QSignalSpy listed(&form, &TBenchForm::Listed);
    SimBench::WriteFile(bench.Folder() / "bus-1-3" / "PK04-new.pkd", "ROM=E100000000123408\n");
    ASSERT_TRUE(listed.wait(10000)) << "not listed again after the write";
    EXPECT_EQ(Cell(form, "PK04-new.pkd", ColBus), Q("port 1:3"));
}

// The question as the program asks it: every choice in sight, the marked
// one taken by Return, nothing by Escape.
TEST(BenchChoiceBox, KeysTakeTheMarkedChoiceOrNone) {
    struct Case {
        const char* name;
        std::vector<Qt::Key> keys;
        std::optional<size_t> chosen;
    };
    const Case cases[] = {
        {"Return", {Qt::Key_Return}, 1},
        {"Down, Return", {Qt::Key_Down, Qt::Key_Return}, 2},
        {"Escape", {Qt::Key_Escape}, std::nullopt},
    };
    const std::vector<std::string> choices{kSharedChoice, kPort12Choice, kPort13Choice};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QtOperator op;
        QString title;
        QStringList shown;
        int marked = -1;
        bool closedByKeys = false;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box) return;
            title = box->windowTitle();
            if (auto* list = box->findChild<QListWidget*>()) {
                for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
                marked = list->currentRow();
                for (Qt::Key key : c.keys) QTest::keyClick(list, key);
            }
            closedByKeys = !box->isVisible();
            // A box the keys did not close would hang the test.
            if (!closedByKeys) box->close();
        });
        EXPECT_EQ(op.ChoiceBox("Plug it into which bus?", "Bench", choices, 1), c.chosen);
        EXPECT_TRUE(closedByKeys);
        EXPECT_EQ(title, Q("Bench"));
        EXPECT_EQ(shown, (QStringList{Q(kSharedChoice), Q(kPort12Choice), Q(kPort13Choice)}));
        EXPECT_EQ(marked, 1);
    }
}

}  // namespace
