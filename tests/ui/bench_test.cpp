// The Bench window of the simulated bus: it must show the bench as the
// stand-in sees it and move, create and delete device files the way a hand
// moves devices. The window together with the cycle: bench_cycle_test.cpp.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchWindowFixture.h"
#include "bus/Driver.h"
#include "bus/Platform.h"
#include "simbus/SimControl.h"
#include "support/ScratchFolder.h"
#include "ui/TBenchForm.h"

namespace {

namespace fs = std::filesystem;

// The Bench window opens by itself at a first start only. That it did is
// kept with the other settings at exit: nothing is written while the
// program runs.
TEST_F(BenchWindowTest, FirstStartShowsTheBenchAndSaysSoOnlyAtExit) {
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "first start" : "second start");
        auto windows = Start();
        windows->Show();
        EXPECT_EQ(windows->BenchForm() != nullptr && windows->BenchForm()->isVisible(), first);
        if (first) {
            EXPECT_FALSE(fs::exists(UserSettings())) << "written while running";
        }
        windows.reset();
        EXPECT_NE(StoredUserSettings().find("\"BenchWindowShown\"=dword:00000001"), std::string::npos);
    }
}

// On a 1024-pixel screen (the virtual display scripts/run.sh starts) the
// Bench window has some 400 pixels beside the main window: it must go
// down to that width, its buttons whole, rather than run off the screen.
TEST_F(BenchWindowTest, FitsBesideTheMainWindowOnA1024PixelScreen) {
    UseDemoBench();
    auto windows = Start();
    TBenchForm& form = Bench(*windows);
    const int room = 1024 - windows->MainForm().width() - 8 - 2 * 8;  // the gap, two window frames
    EXPECT_LE(form.minimumSizeHint().width(), room);
    form.resize(room, form.height());
    form.show();
    QApplication::processEvents();
    for (QPushButton* button : {form.PlugButton, form.PullButton, form.PagesButton, form.DeleteButton,
                                form.NewButton, form.OpenFolderButton}) {
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_TRUE(form.rect().contains(QRect(button->mapTo(&form, QPoint(0, 0)), button->size())));
        EXPECT_GE(button->width(), button->minimumSizeHint().width()) << "its text cut";
    }
}

// A bench error names a file by its path, which has no blank to break at:
// shown whole, on lines that fit the window, never cut at its edge.
TEST_F(BenchWindowTest, ALongBenchErrorIsShownWholeWithinTheWindow) {
    const std::string name = std::string(120, 'x') + ".pkd";
    SimBench::WriteFile(bench.Folder() / "spare" / name, "Page 000=00\n");
    auto windows = Start();
    TBenchForm& form = Bench(*windows);
    form.resize(1000, form.height());
    form.show();
    form.Refresh();
    QApplication::processEvents();
    ASSERT_TRUE(form.ErrorsText->isVisible());
    const QString text = form.ErrorsText->toPlainText();
    EXPECT_TRUE(text.contains(Q(name))) << text.toStdString();
    EXPECT_LE(form.ErrorsText->geometry().right(), form.rect().right());
    // Every line as laid out fits the box's width.
    const int width = form.ErrorsText->viewport()->width();
    int lines = 0;
    for (QTextBlock b = form.ErrorsText->document()->begin(); b.isValid(); b = b.next()) {
        const QTextLayout* layout = b.layout();
        ASSERT_NE(layout, nullptr);
        for (int i = 0; i < layout->lineCount(); ++i, ++lines)
            EXPECT_LE(layout->lineAt(i).naturalTextWidth(), width) << "line " << lines;
    }
    EXPECT_GT(lines, 2) << "the path is broken over lines";
}

