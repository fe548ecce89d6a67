// The main window on the simulated bus: it must show what the core says and
// hand every click, tab change and tick to it.
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <utility>

#include "UiHarness.h"
#include "read/PageGrid.h"
#include "ui/Widgets.h"

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

const std::string Ram4 = "E100000000123408";  // PK08: memory type 1, 4 pages

// A packet of 20 data bytes ("Duplicon demo source") with its CRC-16 for
// page 0, then unused bytes: every display class in one page.
const char* const kPacketPage =
    "Page 000=14 44 75 70 6C 69 63 6F 6E 20 64 65 6D 6F 20 73 6F 75 72 63 65 60 A8 "
    "00 00 00 00 00 00 00 00 00 \n";

QString Q(const char* text) {
    return QString::fromLatin1(text);
}

QColor Background(const QLabel* label) {
    return label->palette().color(QPalette::Window);
}
QColor Foreground(const QLabel* label) {
    return label->palette().color(QPalette::WindowText);
}

bool PortVerified(const PkGenCore& core) {
    return core.Mode != CycleMode::VerifyPort;
}

TEST_F(WindowTest, StartShowsTheWindowOfTheCoreAndThePortOnceVerified) {
    auto windows = Start();
    ASSERT_FALSE(windows->Ended());
    TPkGenForm& form = windows->MainForm();
    PkGenCore& core = windows->Core();

    EXPECT_EQ(form.windowTitle(), QString::fromStdString(core.Caption));
    EXPECT_TRUE(form.windowTitle().contains(Q("simulated")));
    ASSERT_EQ(form.NoteBook->count(), 3);
    EXPECT_EQ(form.NoteBook->tabText(0), Q("Setup"));
    EXPECT_EQ(form.NoteBook->tabText(1), Q("Source"));
    EXPECT_EQ(form.NoteBook->tabText(2), Q("Destination"));
    EXPECT_EQ(form.NoteBook->currentIndex(), 0);

    QStringList menus;
    for (QAction* menu : form.menuBar()->actions()) menus << menu->text();
    EXPECT_EQ(menus, QStringList({Q("&File"), Q("&Options"), Q("&Help")}));
    EXPECT_EQ(form.MenuExit->text(), Q("E&xit"));
    EXPECT_EQ(form.MenuPort->text(), Q("&Strandnet Port"));
    EXPECT_EQ(form.MenuAbout->text(), Q("&About"));

    EXPECT_EQ(form.ReadButton->text(), Q("&Read Source Pucklet"));
    EXPECT_EQ(form.WriteButton->text(), Q("Write Destination &Pucklet"));
    EXPECT_EQ(form.TypeLabel->text(), Q("_"));
    EXPECT_EQ(form.StatusLabel->text(), Q("_"));
    EXPECT_FALSE(form.NoDeviceLabel->isVisibleTo(form.TopPanel));
    EXPECT_TRUE(form.StatusPanel->text().isEmpty());

    EXPECT_FALSE(form.IdleTimer->isActive()) << "no step before every window exists";
    // The operator cannot resize or maximise the window.
    windows->Show();
    EXPECT_EQ(form.centralWidget()->size(), QSize(609, 453));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);

    EXPECT_TRUE(form.IdleTimer->isActive());
    ASSERT_TRUE(TickUntil(form, [&] { return PortVerified(core); }));
    EXPECT_EQ(op.Count("portdialog"), 1);
    EXPECT_EQ(form.StatusPanel->text(), Q(" KS20U-SIM <COM1>"));
    EXPECT_TRUE(form.IdleTimer->isActive()) << "the next tick must be due after a step";

    form.MenuExit->trigger();
    EXPECT_EQ(op.quitStatus, 0);
    EXPECT_FALSE(form.IdleTimer->isActive()) << "no step may run once the program ends";
}

