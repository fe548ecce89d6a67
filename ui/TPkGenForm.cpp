#include "ui/TPkGenForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/PkGenCore.h"
#include "ui/Pictures.h"
#include "ui/TAboutBox.h"
#include "ui/Widgets.h"

namespace {

constexpr int kClientWidth = 609;
constexpr int kClientHeight = 453;
constexpr int kTopPanelHeight = 37;

}  // namespace

TPkGenForm::TPkGenForm(PkGenCore& core, const std::vector<std::string>& args, QWidget* parent)
    : QMainWindow(parent), core_(core) {
    // A single border the operator cannot drag, a minimize box and no
    // maximize box: the grid is laid out for this one size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The program gives the application its icon before it makes any window;
    // only a window made without that (the tests make them so) draws its own.
    if (QGuiApplication::windowIcon().isNull()) setWindowIcon(ProgramIcon());
    setFont(ArialPx(16));
    // Black text on an enabled window only: a disabled label keeps the
    // style's grey, or "Start Page" would look usable next to a greyed spin.
    QPalette black = palette();
    black.setColor(QPalette::Active, QPalette::WindowText, Qt::black);
    black.setColor(QPalette::Inactive, QPalette::WindowText, Qt::black);
    setPalette(black);

    BuildMenus();

    auto* client = new QWidget(this);
    client->setFixedSize(kClientWidth, kClientHeight);
    auto* clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    clientLayout->addWidget(BuildTopPanel());

    NoteBook = new QTabWidget(client);
    SetupPage = new QWidget;
    SourcePage = new QWidget;
    DestinationPage = new QWidget;
    NoteBook->addTab(SetupPage, QStringLiteral("Setup"));
    NoteBook->addTab(SourcePage, QStringLiteral("Source"));
    NoteBook->addTab(DestinationPage, QStringLiteral("Destination"));
    clientLayout->addWidget(NoteBook, 1);

    StatusBar = new QStatusBar(client);
    StatusBar->setSizeGripEnabled(false);
    StatusBar->setFont(ArialPx(13));
    StatusPanel = new QLabel(StatusBar);
    StatusPanel->setTextFormat(Qt::PlainText);
    StatusBar->addWidget(StatusPanel, 1);
    clientLayout->addWidget(StatusBar);

    setCentralWidget(client);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    BuildSetupPage();
    BuildSourcePage();
    SourcePage->installEventFilter(this);
    BuildDestinationPage();
    ConnectSetupPage();
    connect(NoteBook, &QTabWidget::currentChanged, this,
            [this](int page) { Forward([page](PkGenCore& c) { c.NoteBookChange(page); }); });

    IdleTimer = new QTimer(this);
    IdleTimer->setInterval(static_cast<int>(StepPacer::kStep.count()));
    // Restarted by hand after each step, so a long step never has a tick
    // waiting behind it, and no tick comes while a step waits for the
    // operator in a dialog of its own.
    IdleTimer->setSingleShot(true);
    // A coarse timer may fire up to 5% late, a millisecond on each 20 ms
    // step; a copy paced by this timer would take that much longer.
    IdleTimer->setTimerType(Qt::PreciseTimer);
    connect(IdleTimer, &QTimer::timeout, this, &TPkGenForm::IdleTimerFired);

    QSize screen(0, 0);
    if (const QScreen* primary = QGuiApplication::primaryScreen()) screen = primary->size();
    core_.FormCreate(args, screen.width(), screen.height());
    core_.ReadSessionSettings();
    // Every destination this window touches gets its row in the station's
    // record; one that cannot be opened is said now, before any copy.
    if (!core_.Terminated()) core_.OpenProductionRecord();
    PlaceWindow();
    Render();
}

TPkGenForm::~TPkGenForm() {
    IdleTimer->stop();
    core_.FormDestroy(closedGeometry_.value_or(Geometry()));
}