TEST_F(BenchWindowTest, ListsTheDemoBenchOnTheBusFirstWithTypesAndFaults) {
    UseDemoBench();
    SimBench::WriteFile(bench.Folder() / "spare" / "faulty.pkd",
                        "ROM=5100000000C0DE1A\nFAULT=copy-status 2\nFAULT=pull-after-bytes 250\n");
    SimBench::WriteFile(bench.Folder() / "spare" / "broken.pkd", "Page 000=00\n");
    auto windows = Start();
    TBenchForm& form = Bench(*windows);

    std::vector<std::string> names;
    std::vector<bool> onBus;
    for (const BenchEntry& e : form.Entries()) {
        names.push_back(e.name);
        onBus.push_back(e.onBus);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"PK04-source.pkd", "PK0A-blank-1-2.pkd", "PK0A-blank-1-3.pkd",
                                               "adapter-id.pkd", "PK02-secure.pkd", "PK0A-blank.pkd",
                                               "PK0B-blank.pkd", "PK14-blank.pkd", "PK14-source.pkd",
                                               "PK1A-blank.pkd", "broken.pkd", "faulty.pkd"}));
    EXPECT_EQ(onBus, (std::vector<bool>{true, true, true, true, false, false, false, false, false, false,
                                        false, false}));
    ASSERT_EQ(form.DeviceTable->rowCount(), 12);

    struct Row {
        const char* name;
        const char* where;
        const char* device;
        const char* memory;
    };
    const Row rows[] = {
        {"PK04-source.pkd", "on the bus", "PK04", "read/write, 16 pages"},
        {"PK0B-blank.pkd", "off the bus", "PK0B", "EPROM, 64 pages"},
        {"PK14-blank.pkd", "off the bus", "PK14", "EEPROM + register, 1 page"},
        {"PK1A-blank.pkd", "off the bus", "PK1A", "read/write, counters, 16 pages"},
        {"faulty.pkd", "off the bus", "PK1A", "read/write, counters, 16 pages"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Cell(form, r.name, ColWhere), Q(r.where));
        EXPECT_EQ(Cell(form, r.name, ColDevice), Q(r.device));
        EXPECT_EQ(Cell(form, r.name, ColMemory), Q(r.memory));
    }
    EXPECT_EQ(Cell(form, "faulty.pkd", ColRom), Q("5100000000C0DE1A"));
    EXPECT_EQ(Cell(form, "faulty.pkd", ColFaults), Q("copy-status 2; pull-after-bytes 250"));
    EXPECT_EQ(Cell(form, "PK0A-blank.pkd", ColFaults), QString());
    // A file the bus cannot take is listed with the parser's reason.
    EXPECT_EQ(Cell(form, "broken.pkd", ColDevice), Q("not a device"));
    EXPECT_TRUE(Cell(form, "broken.pkd", ColFaults).contains(Q("no ROM= line")))
        << Cell(form, "broken.pkd", ColFaults).toStdString();

    EXPECT_EQ(fs::path(form.FolderLabel->text().toStdString()),
              fs::absolute(bench.Folder()).lexically_normal());

    // What each selection allows.
    form.DeviceTable->selectRow(form.RowOf("PK04-source.pkd"));
    EXPECT_TRUE(form.PullButton->isEnabled());
    EXPECT_FALSE(form.PlugButton->isEnabled());
    EXPECT_FALSE(form.DeleteButton->isEnabled()) << "a device on the bus is pulled before it is deleted";
    form.DeviceTable->selectRow(form.RowOf("broken.pkd"));
    EXPECT_FALSE(form.PagesButton->isEnabled());
}

// Another process (a file manager, duplicon-cli) moves a file: the list
// follows at the window's next look.
TEST_F(BenchWindowTest, AFileMovedByAnotherProcessAppearsAtTheNextLook) {
    UseDemoBench();
    auto windows = Start();
    TBenchForm& form = Bench(*windows);
    form.show();  // only a window in sight looks
    ASSERT_EQ(Cell(form, "PK1A-blank.pkd", ColWhere), Q("off the bus"));
    QSignalSpy listed(&form, &TBenchForm::Listed);

    const QString from = Q((bench.Folder() / "spare" / "PK1A-blank.pkd").string());
    const QString to = Q((bench.BusFolder() / "PK1A-blank.pkd").string());
#if defined(_WIN32)
    ASSERT_TRUE(QFile::rename(from, to));
#else
    ASSERT_EQ(QProcess::execute(QStringLiteral("mv"), {from, to}), 0);
#endif
    ASSERT_TRUE(listed.wait(10000)) << "not listed again after the move";
    EXPECT_EQ(Cell(form, "PK1A-blank.pkd", ColWhere), Q("on the bus"));
    // After PK04-source and the two blanks of ports 1:2 and 1:3, before adapter-id.
    EXPECT_EQ(form.RowOf("PK1A-blank.pkd"), 3) << "devices on the bus are listed first";
}