TEST_F(WindowTest, ButtonsAndTabsReachTheCoreAndItsCaptionsComeBack) {
    auto windows = Start();
    TPkGenForm& form = windows->MainForm();
    PkGenCore& core = windows->Core();
    ASSERT_TRUE(TickUntil(form, [&] { return PortVerified(core); }));

    form.NoteBook->setCurrentIndex(SourcePage);
    EXPECT_EQ(core.ActivePage, SourcePage);
    form.ReadButton->click();
    EXPECT_EQ(core.Mode, CycleMode::FindSource);
    EXPECT_EQ(form.ReadButton->text(), Q("Cancel Read"));

    // Leaving the Source tab cancels the read; the caption says so at once.
    form.NoteBook->setCurrentIndex(SetupPage);
    EXPECT_EQ(core.Mode, CycleMode::Idle);
    EXPECT_EQ(form.ReadButton->text(), Q("Read Source &Pucklet"));

    form.NoteBook->setCurrentIndex(DestinationPage);
    form.WriteButton->click();
    EXPECT_EQ(op.Count("plain:ERROR, no data to write, go back to SOURCE tab!"), 1);
    EXPECT_EQ(form.WriteButton->text(), Q("Write Destination &Pucklet"));

    // The core switching tabs by itself (as an unattended run does) must not
    // come back as the operator's tab change, which would cancel a read.
    form.NoteBook->setCurrentIndex(SourcePage);
    core.ActivePage = SetupPage;
    core.ReadButtonCaption = CancelReadCaption;
    form.Render();
    EXPECT_EQ(form.NoteBook->currentIndex(), SetupPage);
    EXPECT_EQ(core.ReadButtonCaption, CancelReadCaption);
}

TEST_F(WindowTest, SetupTabHandsValuesToTheRulesAndShowsWhatTheyMadeOfThem) {
    auto windows = Start();
    TPkGenForm& form = windows->MainForm();
    PkGenCore& core = windows->Core();

    EXPECT_EQ(form.PagesRadio->checkedId(), 0);
    EXPECT_EQ(form.WPRadio->checkedId(), 0);
    EXPECT_TRUE(form.StartSpin->isEnabled()) << "the spins start enabled whatever the radios show";

    form.PagesRadio->button(1)->click();
    EXPECT_FALSE(core.Setup.CopyAll);
    EXPECT_TRUE(form.EndSpin->isEnabled());
    form.PagesRadio->button(0)->click();
    EXPECT_TRUE(core.Setup.CopyAll);
    EXPECT_FALSE(form.StartSpin->isEnabled());
    EXPECT_FALSE(form.EndLabel->isEnabled());
    EXPECT_TRUE(form.WPStartSpin->isEnabled()) << "the other group keeps its own state";

    op.Clear();
    form.StartSpin->setValue(5);  // above End (3): brought back with a beep
    EXPECT_EQ(form.StartSpin->value(), 3);
    EXPECT_EQ(op.Count("beep:default"), 1);
    EXPECT_EQ(form.WPStartSpin->value(), 3) << "the write-protect range follows the copy range";

    form.StartSpin->setValue(0);
    form.EndSpin->setValue(2);  // WPEnd (3) above the new End: follows silently
    EXPECT_EQ(form.WPEndSpin->value(), 2);
    EXPECT_EQ(core.Setup.WPEndSpin(), 2);

    form.RequiredSNLabel->setText(Q("E100000000123408"));
    EXPECT_EQ(core.Setup.RequiredSN, "E100000000123408");
}