void TPkGenForm::BuildMenus() {
    // Menus keep the desktop's own font, not the window's: all of it, or the
    // window's style hint comes along, and a font that differs only in that
    // is loaded a second time.
    QFont menuFont = QApplication::font(menuBar());
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    menuFont.setResolveMask(QFont::AllPropertiesResolved);
#else
    menuFont.resolve(QFont::AllPropertiesResolved);
#endif
    menuBar()->setFont(menuFont);
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    // The Source tab's buttons from the keyboard, wherever the window is.
    MenuOpen = file->addAction(QStringLiteral("&Open Image..."));
    MenuOpen->setShortcut(QKeySequence::Open);
    MenuSave = file->addAction(QStringLiteral("&Save Image..."));
    MenuSave->setShortcut(QKeySequence::Save);
    file->addSeparator();
    MenuExit = file->addAction(QStringLiteral("E&xit"));
    MenuExit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    QMenu* options = MenuOptions = menuBar()->addMenu(QStringLiteral("&Options"));
    MenuPort = options->addAction(QStringLiteral("&Strandnet Port"));
    MenuVerify = options->addAction(QStringLiteral("&Verify After Writing"));
    MenuVerify->setCheckable(true);
    MenuCareful = options->addAction(QStringLiteral("&Careful Source Read"));
    MenuCareful->setCheckable(true);
    MenuBlankOnly = options->addAction(QStringLiteral("Write &Blank Devices Only"));
    MenuBlankOnly->setCheckable(true);
    MenuLog = options->addAction(QStringLiteral("Copy &Log File..."));
    MenuLog->setCheckable(true);
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    MenuAbout = help->addAction(QStringLiteral("&About"));

    connect(MenuOpen, &QAction::triggered, this,
            [this] { Forward([](PkGenCore& c) { c.ReadFileButtonClick(); }); });
    connect(MenuSave, &QAction::triggered, this,
            [this] { Forward([](PkGenCore& c) { c.SaveButtonClick(); }); });
    connect(MenuBlankOnly, &QAction::triggered, this, [this](bool on) {
        Forward([on](PkGenCore& c) {
            c.WriteBlankOnly = on;
            c.KeepAtExit({"WriteBlankDevicesOnly", on ? 1 : 0});
        });
    });
    connect(MenuLog, &QAction::triggered, this, [this] {
        Forward([](PkGenCore& c) { c.MenuLogClick(); });
        // A dialog cancelled leaves the log as it was, whatever the click did
        // to the check.
        MenuLog->setChecked(core_.Devices.Logging());
    });
    connect(MenuExit, &QAction::triggered, this,
            [this] { Forward([](PkGenCore& c) { c.MenuExitClick(); }); });
    connect(MenuPort, &QAction::triggered, this,
            [this] { Forward([](PkGenCore& c) { c.MenuPortClick(); }); });
    connect(MenuVerify, &QAction::triggered, this,
            [this](bool on) { Forward([on](PkGenCore& c) { c.VerifyAfterWriting = on; }); });
    connect(MenuCareful, &QAction::triggered, this,
            [this](bool on) { Forward([on](PkGenCore& c) { c.CarefulSourceRead = on; }); });
    connect(MenuAbout, &QAction::triggered, this, [this] {
        if (aboutBox_) aboutBox_().ShowBox();
    });
}

QWidget* TPkGenForm::BuildTopPanel() {
    TopPanel = new CaptionPanel(QStringLiteral("&Duplicon"), this);
    TopPanel->setFixedHeight(kTopPanelHeight);
    TopPanel->setFont(ArialPx(21, true));

    Image2 = new QLabel(TopPanel);
    Image2->setGeometry(8, (kTopPanelHeight - 32) / 2, 32, 32);
    Image2->setPixmap(ChipPicture(32));

    NoDeviceLabel = new QLabel(QStringLiteral("No Device"), TopPanel);
    NoDeviceLabel->setFont(ArialPx(12, true));
    QPalette red = NoDeviceLabel->palette();
    red.setColor(QPalette::WindowText, QColor(192, 0, 0));
    NoDeviceLabel->setPalette(red);
    // Sized and placed when it first shows (ShowNoDevice): measuring it
    // loads a font that many runs never show.
    NoDeviceLabel->hide();
    return TopPanel;
}