// A copy writes its device file back at every step: the look that follows
// finds nothing the list shows changed and leaves the rows as they are (a
// thousand rows built and measured again made every step of a copy slow).
// A change that shows is listed as before.
TEST_F(BenchWindowTest, AWriteBackLeavesTheRowsAsTheyAre) {
    UseDemoBench();
    auto windows = Start();
    TBenchForm& form = Bench(*windows);
    form.show();
    const std::string rom = RomOf(form, kDemoSourceFile);
    const int row = form.RowOf(kDemoSourceFile);
    ASSERT_GE(row, 0);
    // Gone once the rows are built again.
    form.DeviceTable->item(row, ColFile)->setData(Qt::UserRole, 41);
    QSignalSpy looked(form.FollowTimer, &QTimer::timeout);
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(simbus::SetPageData(rom, 0, std::vector<uint8_t>(32, static_cast<uint8_t>(i))));
    // The window's own look is connected first: it is done when the spy hears of it.
    ASSERT_TRUE(looked.wait(10000)) << "no look after the writes";
    EXPECT_EQ(form.DeviceTable->item(row, ColFile)->data(Qt::UserRole).toInt(), 41);

    Click(form, kDemoPk1A, &TBenchForm::PlugButton);
    EXPECT_EQ(Cell(form, kDemoPk1A, ColWhere), Q("on the bus"));
    EXPECT_FALSE(form.DeviceTable->item(form.RowOf(kDemoSourceFile), ColFile)->data(Qt::UserRole).isValid());
}

// A hidden window does not look; what changed meanwhile shows the moment it
// is shown again, before its first look on the clock.
TEST_F(BenchWindowTest, AMoveWhileHiddenShowsWithTheWindow) {
    UseDemoBench();
    auto windows = Start();
    TBenchForm& form = Bench(*windows);
    EXPECT_FALSE(form.FollowTimer->isActive()) << "built, never shown";
    form.show();
    ASSERT_TRUE(form.FollowTimer->isActive());
    form.hide();
    EXPECT_FALSE(form.FollowTimer->isActive());
    fs::rename(bench.Folder() / "spare" / kDemoPk1A, bench.BusFolder() / kDemoPk1A);
    ASSERT_EQ(Cell(form, kDemoPk1A, ColWhere), Q("off the bus"));
    form.show();
    EXPECT_EQ(Cell(form, kDemoPk1A, ColWhere), Q("on the bus"));
    EXPECT_TRUE(form.FollowTimer->isActive());
}

TEST_F(BenchWindowTest, NewBlankDeviceIsAFileTheStandInLoadsAsThatType) {
    UseDemoBench();
    auto windows = Start();
    TPkGenForm& main = windows->MainForm();
    PkGenCore& core = windows->Core();
    TBenchForm& form = Bench(*windows);
    Click(form, kDemoSourceFile, &TBenchForm::PullButton);

    std::string proposed;
    std::vector<int> offered;
    int firstProposed = 0;
    std::string firstRom;
    form.AskNewDevice = [&](TNewDeviceDialog& dialog) -> std::optional<NewDeviceChoice> {
        for (int i = 0; i < dialog.TypeCombo->count(); ++i)
            offered.push_back(dialog.TypeCombo->itemData(i).toInt());
        firstProposed = dialog.TypeCombo->currentData().toInt();
        firstRom = dialog.RomEdit->text().toStdString();
        dialog.TypeCombo->setCurrentIndex(dialog.TypeCombo->findData(0x1A));
        proposed = dialog.RomEdit->text().toStdString();
        dialog.OnBusCheck->setChecked(true);
        return dialog.Choice();
    };
    form.NewButton->click();
    EXPECT_TRUE(op.Matching("warning:").empty()) << op.Matching("warning:").front();

    // Only types with memory the stand-in models are offered.
    for (int family : {0x04, 0x0A, 0x0B, 0x14, 0x1A})
        EXPECT_NE(std::count(offered.begin(), offered.end(), family), 0) << family;
    for (int family : {0x01, 0x7E})
        EXPECT_EQ(std::count(offered.begin(), offered.end(), family), 0) << family;
    // What is proposed first can be written: a blank is a destination.
    const int16_t firstType = core.Catalog.Lookup(static_cast<int16_t>(firstProposed)).MemType;
    EXPECT_TRUE(firstType >= 1 && firstType <= 4) << "family " << firstProposed;
    EXPECT_EQ(firstRom.substr(14),
              QString::number(firstProposed, 16).rightJustified(2, QLatin1Char('0')).toUpper().toStdString());

    ASSERT_EQ(proposed.size(), 16u);
    EXPECT_EQ(proposed.substr(14), "1A") << "the proposal has the type's family code";
    const fs::path file = bench.BusFolder() / ("PK1A-" + proposed + ".pkd");
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(Cell(form, file.filename().string(), ColWhere), Q("on the bus"));

    // The cycle reads it as the type chosen, with that type's pages.
    ASSERT_TRUE(TickUntil(main, [&] { return core.Mode != CycleMode::VerifyPort; }));
    main.NoteBook->setCurrentIndex(SourcePage);
    main.ReadButton->click();
    ASSERT_TRUE(TickUntil(main, [&] { return core.ReadButtonCaption == ReadCaption; }));
    EXPECT_EQ(main.ROMLabel->text(), Q("ROM: " + proposed));
    EXPECT_TRUE(main.TypeLabel->text().startsWith(Q("Pucklet Type: PK1A")))
        << main.TypeLabel->text().toStdString();
    EXPECT_EQ(main.PageList->count(), 16);
    EXPECT_TRUE(simbus::CopyCounter(proposed, 15).has_value()) << "a device with write-cycle counters";

    // The next proposal of the family is another number.
    std::string second;
    form.AskNewDevice = [&](TNewDeviceDialog& dialog) -> std::optional<NewDeviceChoice> {
        dialog.TypeCombo->setCurrentIndex(dialog.TypeCombo->findData(0x1A));
        second = dialog.RomEdit->text().toStdString();
        return std::nullopt;
    };
    form.NewButton->click();
    EXPECT_EQ(second.substr(14), "1A");
    EXPECT_NE(second, proposed);
}