// The ROM number takes hexadecimal digits only, sixteen at most, with blanks
// around them (as a pasted number brings) trimmed once editing ends.
TEST_F(WindowTest, RequiredNumberTakesHexDigitsAndTrimsTheBlanksAround) {
    auto windows = Start();
    TPkGenForm& form = windows->MainForm();
    PkGenCore& core = windows->Core();
    const struct {
        const char* typed;
        const char* shown;  // before editing ends
        const char* kept;   // afterwards, in the field and the core
    } cases[] = {
        {"  e100000000123408 ", "  e100000000123408 ", "e100000000123408"},
        {" 0a", " 0a", "0a"},
        {"E1G0-0 0", "E100 ", "E100"},
        {"E100000000123408FF", "E100000000123408", "E100000000123408"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        form.RequiredSNLabel->clear();
        form.RequiredSNLabel->setFocus();
        QTest::keyClicks(form.RequiredSNLabel, QString::fromLatin1(c.typed));
        EXPECT_EQ(form.RequiredSNLabel->text(), Q(c.shown));
        QTest::keyClick(form.RequiredSNLabel, Qt::Key_Return);
        EXPECT_EQ(form.RequiredSNLabel->text(), Q(c.kept));
        EXPECT_EQ(core.Setup.RequiredSN, c.kept);
    }
}

// How the operator finishes with a typed page number.
enum class EditEnd { Enter, FocusLeaves, ArrowUp };

struct TypingCase {
    const char* name;
    int start, end;  // set first, as with the arrows
    QSpinBox* TPkGenForm::*spin;
    const char* typed;
    EditEnd how;
    int expected;  // the spin's value afterwards
    int beeps;
};

void PrintTo(const TypingCase& c, std::ostream* os) {
    *os << c.name;
}

class SpinTyping : public WindowTest, public ::testing::WithParamInterface<TypingCase> {};

// A number typed key by key counts as a whole once editing ends; the page
// rules never see the digits on the way there.
TEST_P(SpinTyping, TypedNumberCountsWhenEditingEnds) {
    const TypingCase& c = GetParam();
    auto windows = Start();
    TPkGenForm& form = windows->MainForm();
    PkGenCore& core = windows->Core();
    form.EndSpin->setValue(c.end);
    form.StartSpin->setValue(c.start);
    QSpinBox* spin = form.*c.spin;
    const int before = spin->value();
    const auto coreValue = [&] {
        const CopyRangeSettings& s = core.Setup;
        return spin == form.StartSpin     ? s.StartSpin()
               : spin == form.EndSpin     ? s.EndSpin()
               : spin == form.WPStartSpin ? s.WPStartSpin()
                                          : s.WPEndSpin();
    };
    op.Clear();

    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_Delete);
    QTest::keyClicks(spin, QString::fromLatin1(c.typed));
    EXPECT_EQ(coreValue(), before) << "nothing counts while the number is typed";
    EXPECT_EQ(op.Count("beep:default"), 0);

    switch (c.how) {
        case EditEnd::Enter:
            QTest::keyClick(spin, Qt::Key_Return);
            break;
        case EditEnd::FocusLeaves: {
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(spin, &out);
            break;
        }
        case EditEnd::ArrowUp:
            QTest::keyClick(spin, Qt::Key_Up);
            break;
    }
    EXPECT_EQ(spin->value(), c.expected);
    EXPECT_EQ(coreValue(), c.expected);
    EXPECT_EQ(op.Count("beep:default"), c.beeps);
}

const TypingCase kTypingCases[] = {
    // Keystroke by keystroke the "1" would snap to Start and "2" follow: 32.
    {"TwelveIntoEndAboveStart", 3, 3, &TPkGenForm::EndSpin, "12", EditEnd::Enter, 12, 0},
    // 999 reads as 255, above End: back to End with one beep, not one a digit.
    {"BeyondTheBoundIntoStart", 0, 3, &TPkGenForm::StartSpin, "999", EditEnd::Enter, 3, 1},
    {"EmptiedEndReadsAsZero", 2, 3, &TPkGenForm::EndSpin, "", EditEnd::Enter, 2, 1},
    {"NotANumberReadsAsZero", 0, 9, &TPkGenForm::WPEndSpin, "x", EditEnd::Enter, 0, 0},
    {"FocusLeavingEndsIt", 0, 3, &TPkGenForm::WPStartSpin, "5", EditEnd::FocusLeaves, 3, 1},
    // An arrow takes the typed number and steps from there.
    {"ArrowStepsFromTheTypedNumber", 3, 3, &TPkGenForm::EndSpin, "12", EditEnd::ArrowUp, 13, 0},
};

