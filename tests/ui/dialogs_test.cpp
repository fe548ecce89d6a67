// The port dialog and the About box show the driver's port types and
// versions, and the port dialog hands the operator's choice to its form.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <string>
#include <vector>

#include "UiHarness.h"
#include "bus/Portun.h"
#include "store/Aboutun.h"
#include "ui/QtOperator.h"
#include "ui/TAboutBox.h"
#include "ui/TPortForm.h"

namespace {

// Takes the text as UTF-8, so expected values can be written as plain literals and compared with
// what the widgets return.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Type 1 describes itself at length, type 2 hardly at all.
const char* const kPorts =
    "type 1 COM KS20U 3.10 2026-12-01 serial adapter on a COM port, with a description far too long to "
    "fit\n"
    "type 2 LPT KP14E 3.00 2025-06-30 x\n"
    "adapter 1 0\n"
    "adapter 2 1\n";

// Joins a form and the dialog that shows it, over a bench with two port types. The dialog works on
// the form itself, so a test can act on a widget and check the form's fields. The form must stay
// declared before the dialog, which is built from it and destroyed first.
class PortDialogTest : public WindowTest {
protected:
    // Runs after both members are built, so the port list is in place only for what follows. Each
    // test therefore calls FormCreate() itself before it looks at the tabs.
    PortDialogTest() { bench.WritePorts(kPorts); }
    PortForm form{bench.Glob(), op};
    TPortForm dialog{form};
};

TEST_F(PortDialogTest, ShowsOneTabPerDriverPortTypeAndTheChosenTypesDescription) {
    ASSERT_TRUE(dialog.FormCreate());
    ASSERT_EQ(dialog.DeviceTab->count(), 2);
    EXPECT_EQ(dialog.DeviceTab->tabText(0), Q(" KS20U "));
    EXPECT_EQ(dialog.DeviceTab->tabText(1), Q(" KP14E "));
    EXPECT_EQ(dialog.windowTitle(), Q("Strandnet Port Selection"));

    struct Case {
        int tab;
        const char *portType, *adapter, *version, *date;
        Qt::ScrollBarPolicy scroll;
    };
    // Tab 1 comes first because tab 0 is already current after FormCreate(), and QTabBar signals a
    // change only when the index really changes. Starting with 0 would pick nothing. The long
    // description of type 1 needs the scroll bar, the "x" of type 2 does not.
    const Case cases[] = {
        {1, "LPT", "KP14E", "3.00", "2025-06-30", Qt::ScrollBarAlwaysOff},
        {0, "COM", "KS20U", "3.10", "2026-12-01", Qt::ScrollBarAlwaysOn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        dialog.DeviceTab->setCurrentIndex(c.tab);
        EXPECT_EQ(form.TabIndex, c.tab);
        EXPECT_EQ(dialog.PortTypeLabel->text(), Q(c.portType));
        EXPECT_EQ(dialog.AdapterLabel->text(), Q(c.adapter));
        EXPECT_EQ(dialog.VersionLabel->text(), Q(c.version));
        EXPECT_EQ(dialog.DateLabel->text(), Q(c.date));
        EXPECT_EQ(dialog.MiscMemo->toPlainText(), Q(form.MiscMemo));
        EXPECT_EQ(dialog.MiscMemo->horizontalScrollBarPolicy(), c.scroll);
        EXPECT_EQ(dialog.PortNumSpin->value(), 1) << "picking a tab starts at port 1";
    }
}

TEST_F(PortDialogTest, OkHandsOverTheShownPortAndCloses) {
    ASSERT_TRUE(dialog.FormCreate());
    dialog.show();
    const int16_t candidateType = form.SelPortType;
    // If the candidate were already type 2, the checks before and after OK could not tell a
    // handover from no change.
    ASSERT_NE(candidateType, 2);
    dialog.DeviceTab->setCurrentIndex(1);
    // The spin box goes from 1 to 2 and the form's PortNumSpin follows at once, while SelPortType
    // waits for OK. Tab index 1 stands for port type 2.
    dialog.PortNumSpin->stepUp();
    EXPECT_EQ(form.PortNumSpin, 2);
    EXPECT_EQ(form.SelPortType, candidateType) << "the candidate changes only with OK";

    dialog.OkButton->click();
    EXPECT_EQ(form.SelPortType, 2);
    EXPECT_EQ(form.SelPortNum, 2);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(PortDialogTest, CancelBeforeAnyPortWasVerifiedEndsTheProgram) {
    ASSERT_TRUE(dialog.FormCreate());
    dialog.show();
    dialog.CancelButton->click();
    EXPECT_TRUE(form.QuitRequested());
    EXPECT_EQ(op.quitStatus, 0);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(PortDialogTest, ClickOnTheTabShownBeforeAnyWasChosenPicksIt) {
    ASSERT_TRUE(dialog.FormCreate());
    ASSERT_EQ(form.TabIndex, -1);
    ASSERT_EQ(dialog.DeviceTab->currentIndex(), 0);
    // The signal is emitted by hand because setCurrentIndex(0) would do nothing here: index 0 is
    // already current, so no change is signalled. A click on the current tab still reports itself
    // through tabBarClicked.
    Q_EMIT dialog.DeviceTab->tabBarClicked(0);
    EXPECT_EQ(form.TabIndex, 0);
    EXPECT_EQ(dialog.AdapterLabel->text(), Q("KS20U"));
}

// Nothing stored: the dialog comes up on a port type, with its description,
// and on port 1 rather than an empty form with a tab that only looks chosen.
TEST_F(WindowTest, FirstStartOpensThePortDialogOnTheFirstTabFilledIn) {
    std::unique_ptr<ProgramWindows> windows = Start();
    TPortForm& dialog = windows->PortDialog();
    // The -1 defaults make the checks below fail if the queued action never runs.
    struct Shown {
        int tab = -1, chosenTab = -1, port = -1;
        QString type, adapter, version;
    } shown;
    // The action runs while TickUntil drives the window. It copies the widgets' values before it
    // presses OK, so the later checks see the dialog as it was opened. It captures locals by
    // reference, and these outlive the ticking.
    op.portDialogActions.push_back([&](PortForm& form) {
        dialog.Refresh();  // as the window does before it opens the dialog
        shown = {dialog.DeviceTab->currentIndex(), form.TabIndex,
                 dialog.PortNumSpin->value(),      dialog.PortTypeLabel->text(),
                 dialog.AdapterLabel->text(),      dialog.VersionLabel->text()};
        form.OkButtonClick();
    });
    ASSERT_TRUE(
        TickUntil(windows->MainForm(), [&] { return windows->Core().Mode != CycleMode::VerifyPort; }));
    EXPECT_EQ(op.Count("portdialog"), 1);
    EXPECT_EQ(shown.tab, 0);
    EXPECT_EQ(shown.chosenTab, 0);
    EXPECT_EQ(shown.type, Q("COM"));
    EXPECT_EQ(shown.adapter, Q("KS20U-SIM"));
    EXPECT_EQ(shown.version, Q("3.10"));
    EXPECT_EQ(shown.port, 1) << "the driver does not say where an adapter is; port 1 is the default";
    EXPECT_EQ(bench.Glob().PortType, 1);
    EXPECT_EQ(bench.Glob().PortNum, 1);
}

TEST_F(WindowTest, AboutBoxListsTheDriverVersionsOnce) {
    TAboutBox box("Duplicon", AboutVersionRows(bench.Glob().Driver));
    EXPECT_EQ(box.windowTitle(), Q("Duplicon About"));
    EXPECT_EQ(box.Version->text(), Q("Version 3.10Beta9"));
    EXPECT_EQ(box.OvrikLabel->text(), Q("Pucklet Ovrik Driver Version: "));

    const std::vector<std::string> rows = AboutVersionRows(bench.Glob().Driver);
    ASSERT_EQ(box.VersionList->count(), static_cast<int>(rows.size()));
    ASSERT_GE(rows.size(), 2u) << "the main driver and at least the bench's port type";
    for (int i = 0; i < box.VersionList->count(); ++i)
        EXPECT_EQ(box.VersionList->item(i)->text(), Q(rows[static_cast<size_t>(i)]));
    EXPECT_TRUE(box.VersionList->item(0)->text().startsWith(Q("Main Driver: ")));

    // ShowBox() returns with the box still open, so the same test can go on to press its button.
    box.ShowBox();
    EXPECT_TRUE(box.isVisible());
    box.OKButton->click();
    EXPECT_FALSE(box.isVisible());
}

// The box holds its own controls only, at its own size while two short
// driver rows fit; it grows only by what longer or more rows need.
TEST_F(WindowTest, AboutBoxKeepsItsSizeUnlessTheDriverRowsNeedRoom) {
    const std::string longRow = "Type 1: " + std::string(90, 'x');
    const struct {
        const char* name;
        std::vector<std::string> rows;
    } cases[] = {
        {"two short rows", {"Main Driver: 4.05", "Type 1: COM 3.10"}},
        {"a long row", {"Main Driver: 4.05", longRow}},
        {"four rows", {"Main Driver: 4.05", "Type 1: a", "Type 2: b", "Type 5: c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TAboutBox box("Duplicon", c.rows);
        const QList<QLabel*> labels = box.findChildren<QLabel*>();
        EXPECT_EQ(labels.size(), 4) << "the icon, the name, the version and the driver's label";
        // Widths are measured in the list's own font, so the expected size follows whatever font
        // the machine provides.
        const QFontMetrics metrics(box.VersionList->font());
        int widest = 0;
        for (const auto& row : c.rows) widest = std::max(widest, metrics.horizontalAdvance(Q(row)));
        // Rows up to 309 pixels wide leave the width at 357. A widest row of 400 gives 400 + 12 -
        // 321 = 91, so the box becomes 448 wide.
        const int rowsWide = std::max(0, widest + 12 - 321);
        // Two rows need 2 * 14 + 5 = 33, which adds nothing. Four rows need 61, so the height
        // grows by 28 to 241.
        const int rowsHigh = std::max(0, static_cast<int>(c.rows.size()) * 14 + 5 - 33);
        EXPECT_EQ(box.size(), QSize(357 + rowsWide, 213 + rowsHigh));
        EXPECT_GE(box.VersionList->width() - 2 * box.VersionList->frameWidth(), widest) << "no row cut off";
    }
}

// The program's About box is built only when the operator opens it, yet it
// shows the driver as it was at the start: the stand-in's version text
// carries the bench errors of the moment it is asked, and one has come up
// since.
TEST_F(WindowTest, AboutBoxOpenedLaterShowsTheDriverOfTheStart) {
    auto windows = Start();
    TPkGenForm& form = windows->MainForm();
    const std::vector<std::string> atStart = AboutVersionRows(bench.Glob().Driver);
    form.show();
    SimBench::WriteFile(bench.BusFolder() / "broken.pkd", "Page 000=00\n");
    // The driver's rows must differ from atStart before the box is opened. Otherwise the last
    // comparison would also pass for a box that asks the driver anew.
    ASSERT_TRUE(TickUntil(
        form, [&] { return AboutVersionRows(bench.Glob().Driver) != atStart; }, 50))
        << "the stand-in tells of the broken file";
    // Counts the About boxes among the application's top-level widgets, visible or not, so a box
    // built early but kept hidden would be found too.
    const auto boxes = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) n += qobject_cast<TAboutBox*>(w) != nullptr;
        return n;
    };
    EXPECT_EQ(boxes(), 0) << "not built before it is wanted";

    form.MenuAbout->trigger();
    TAboutBox& box = windows->AboutBox();
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(boxes(), 1);
    std::vector<std::string> shown;
    for (int i = 0; i < box.VersionList->count(); ++i)
        shown.push_back(box.VersionList->item(i)->text().toStdString());
    EXPECT_EQ(shown, atStart);
}

// The input alternates names and pattern lists, split by "|". Within a list ";" becomes a space,
// and the finished pairs are joined with ";;", the separator Qt's file dialogs expect.
TEST(FileFilter, DriverStyleFiltersBecomeQtFilters) {
    EXPECT_EQ(QtFileFilter("Pucklet File|*.PKF"), Q("Pucklet File (*.PKF)"));
    EXPECT_EQ(QtFileFilter("Images|*.PKF;*.TXT|All|*.*"), Q("Images (*.PKF *.TXT);;All (*.*)"));
}

}  // namespace