struct RefusedNewDevice {
    const char* name;
    const char* rom;
    const char* because;
};

void PrintTo(const RefusedNewDevice& c, std::ostream* os) {
    *os << c.name;
}

class NewDeviceRefusal : public BenchWindowTest, public ::testing::WithParamInterface<RefusedNewDevice> {};

TEST_P(NewDeviceRefusal, IsAMessageAndNoFile) {
    UseDemoBench();
    auto windows = Start();
    TBenchForm& form = Bench(*windows);
    const std::vector<BenchEntry> before = form.Entries();
    // Without a ROM of its own the case takes the demo set's blank PK0A's.
    const std::string rom = *GetParam().rom ? GetParam().rom : RomOf(form, kDemoPk0A);
    form.AskNewDevice = [&](TNewDeviceDialog&) -> std::optional<NewDeviceChoice> {
        return NewDeviceChoice{rom, false};
    };
    form.NewButton->click();
    const auto warnings = op.Matching("warning:Bench:");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(GetParam().because), std::string::npos) << warnings[0];
    EXPECT_EQ(form.Entries().size(), before.size());
}

const RefusedNewDevice kRefusals[] = {
    {"WrongCheckByte", "0000BE0000000A0A", "check byte"},
    {"TooShort", "0A", "sixteen hexadecimal digits"},
    {"NoModel", "5A00BE000000017E", "no model for family 7E"},
    // The demo set's blank PK0A, by its number.
    {"RomOfAnotherFile", "", "is already the device in"},
};

INSTANTIATE_TEST_SUITE_P(Bench, NewDeviceRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BenchWindowTest, APlugOntoAFileOfTheSameNameIsRefusedAndNothingIsOverwritten) {
    const fs::path onBus = bench.AddDevice("E100000000123408", "", true);
    const fs::path spare = bench.Folder() / "spare" / onBus.filename();
    SimBench::WriteFile(spare, "ROM=E200000000123408\n# another device under the same name\n");
    const std::string busText = SimBench::ReadFile(onBus), spareText = SimBench::ReadFile(spare);
    auto windows = Start();
    TBenchForm& form = Bench(*windows);

    const std::string name = onBus.filename().string();
    // The off-bus copy is the second row of that name.
    int spareRow = -1;
    for (size_t i = 0; i < form.Entries().size(); ++i)
        if (!form.Entries()[i].onBus && form.Entries()[i].name == name) spareRow = static_cast<int>(i);
    ASSERT_GE(spareRow, 0);
    form.DeviceTable->selectRow(spareRow);
    form.PlugButton->click();

    const auto warnings = op.Matching("warning:Bench:");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("already holds a file of that name"), std::string::npos) << warnings[0];
    EXPECT_EQ(SimBench::ReadFile(onBus), busText);
    EXPECT_EQ(SimBench::ReadFile(spare), spareText);
    EXPECT_TRUE(simbus::OnBus("E100000000123408"));
    EXPECT_FALSE(simbus::OnBus("E200000000123408"));
}