INSTANTIATE_TEST_SUITE_P(Setup, SpinTyping, ::testing::ValuesIn(kTypingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, ArrowsActAtOnce) {
    auto windows = Start();
    TPkGenForm& form = windows->MainForm();
    PkGenCore& core = windows->Core();
    form.StartSpin->setValue(3);
    op.Clear();
    QTest::keyClick(form.StartSpin, Qt::Key_Up);  // 4 above End (3): back with a beep
    EXPECT_EQ(form.StartSpin->value(), 3);
    EXPECT_EQ(op.Count("beep:default"), 1);
    QTest::keyClick(form.EndSpin, Qt::Key_Up);
    EXPECT_EQ(core.Setup.EndSpin(), 4);
    EXPECT_EQ(op.Count("beep:default"), 1);
}

TEST_F(WindowTest, RangeLabelsGreyOutWithTheirSpins) {
    auto windows = Start();
    TPkGenForm& form = windows->MainForm();
    struct Group {
        QButtonGroup* radio;
        std::array<std::pair<QLabel*, QSpinBox*>, 2> rows;
    };
    const Group groups[] = {
        {form.PagesRadio, {{{form.StartLabel, form.StartSpin}, {form.EndLabel, form.EndSpin}}}},
        {form.WPRadio, {{{form.WPStartLabel, form.WPStartSpin}, {form.WPEndLabel, form.WPEndSpin}}}},
    };
    for (const Group& group : groups) {
        for (int item : {0, 1, 0}) {
            group.radio->button(item)->click();
            for (const auto& [label, spin] : group.rows) {
                SCOPED_TRACE((group.radio == form.WPRadio ? "WP " : "") + label->text().toStdString() +
                             ", item " + std::to_string(item));
                EXPECT_EQ(spin->isEnabled(), item == 1);
                EXPECT_EQ(label->isEnabled(), spin->isEnabled());
                // The text is painted in the colour of the label's state: black
                // while enabled, the style's grey while not.
                const QColor text = label->palette().color(QPalette::WindowText);
                EXPECT_EQ(text == QColor(Qt::black), label->isEnabled()) << text.name().toStdString();
            }
        }
    }
}

// The buttons show what the core accepts: a load only while neither a read
// nor a write runs, a save unless a device is being read or written.
TEST_F(WindowTest, FileButtonsRestWhileAReadOrAWriteRuns) {
    bench.AddDevice(Ram4, kPacketPage);
    auto windows = Start();
    TPkGenForm& form = windows->MainForm();
    PkGenCore& core = windows->Core();
    ASSERT_TRUE(TickUntil(form, [&] { return PortVerified(core); }));
    const auto buttons = [&] {
        return std::make_pair(form.ReadFileButton->isEnabled(), form.SaveButton->isEnabled());
    };
    EXPECT_EQ(buttons(), std::make_pair(true, true));

    form.NoteBook->setCurrentIndex(SourcePage);
    form.ReadButton->click();
    EXPECT_FALSE(buttons().first) << "Cancel Read shows";
    TickUntil(form, [&] { return core.Mode == CycleMode::ReadSource; });
    EXPECT_EQ(buttons(), std::make_pair(false, false)) << "the device is being read";
    // The read ends by itself, in a tick.
    ASSERT_TRUE(TickUntil(form, [&] { return core.ReadButtonCaption == ReadCaption; }));
    EXPECT_EQ(buttons(), std::make_pair(true, true));

    form.NoteBook->setCurrentIndex(DestinationPage);
    form.WriteButton->click();
    EXPECT_EQ(buttons(), std::make_pair(false, true)) << "Cancel Write shows, no device taken yet";
    form.WriteButton->click();
    EXPECT_EQ(buttons(), std::make_pair(true, true));
}

TEST_F(WindowTest, VerifyAfterWritingIsAnOptionThatReachesTheCore) {
    auto windows = Start();
    TPkGenForm& form = windows->MainForm();
    PkGenCore& core = windows->Core();
    ASSERT_TRUE(TickUntil(form, [&] { return PortVerified(core); }));
    EXPECT_EQ(form.MenuVerify->text(), Q("&Verify After Writing"));
    ASSERT_TRUE(form.MenuVerify->isCheckable());
    EXPECT_TRUE(form.MenuVerify->isChecked());
    form.MenuVerify->trigger();
    EXPECT_FALSE(core.VerifyAfterWriting);
    core.VerifyAfterWriting = true;
    TickUntil(form, [&] { return form.MenuVerify->isChecked(); });
    EXPECT_TRUE(form.MenuVerify->isChecked());
}

TEST_F(WindowTest, CarefulSourceReadIsAnOptionThatReachesTheCore) {
    auto windows = Start();
    TPkGenForm& form = windows->MainForm();
    PkGenCore& core = windows->Core();
    ASSERT_TRUE(TickUntil(form, [&] { return PortVerified(core); }));
    EXPECT_EQ(form.MenuCareful->text(), Q("&Careful Source Read"));
    ASSERT_TRUE(form.MenuCareful->isCheckable());
    EXPECT_TRUE(form.MenuCareful->isChecked()) << "on unless the user turned it off";
    form.MenuCareful->trigger();
    EXPECT_FALSE(core.CarefulSourceRead);
}

// The image's fingerprint under the list once it is loaded; a typed
// expected image that differs refuses the write, one that matches is said.
TEST_F(WindowTest, ExpectedImageIsCheckedBeforeAnyWrite) {
    const auto file = bench.Folder() / "image.pkf";
    SimBench::WriteFile(file, kPacketPage);
    WriteUserSettings(
        "Windows Registry Editor Version "
        "5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Korvane\\Duplicon\\3.10]\r\n"
        "\"ExpectedImage\"=\"0123456789abcdef\"\r\n");
    auto windows = Start({file.string()});
    TPkGenForm& form = windows->MainForm();
    PkGenCore& core = windows->Core();
    ASSERT_TRUE(TickUntil(form, [&] { return PortVerified(core); }));
    EXPECT_EQ(form.ExpectedImageEdit->text(), Q("0123456789abcdef")) << "kept from the last run";
    const QString shortPrint = QString::fromStdString(core.Fingerprint().substr(0, 16));
    EXPECT_EQ(form.FingerprintLabel->text(), Q("Image ") + shortPrint + Q(": NOT the expected one"));
    EXPECT_TRUE(form.FingerprintLabel->toolTip().contains(QString::fromStdString(core.Fingerprint())));

    form.NoteBook->setCurrentIndex(DestinationPage);
    op.Clear();
    form.WriteButton->click();
    ASSERT_EQ(op.Matching("plain:").size(), 1u);
    EXPECT_NE(op.Matching("plain:")[0].find("its fingerprint is " + shortPrint.toStdString()),
              std::string::npos);
    EXPECT_EQ(form.WriteButton->text(), QString::fromStdString(WriteCaption)) << "writing did not start";

    form.NoteBook->setCurrentIndex(SetupPage);
    form.ExpectedImageEdit->clear();
    QTest::keyClicks(form.ExpectedImageEdit, shortPrint.toUpper());
    EXPECT_EQ(form.FingerprintLabel->text(), Q("Image ") + shortPrint + Q(": the expected image"));
    form.NoteBook->setCurrentIndex(DestinationPage);
    op.Clear();
    form.WriteButton->click();
    EXPECT_TRUE(op.Matching("plain:").empty());
    EXPECT_EQ(form.WriteButton->text(), Q("Cancel Write"));
}

TEST_F(WindowTest, ReadSourceFillsTheListLabelsAndColouredGrid) {
    bench.AddDevice(Ram4, kPacketPage);
    auto windows = Start();
    TPkGenForm& form = windows->MainForm();
    PkGenCore& core = windows->Core();
    form.show();
    ASSERT_TRUE(TickUntil(form, [&] { return PortVerified(core); }));

    form.NoteBook->setCurrentIndex(SourcePage);
    form.ReadButton->click();
    ASSERT_TRUE(TickUntil(form, [&] { return core.ReadButtonCaption == ReadCaption; }));

    ASSERT_EQ(form.PageList->count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(form.PageList->item(i)->text(),
                  QString::fromStdString(core.Pages.Row(static_cast<int16_t>(i)).Caption));
    EXPECT_EQ(form.PageList->currentRow(), 0);
    EXPECT_EQ(form.TypeLabel->text(), QString::fromStdString(core.TypeLabel));
    EXPECT_TRUE(form.TypeLabel->text().startsWith(Q("Pucklet Type: PK08")));
    EXPECT_EQ(form.ROMLabel->text(), Q("ROM: E100000000123408"));

    struct Cell {
        size_t index;
        const char* text;
        QColor background, foreground;
    };
    const Cell cells[] = {
        {0, "\n14", QColor(128, 0, 0), Qt::white},             // length byte
        {1, "D\n44", QColor(0, 0, 128), QColor(255, 255, 0)},  // printable data
        {9, "\n20", QColor(0, 0, 128), QColor(255, 255, 0)},   // a space: no character shown
        {21, "`\n60", QColor(0, 128, 0), Qt::white},           // CRC
        {31, "\n00", QColor(0, 255, 255), Qt::black},          // outside any packet
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.index);
        const QLabel* label = form.ByteLabels[c.index];
        EXPECT_EQ(label->text(), Q(c.text));
        EXPECT_EQ(Background(label), c.background);
        EXPECT_EQ(Foreground(label), c.foreground);
        EXPECT_TRUE(label->isVisibleTo(form.SourcePage));
    }
    EXPECT_EQ(form.IndexLabels[7]->text(), Q("7\n"));

    // The grid fits the band above the list and the width of the page.
    const QRect first = form.ByteLabels[0]->geometry();
    const QRect last = form.ByteLabels[31]->geometry();
    EXPECT_GT(first.width(), 0);
    EXPECT_EQ(first.top(), last.top());
    EXPECT_LT(first.bottom(), form.PageList->y());
    EXPECT_LT(last.right(), form.SourcePage->width());
    EXPECT_LE(form.IndexLabels[0]->geometry().bottom(), first.top());

    // A click on another row shows that row.
    form.PageList->setCurrentRow(1);
    EXPECT_EQ(core.Grid.ShownPage, 1);
    EXPECT_EQ(form.ByteLabels[0]->text(),
              QString::fromStdString(core.Grid.ByteLabels[0].Text).replace('\r', '\n'));
    EXPECT_EQ(Background(form.ByteLabels[0]), QColor(0, 255, 255));
}

TEST_F(WindowTest, WindowGoesWhereTheSettingsSayAndIsStoredWhereItWasLeft) {
    WriteUserSettings(
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Korvane\\Duplicon\\3.10]\r\n"
        "\"Top\"=dword:00000028\r\n\"Left\"=dword:00000032\r\n"
        "\"Width\"=dword:00000200\r\n\"Height\"=dword:00000180\r\n");
    auto windows = Start();
    TPkGenForm& form = windows->MainForm();
    windows->Show();
    EXPECT_EQ(form.frameGeometry().topLeft(), QPoint(50, 40));

    form.move(120, 90);
    ASSERT_TRUE(TickUntil(form, [&] { return PortVerified(windows->Core()); }));
    windows.reset();
    const std::string stored = StoredUserSettings();
    EXPECT_NE(stored.find("\"Left\"=dword:00000078"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"Top\"=dword:0000005a"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"WindowState\"=dword:00000000"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"PortType\"=dword:00000001"), std::string::npos) << stored;
}

