#include "ui/Startup.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QString>
#include <QTimer>
#include <algorithm>

#if defined(_WIN32)
#include <windows.h>
// windows.h first: shellapi.h builds on its types.
#include <shellapi.h>
#endif

#include "bus/AdapterProbe.h"
#include "bus/Driver.h"
#include "record/Record.h"
#include "store/Aboutun.h"
#include "store/regun.h"
#include "ui/Pictures.h"
#include "ui/QtOperator.h"
#include "ui/TAboutBox.h"
#include "ui/TBenchForm.h"
#include "ui/TGangForm.h"
#include "ui/TPkGenForm.h"
#include "ui/TPortForm.h"
#include "ui/TRecordForm.h"

ProgramWindows::ProgramWindows(GenGlob& glob, Operator& op, const StartOptions& options)
    : core_(glob, op), glob_(glob), op_(op) {
    core_.SetSimulated(options.simulated);
    core_.ProgramFolder = options.programFolder;
    core_.DocumentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    // Before the first step of the timer, which verifies the port.
    core_.PortHold = &portLock_;
    mainForm_ = std::make_unique<TPkGenForm>(core_, options.args);
    // The About box takes its caption from the program name that the main
    // window's start-up has just set. Its rows are asked for now, not when it
    // opens: the stand-in's version text carries the bench errors of the
    // moment, and the box shows the driver as it was at the start.
    programName_ = glob.ProgramName;
    versionRows_ = AboutVersionRows(glob.Driver);
    mainForm_->SetAboutBox([this]() -> TAboutBox& { return AboutBox(); });
    // The port types are asked for now (the answer may end the program); the
    // dialog that shows them is built when it is first shown.
    if (!core_.Terminated()) core_.Port.FormCreate();
    mainForm_->MenuGang = mainForm_->MenuOptions->addAction(QStringLiteral("&Gang Writing..."));
    QObject::connect(mainForm_->MenuGang, &QAction::triggered, mainForm_.get(), [this] { ShowGang(); });
    QAction* menuRecord = mainForm_->MenuOptions->addAction(QStringLiteral("Production &Record..."));
    QObject::connect(menuRecord, &QAction::triggered, mainForm_.get(), [this] {
        ProductionRecord* record = RecordAtHand();
        if (!record) return;
        TRecordForm form(*record, mainForm_.get());
        form.exec();
    });
    QAction* menuJob = mainForm_->MenuOptions->addAction(QStringLiteral("&Join Job..."));
    QObject::connect(menuJob, &QAction::triggered, mainForm_.get(), [this] { JoinJob(); });
    recordAwayPanel_ = StatusPanel();
    recordAwayPanel_->hide();
    if (options.bench && !core_.Terminated()) {
        bench_ = options.bench;
        mainForm_->MenuBench = mainForm_->MenuOptions->addAction(QStringLiteral("&Bench"));
        QObject::connect(mainForm_->MenuBench, &QAction::triggered, mainForm_.get(), [this] { ShowBench(); });
        benchErrorPanel_ = StatusPanel();
        ShowBenchErrors();
    }
    // Files change under the program's feet, and a line's server may go and
    // come back while the window is idle: both show here, whatever window is
    // open.
    auto* look = new QTimer(mainForm_.get());
    look->setInterval(3000);
    QObject::connect(look, &QTimer::timeout, mainForm_.get(), [this] {
        ShowRecordAway();
        if (benchErrorPanel_) ShowBenchErrors();
    });
    look->start();
    mainForm_->Render();
}

ProductionRecord* ProgramWindows::RecordAtHand() {
    ProductionRecord* record = core_.Record();
    if (!record) {
        op_.MessageBeep(BeepKind::Exclamation);
        op_.ErrorBox("The production record could not be opened; the reason was given at the start.",
                     glob_.MsgTitle);
    }
    return record;
}

QLabel* ProgramWindows::StatusPanel() {
    auto* panel = new QLabel(mainForm_->StatusBar);
    panel->setTextFormat(Qt::PlainText);
    panel->setStyleSheet(QStringLiteral("color: rgb(176, 0, 0)"));
    mainForm_->StatusBar->addPermanentWidget(panel);
    return panel;
}