TEST_F(BenchWindowTest, DeleteAsksFirstAndTakesOnlyDevicesOffTheBus) {
    UseDemoBench();
    auto windows = Start();
    TBenchForm& form = Bench(*windows);
    const fs::path file = bench.Folder() / "spare" / "PK02-secure.pkd";
    std::vector<QString> questions;
    bool answer = false;
    form.AskDelete = [&](const QString& q) {
        questions.push_back(q);
        return answer;
    };

    Click(form, "PK02-secure.pkd", &TBenchForm::DeleteButton);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].contains(Q("PK02-secure.pkd"))) << questions[0].toStdString();
    EXPECT_TRUE(fs::exists(file)) << "answered No";

    answer = true;
    Click(form, "PK02-secure.pkd", &TBenchForm::DeleteButton);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(form.RowOf("PK02-secure.pkd"), -1);

    // The stand-in itself refuses a file on the bus, whatever a window allows.
    char message[256] = {};
    const std::string source = (bench.BusFolder() / kDemoSourceFile).string();
    EXPECT_EQ(StaticBenchTable().DupliconBenchDelete(source.c_str(), message, sizeof message), 0);
    EXPECT_NE(std::string(message).find("pull it"), std::string::npos) << message;
    EXPECT_TRUE(fs::exists(source));
}

// The window's own question: Return, the key of a hurried operator, keeps
// the file.
TEST_F(BenchWindowTest, ReturnAtTheDeleteQuestionKeepsTheFile) {
    UseDemoBench();
    auto windows = Start();
    TBenchForm& form = Bench(*windows);
    const fs::path file = bench.Folder() / "spare" / "PK02-secure.pkd";
    bool asked = false;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        asked = box != nullptr;
        if (box) QTest::keyClick(box, Qt::Key_Return);
    });
    Click(form, "PK02-secure.pkd", &TBenchForm::DeleteButton);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(BenchWindowTest, TheOptionsMenuOpensTheBenchBesideTheMainWindow) {
    auto windows = Start();
    TPkGenForm& main = windows->MainForm();
    ASSERT_NE(main.MenuBench, nullptr);
    EXPECT_EQ(main.MenuBench->text(), Q("&Bench"));
    EXPECT_TRUE(main.MenuOptions->actions().contains(main.MenuBench));
    main.show();
    TBenchForm& form = Bench(*windows);
    EXPECT_FALSE(form.isVisible());
    main.MenuBench->trigger();
    EXPECT_TRUE(form.isVisible());
    const QRect screen = main.screen()->availableGeometry();
    if (screen.width() >= main.frameGeometry().width() + form.frameGeometry().width() + 8) {
        EXPECT_GE(form.frameGeometry().left(), main.frameGeometry().right())
            << "beside the main window, not over it";
    }
}

// A driver loaded by name that is not the stand-in has no bench, even a
// library that exports the bench functions (here the stand-in itself, under
// the installed driver's name, as the loader tests use it).
TEST_F(BenchWindowTest, ARealDriverHasNoBenchMenuItemOrWindow) {
    const fs::path dir = ScratchFolder("real-driver");
    fs::copy_file(DUPLICON_TEST_STANDIN_DRIVER, dir / InstalledDriverName());
    const std::optional<std::string> saved = GetEnv("DUPLICON_DRIVER");
    SetEnv("DUPLICON_DRIVER", (dir / InstalledDriverName()).string());
    DriverTable table;
    DriverLoad real = LoadDriver(dir.string(), table);
    SetEnv("DUPLICON_DRIVER", saved);
    ASSERT_TRUE(real.ok) << real.error;
    ASSERT_FALSE(real.simulated);
    ASSERT_NE(DriverSymbol(real, "DupliconBenchList"), nullptr) << "the gate is the driver, not its exports";
    EXPECT_FALSE(BenchOfDriver(real).has_value());

    auto windows = Start({}, BenchOfDriver(real), real.simulated);
    EXPECT_EQ(windows->BenchForm(), nullptr);
    EXPECT_EQ(windows->MainForm().MenuBench, nullptr);
    for (QAction* action : windows->MainForm().MenuOptions->actions()) EXPECT_NE(action->text(), Q("&Bench"));
    windows->Show();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TBenchForm*>(w), nullptr) << "no Bench window anywhere";
    windows.reset();
    UnloadDriver(real);

    // The stand-in loaded by its own name has the bench.
    DriverLoad standIn = LoadDriverFrom(DUPLICON_TEST_STANDIN_DRIVER, table);
    ASSERT_TRUE(standIn.ok) << standIn.error;
    EXPECT_TRUE(BenchOfDriver(standIn).has_value());
    UnloadDriver(standIn);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