TEST_F(WindowTest, CommandLineThatEndsTheProgramStopsBeforeTheLoop) {
    auto windows = Start({(bench.Folder() / "missing.PKF").string()});
    EXPECT_TRUE(windows->Ended());
    EXPECT_EQ(op.Matching("plain:ERROR, file (").size(), 1u);
    EXPECT_FALSE(windows->MainForm().IdleTimer->isActive());
}

// Qt takes the options it knows (-reverse, -style ...) out of argv; the
// program must still see every word as it was given.
TEST_F(WindowTest, CommandLineReachesTheProgramAsGiven) {
    std::vector<std::string> args = {"-reverse", "AUTO"};
#if !defined(_WIN32)  // there the words come from the wide command line
    const char* const argv[] = {"duplicon", "-reverse", "AUTO", nullptr};
    args = ProgramArguments(3, argv);
    EXPECT_EQ(args, (std::vector<std::string>{"-reverse", "AUTO"}));
#endif
    auto windows = Start(args);
    EXPECT_TRUE(windows->Ended());
    EXPECT_EQ(op.events,
              (std::vector<std::string>{
                  "plain:ERROR, file (-reverse) provided on the command line does not exist!", "quit:1"}));
}

// Fitting the grid measures "AA" at a dozen font sizes, and the grid shows
// only on the Source tab, so both wait until that tab shows. Then, before the
// tab is painted, the cells must sit where the grid's rule puts them for the
// tab's width and show the page the core shows (page 0 of an image from the
// command line, chosen while the tab was hidden): whether the tab is chosen
// before the window shows, after, or shown once and then again after the
// page was chosen behind another tab.
TEST_F(WindowTest, TheGridIsFittedAndFilledWhenTheSourceTabShows) {
    const std::string imageFile = (bench.Folder() / "image.pkf").string();
    SimBench::WriteFile(imageFile, kPacketPage);
    enum When { BeforeTheWindowShows, After, AgainAfterAnotherTab };
    for (const When when : {BeforeTheWindowShows, After, AgainAfterAnotherTab}) {
        SCOPED_TRACE(when);
        auto windows = Start({imageFile});
        TPkGenForm& form = windows->MainForm();
        PkGenCore& core = windows->Core();
        ASSERT_EQ(core.Pages.Count(), 1);
        const auto choosePage = [&] {
            core.PageListClick(0);
            form.Render();
            ASSERT_EQ(core.Grid.ByteLabels[0].Text, "\r14");
        };
        if (when == BeforeTheWindowShows) {
            choosePage();
            form.NoteBook->setCurrentIndex(SourcePage);
            form.show();
        } else if (when == After) {
            choosePage();
            form.show();
            form.NoteBook->setCurrentIndex(SourcePage);
        } else {
            form.show();
            form.NoteBook->setCurrentIndex(SourcePage);
            form.NoteBook->setCurrentIndex(SetupPage);
            choosePage();
            form.NoteBook->setCurrentIndex(SourcePage);
        }

        PageGrid fitted;
        fitted.ResizePage(true, form.NoteBook->contentsRect().width(), &TPkGenForm::MeasureAA);
        for (size_t i = 0; i < 32; ++i) {
            SCOPED_TRACE(i);
            const LabelBox& b = fitted.ByteBoxes[i];
            const LabelBox& n = fitted.IndexBoxes[i];
            EXPECT_EQ(form.ByteLabels[i]->geometry(), QRect(b.Left, b.Top, b.Width, b.Height));
            EXPECT_EQ(form.IndexLabels[i]->geometry(), QRect(n.Left, n.Top, n.Width, n.Height));
            EXPECT_EQ(form.ByteLabels[i]->font().pointSize(), std::max(b.FontSize, 1));
            EXPECT_EQ(form.ByteLabels[i]->text(), DisplayText(core.Grid.ByteLabels[i].Text));
        }
        EXPECT_EQ(Background(form.ByteLabels[0]), QColor(128, 0, 0)) << "the length byte's colour";
    }
}