void TPkGenForm::ShowNoDevice(bool visible) {
    if (NoDeviceLabel->isVisibleTo(TopPanel) == visible) return;
    if (visible && !noDevicePlaced_) {
        NoDeviceLabel->adjustSize();
        NoDeviceLabel->move(kClientWidth - NoDeviceLabel->width() - 12,
                            (kTopPanelHeight - NoDeviceLabel->height()) / 2);
        noDevicePlaced_ = true;
    }
    NoDeviceLabel->setVisible(visible);
}

void TPkGenForm::PlaceWindow() {
    const StartSettings& place = core_.Placement;
    // The size is the window's own and cannot change; only the place is
    // taken from the settings.
    if (place.placeWindow) move(place.Left, place.Top);
    if (place.maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void TPkGenForm::IdleTimerFired() {
    // The bus gets its full quiet period after every step, whatever the
    // timer's own idea of 20 ms.
    const auto rest = pacer_.Remaining(StepPacer::Clock::now());
    if (rest > StepPacer::Clock::duration::zero()) {
        IdleTimer->start(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(rest).count()));
        return;
    }
    IdleTimerTimer();
}

void TPkGenForm::IdleTimerTimer() {
    IdleTimer->stop();
    stepping_ = true;
    core_.IdleTimerTimer();
    pacer_.StepEnded(StepPacer::Clock::now());
    Render();
    stepping_ = false;
}

void TPkGenForm::SyncTimer() {
    if (cycleStarted_ && core_.IdleTimerEnabled && !core_.Terminated()) {
        if (IdleTimer->isActive()) return;
        const auto now = StepPacer::Clock::now();
        // Outside a step (an act of the operator, the cycle let run again)
        // the quiet period starts over from now.
        if (!stepping_) pacer_.StepEnded(now);
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(pacer_.Remaining(now));
        IdleTimer->start(static_cast<int>(wait.count()));
    } else {
        IdleTimer->stop();
    }
}

WindowGeometry TPkGenForm::Geometry() const {
    const QRect frame = frameGeometry();
    WindowGeometry g;
    g.Top = frame.y();
    g.Left = frame.x();
    g.Width = frame.width();
    g.Height = frame.height();
    g.minimized = isMinimized();
    g.maximized = isMaximized();
    return g;
}

std::pair<int, int> TPkGenForm::MeasureAA(int fontSize) {
    // At the narrowest widths the grid asks for size 0; a font has no such
    // size, so the smallest real one stands in.
    const QFontMetrics metrics(GridFont(std::max(fontSize, 1), true));
    return {metrics.horizontalAdvance(QStringLiteral("AA")), metrics.height()};
}

void TPkGenForm::ResizePage() {
    // Fitting the grid measures "AA" at a dozen sizes, a font loaded for
    // each, and the grid shows only on the Source tab: while another tab
    // shows, the fit waits until the Source tab is shown (eventFilter).
    if (!SourcePage->isVisible()) {
        gridFitDue_ = true;
        return;
    }
    gridFitDue_ = false;
    core_.Grid.ResizePage(isVisible(), NoteBook->contentsRect().width(), &TPkGenForm::MeasureAA);
    RenderGrid();
}

bool TPkGenForm::eventFilter(QObject* watched, QEvent* event) {
    // The Source tab is shown before it is painted: the grid is fitted and
    // shown in time.
    if (watched == SourcePage && event->type() == QEvent::Show) {
        if (gridFitDue_)
            ResizePage();
        else
            RenderGrid();
    }
    if (watched == DestinationPage && event->type() == QEvent::Resize)
        destinationBody_->setGeometry(DestinationPage->rect());
    return QMainWindow::eventFilter(watched, event);
}

void TPkGenForm::closeEvent(QCloseEvent* event) {
    // Closing the window ends the program, as E&xit does; the place is taken
    // now, while the window still has one.
    closedGeometry_ = Geometry();
    if (!core_.Terminated()) Forward([](PkGenCore& c) { c.MenuExitClick(); });
    if (core_.Terminated()) {
        event->accept();
        return;
    }
    // The operator chose to let the read or the write finish.
    closedGeometry_.reset();
    event->ignore();
}

void TPkGenForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    ResizePage();
}

void TPkGenForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    ResizePage();
}