void ProgramWindows::JoinJob() {
    ProductionRecord* record = RecordAtHand();
    if (!record) return;
    std::vector<std::string> choices;
    for (const Job& job : record->OpenJobs()) choices.push_back(job.name);
    const auto& joined = core_.JoinedJob();
    const std::string leave = joined ? "Leave job " + joined->name : "";
    if (joined) choices.push_back(leave);
    ShowRecordAway();
    if (choices.empty()) {
        op_.InformationBox(record->Away().empty()
                               ? "The production record " + record->Where() + " holds no open job."
                               : "The production record " + record->Where() + " cannot be reached.",
                           glob_.MsgTitle);
        return;
    }
    const auto chosen = op_.ChoiceBox(
        "Which job of the line does this window work on? Its image and settings are taken from the record.",
        "Join Job", choices, 0);
    if (!chosen || *chosen >= choices.size()) return;
    if (joined && choices[*chosen] == leave) {
        core_.LeaveJob();
    } else if (const std::string why = core_.JoinJob(choices[*chosen]); !why.empty()) {
        op_.MessageBeep(BeepKind::Exclamation);
        op_.ErrorBox(why, glob_.MsgTitle);
    }
    mainForm_->Render();
}

void ProgramWindows::ShowRecordAway() {
    const QString away = QString::fromStdString(core_.RecordAway());
    if (recordAwayPanel_->text() != away) recordAwayPanel_->setText(away);
    if (recordAwayPanel_->isHidden() != away.isEmpty()) recordAwayPanel_->setVisible(!away.isEmpty());
}

TAboutBox& ProgramWindows::AboutBox() {
    if (!aboutBox_) aboutBox_ = std::make_unique<TAboutBox>(programName_, versionRows_);
    return *aboutBox_;
}

TPortForm& ProgramWindows::PortDialog() {
    if (!portDialog_) {
        portDialog_ = std::make_unique<TPortForm>(core_.Port);
        portDialog_->Probe = [this](int16_t portType) { return ProbeAdapters(glob_, portType); };
        portDialog_->Refresh();
    }
    return *portDialog_;
}

void ProgramWindows::ShowBenchErrors() {
    if (!bench_ || !benchErrorPanel_) return;
    const BenchClient client(*bench_);
    // The errors are gathered only when something changed since the last look.
    const int32_t changes = client.Changes();
    if (changes == benchErrorsChanges_) return;
    benchErrorsChanges_ = changes;
    const std::string errors = client.Errors();
    const auto lines = errors.empty() ? 0 : 1 + std::count(errors.begin(), errors.end(), '\n');
    QString shown;
    if (lines > 0) {
        // The first error, its file named within the bench and cut short: the
        // window keeps its size, and the Bench window lists them whole.
        std::string first = errors.substr(0, errors.find('\n'));
        const std::string folder = client.Folder();
        if (!folder.empty() && first.rfind(folder, 0) == 0) first.erase(0, folder.size() + 1);
        constexpr int Shown = 48;
        QString text = QString::fromStdString(first);
        if (text.size() > Shown) text = text.left(Shown - 3) + QStringLiteral("...");
        shown = QStringLiteral("BENCH ERROR: ") + text;
        if (lines > 1) shown += QStringLiteral(" (+%1)").arg(lines - 1);
    }
    if (benchErrorPanel_->text() != shown) {
        benchErrorPanel_->setText(shown);
        benchErrorPanel_->setToolTip(QString::fromStdString(errors));
        benchErrorPanel_->setVisible(!shown.isEmpty());
    }
}

TBenchForm* ProgramWindows::BenchForm() {
    if (!benchForm_ && bench_) benchForm_ = std::make_unique<TBenchForm>(*bench_, core_.Catalog, op_);
    return benchForm_.get();
}

TGangForm& ProgramWindows::GangForm() {
    if (!gangForm_) {
        auto ports = [this] {
            std::vector<GangPortChoice> choices;
            const PortForm& form = core_.Port;
            for (size_t tab = 0; tab < form.Tabs.size() && tab < form.TabPortTypes.size(); ++tab) {
                const int16_t type = form.TabPortTypes[tab];
                if (type == 0) break;
                const std::array<bool, 16> answers = ProbeAdapters(glob_, type);
                for (int num = 0; num < 16; ++num)
                    if (answers[static_cast<size_t>(num)])
                        choices.push_back({std::to_string(type) + ":" + std::to_string(num),
                                           QString::fromStdString(form.Tabs[tab]).trimmed().toStdString()});
            }
            return choices;
        };
        gangForm_ = std::make_unique<TGangForm>(core_, op_, ports, mainForm_.get());
        // Modal to the main window only: the Bench window stays at hand.
        gangForm_->setWindowModality(Qt::WindowModal);
        // The main window's list of devices takes the gang's as they come.
        QObject::connect(gangForm_.get(), &TGangForm::Finished, mainForm_.get(),
                         [this] { mainForm_->Render(); });
    }
    return *gangForm_;
}

