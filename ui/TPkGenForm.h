// The main window: three tabs, the menus and the 20 ms timer. Every click,
// tick and tab change goes to the core; afterwards the window shows what
// the core's fields say.
#pragma once

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/StepPacer.h"
#include "store/regun.h"

class PkGenCore;
class TAboutBox;
class QAction;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QListWidget;
class QProgressBar;
class StepBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QTimer;
class CaptionPanel;

class TPkGenForm : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window, runs the core's start-up with the command-line
    // arguments that follow the program name, places the window as the
    // settings say and starts the timer.
    TPkGenForm(PkGenCore& core, const std::vector<std::string>& args, QWidget* parent = nullptr);
    // Hands the window's last place and state to the core, which stores
    // them with the port.
    ~TPkGenForm() override;

    // Where Help > About finds its box, which may be built only then.
    void SetAboutBox(std::function<TAboutBox&()> box) { aboutBox_ = std::move(box); }

    // Lets the timer run. Until then no step can start, so nothing ticks
    // while the start-up of the other windows still shows its messages.
    void StartCycle() {
        cycleStarted_ = true;
        SyncTimer();
    }

    // The timer's handler: one step of the cycle, then the next tick 20 ms
    // after this step ended (see StepPacer). Public so tests can step
    // without waiting.
    void IdleTimerTimer();

    // Shows the core's state. Cheap when nothing changed: the page list, the
    // grid and the Setup tab are only redone when their versions moved.
    void Render();

    // Place and state as the settings keep them (frame included).
    WindowGeometry Geometry() const;

    // The size of "AA" in bold Arial at `fontSize` points, which the grid
    // fits its columns with.
    static std::pair<int, int> MeasureAA(int fontSize);

    // ---- controls, named as the window's designer named them ----
    CaptionPanel* TopPanel = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* NoDeviceLabel = nullptr;
    QTabWidget* NoteBook = nullptr;
    QWidget* SetupPage = nullptr;
    QWidget* SourcePage = nullptr;
    QWidget* DestinationPage = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusPanel = nullptr;  // the status bar's one simple panel
    QAction* MenuOpen = nullptr;    // does what "&Read Source File" does
    QAction* MenuSave = nullptr;    // does what "&Save Pucklet to File" does
    QAction* MenuExit = nullptr;
    QAction* MenuBlankOnly = nullptr;  // "Write Blank Devices Only", checkable
    QAction* MenuLog = nullptr;        // "Copy Log File...", checked while a log is kept
    QAction* MenuPort = nullptr;
    QAction* MenuVerify = nullptr;   // "Verify After Writing", checkable
    QAction* MenuCareful = nullptr;  // "Careful Source Read", checkable
    QAction* MenuAbout = nullptr;
    QMenu* MenuOptions = nullptr;
    QAction* MenuBench = nullptr;  // only on the simulated bus: opens the Bench window
    QAction* MenuGang = nullptr;   // "Gang Writing...": the image on several ports at once
    QTimer* IdleTimer = nullptr;

    // Setup
    QButtonGroup* PagesRadio = nullptr;  // ids 0 "Copy All", 1 "Copy Range Only"
    QSpinBox* StartSpin = nullptr;
    QSpinBox* EndSpin = nullptr;
    QLabel* StartLabel = nullptr;
    QLabel* EndLabel = nullptr;
    QButtonGroup* WPRadio = nullptr;  // ids 0 "WP All Copy Pages", 1 "WP Range Only"
    QSpinBox* WPStartSpin = nullptr;
    QSpinBox* WPEndSpin = nullptr;
    QLabel* WPStartLabel = nullptr;
    QLabel* WPEndLabel = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* RequiredSNLabel = nullptr;
    QLabel* ExpectedImageLabel = nullptr;
    QLineEdit* ExpectedImageEdit = nullptr;  // the released image's fingerprint, optional

    // Source
    QListWidget* PageList = nullptr;
    QPushButton* ReadButton = nullptr;
    QPushButton* ReadFileButton = nullptr;
    QPushButton* SaveButton = nullptr;
    QLabel* TypeLabel = nullptr;
    QLabel* ROMLabel = nullptr;
    QLabel* SourceStatusLabel = nullptr;  // what to do next while reading
    QLabel* FingerprintLabel = nullptr;   // the image's fingerprint, and whether it is the expected one
    QLabel* ImageLabel = nullptr;         // the image in hand: its file, or the ROM it was read from
    StepBar* ReadProgress = nullptr;
    QLabel* LegendLabel = nullptr;  // what the grid's colours mean
    std::array<QLabel*, 32> ByteLabels{};
    std::array<QLabel*, 32> IndexLabels{};

    // Destination
    QPushButton* WriteButton = nullptr;
    QLabel* TypeDestLabel = nullptr;
    QLabel* ROMDestLabel = nullptr;
    QLabel* StatusLabel = nullptr;
    StepBar* WriteProgress = nullptr;
    QLabel* CountsLabel = nullptr;      // the session's devices by result
    QLabel* JobLabel = nullptr;         // the line's job joined, hidden without one
    QListWidget* DeviceList = nullptr;  // the session's devices, the latest last

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // TPkGenForm.cpp
    void BuildMenus();
    QWidget* BuildTopPanel();
    void PlaceWindow();
    void ShowNoDevice(bool visible);
    void ResizePage();
    // Runs a handler of the core, then shows the result.
    template <class Handler>
    void Forward(Handler&& handler) {
        // The operator may have moved a tab, a row or the menu's check
        // before the core had a say: Render looks at every widget again.
        shownState_.reset();
        handler(core_);
        Render();
    }
    void SyncTimer();
    // The timer's tick: the step, once its quiet period is over.
    void IdleTimerFired();

    // TPkGenFormTabs.cpp
    void BuildSetupPage();
    void BuildSourcePage();
    void BuildDestinationPage();
    void ConnectSetupPage();

    // TPkGenFormRender.cpp
    void RenderSetup();
    void RenderPages(bool stateMoved);
    void RenderGrid();
    void RenderSession();

    PkGenCore& core_;
    QWidget* destinationBody_ = nullptr;  // the Destination tab's controls, laid out apart from the tabs
    std::function<TAboutBox&()> aboutBox_;
    std::optional<uint64_t> pagesVersion_, gridVersion_, setupVersion_, devicesVersion_;
    std::optional<std::tuple<bool, int, int, std::string, bool, int>> shownProgress_;
    // The texts last shown from the core, the window's caption and the
    // labels Render sets (by ShownText in TPkGenFormRender.cpp): a tick that
    // changes none compares them and converts nothing.
    std::array<std::optional<std::string>, 13> shownTexts_;
    // The rest of the core's state that Render showed last. While it holds
    // and the operator did nothing (Forward), a tick asks no widget about it.
    struct ShownState {
        bool noDevice = false, fileButtons = false, save = false, verify = false, careful = false;
        int page = 0, itemIndex = 0;
        bool operator==(const ShownState&) const = default;
    };
    std::optional<ShownState> shownState_;
    std::optional<WindowGeometry> closedGeometry_;
    bool cycleStarted_ = false;
    bool noDevicePlaced_ = false;
    bool gridFitDue_ = false;  // shown or resized while the Source tab was hidden: fit when it shows
    StepPacer pacer_;
    bool stepping_ = false;  // inside IdleTimerTimer: the pace goes on rather than starting over
};