// "No Device" is measured and placed when it first shows: its text whole, at
// the right of the top panel, 12 pixels in, centred in the panel's height.
TEST_F(WindowTest, NoDeviceShowsWholeAtTheRightOfTheTopPanel) {
    auto windows = Start();
    TPkGenForm& form = windows->MainForm();
    PkGenCore& core = windows->Core();
    form.show();
    for (const bool visible : {true, false, true}) {
        core.NoDeviceVisible = visible;
        form.Render();
        EXPECT_EQ(form.NoDeviceLabel->isVisibleTo(form.TopPanel), visible);
    }
    const QRect at = form.NoDeviceLabel->geometry();
    const QSize text = form.NoDeviceLabel->sizeHint();
    EXPECT_EQ(at.size(), text);
    EXPECT_EQ(form.TopPanel->width() - 1 - at.right(), 12);
    EXPECT_EQ(at.top(), (form.TopPanel->height() - text.height()) / 2);
}

// The menus keep the desktop's font whole: nothing of the window's font, its
// style hint included, comes along.
TEST_F(WindowTest, TheMenuBarHasTheDesktopsFont) {
    auto windows = Start();
    const QFont desktop = QApplication::font(windows->MainForm().menuBar());
    const QFont shown = windows->MainForm().menuBar()->font();
    EXPECT_EQ(shown, desktop);
    EXPECT_EQ(shown.styleHint(), desktop.styleHint());
}

}  // namespace