void ProgramWindows::ShowGang() {
    if (const auto refusal = core_.GangRefusal()) {
        op_.MessageBeep(BeepKind::Exclamation);
        op_.PlainMessage(*refusal);
        return;
    }
    TGangForm& gang = GangForm();
    gang.show();
    gang.raise();
}

namespace {
// Set once the Bench window has opened by itself: a newcomer meets it at the
// first start, and afterwards it opens from the Options menu.
constexpr const char* kBenchShownSetting = "BenchWindowShown";
}  // namespace

void ProgramWindows::ShowBench() {
    if (!bench_) return;
    // A window just built has listed the bench already.
    const bool built = benchForm_ != nullptr;
    TBenchForm& bench = *BenchForm();
    if (built) bench.Refresh();
    if (!bench.isVisible()) bench.PlaceBeside(*mainForm_);
    bench.show();
    bench.raise();
}

ProgramWindows::~ProgramWindows() {
    gangForm_.reset();
    benchForm_.reset();
    portDialog_.reset();
    aboutBox_.reset();
    mainForm_.reset();
}

void ProgramWindows::Show() {
    // The window's size is fixed by its layout. Settled before the window is
    // shown: with Qt 6 a layout first settled while showing resizes the
    // window, and the resize loses the minimised state it was shown with.
    mainForm_->layout()->activate();
    const bool benchFirst = bench_ && !core_.StartMinimized && ReadUserSetting(kBenchShownSetting, 0) == 0;
    // With no place of its own yet, the window manager would put the main
    // window where the Bench window then covers it: the two go side by side
    // in the middle of the screen instead.
    if (benchFirst && !core_.Placement.placeWindow)
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            const int frame = 16;  // both windows' borders, about
            const int total = mainForm_->width() + 8 + BenchForm()->width() + frame;
            const int left = area.left() + std::max(0, (area.width() - total) / 2);
            const int top = area.top() + std::max(0, (area.height() - mainForm_->height() - 40) / 2);
            mainForm_->move(left, top);
        }
    if (core_.StartMinimized)
        mainForm_->showMinimized();
    else
        mainForm_->show();
    if (benchFirst) {
        ShowBench();
        // Kept with the other settings when the program ends: nothing is
        // written while it runs.
        core_.KeepAtExit({kBenchShownSetting, 1});
    }
    // Every window exists now; the first tick comes from the message loop.
    mainForm_->StartCycle();
}

std::vector<std::string> ProgramArguments(int argc, const char* const* argv) {
    std::vector<std::string> args;
#if defined(_WIN32)
    (void)argc;
    (void)argv;
    int count = 0;
    if (wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) args.push_back(QString::fromWCharArray(words[i]).toStdString());
        LocalFree(words);
    }
#else
    for (int i = 1; i < argc; ++i)
        if (argv[i]) args.emplace_back(argv[i]);
#endif
    return args;
}

int RunDuplicon(QApplication& app, const std::vector<std::string>& args,
                const std::function<void(ProgramWindows&)>& shown) {
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
    QApplication::setWindowIcon(ProgramIcon());

    GenGlob glob;
    const std::string folder = ProgramDirectory();
    const DriverLoad load = LoadDriver(folder, glob.Driver);
    if (!load.ok) {
        QMessageBox box(QMessageBox::Critical, QString::fromLatin1(ApplicationTitle),
                        QString::fromStdString(load.error), QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return 2;
    }

    StartOptions options;
    options.args = args;
    options.simulated = load.simulated;
    options.bench = BenchOfDriver(load);
    options.programFolder = folder;

    QtOperator op;
    ProgramWindows windows(glob, op, options);
    op.SetMainWindow(&windows.MainForm());
    op.SetBeforeModal([&windows] { windows.MainForm().Render(); });
    op.SetPortDialog([&windows] { return &windows.PortDialog(); });
    if (windows.Ended()) return op.QuitStatus().value_or(windows.Core().ExitStatus());

    windows.Show();
    if (shown) shown(windows);
    return app.exec();
}
