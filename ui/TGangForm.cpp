/*
 * Runs one worker process per ticked port and shows their progress in a table, a total and a log.
 * Start hands the image over through a temporary folder, builds a fresh GangBoard and launches the
 * workers; their output lines go through Heard to the board, whose answers are written back to the
 * worker. Finished devices reach Take, which records and counts them. Heard, WorkerEnded and Stop
 * lead to Settle, the one place that sends a stop to all workers and closes the run. The board's
 * rows and workers_ share one index, so Start replaces both together.
 */
#include "ui/TGangForm.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <set>
#include <sstream>

#include "app/PkGenCore.h"
#include "base/Operator.h"
#include "store/regun.h"

namespace {

constexpr const char* kTitle = "Gang Writing";

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The order here is the order of the header labels in the constructor. ColumnCount stays last, so
// that it equals the number of columns.
enum Column { ColPort, ColState, ColRom, ColProgress, ColCopies, ColumnCount };

// Reverses the comma join made in Start: "A:1,B:2" gives the set of A:1 and B:2. Empty words are
// dropped, so an empty setting gives an empty set, which RefreshPorts takes as "no choice yet".
std::set<std::string> SplitPorts(const std::string& text) {
    std::set<std::string> ports;
    std::stringstream words(text);
    for (std::string w; std::getline(words, w, ',');)
        if (!w.empty()) ports.insert(w);
    return ports;
}

}  // namespace

TGangForm::TGangForm(PkGenCore& core, Operator& op, std::function<std::vector<GangPortChoice>()> ports,
                     QWidget* parent)
    : QDialog(parent), core_(core), op_(op), ports_(std::move(ports)) {
    setWindowTitle(QString::fromLatin1(kTitle));
    WorkerProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/duplicon-cli");
#if defined(_WIN32)
    WorkerProgram += QStringLiteral(".exe");
#endif

    auto* top = new QHBoxLayout;
    auto* portsBox = new QVBoxLayout;
    portsBox->addWidget(new QLabel(QStringLiteral("Ports whose adapters answer:"), this));
    PortList = new QListWidget(this);
    PortList->setMaximumHeight(110);
    portsBox->addWidget(PortList);
    top->addLayout(portsBox, 1);

    auto* side = new QVBoxLayout;
    RefreshButton = new QPushButton(QStringLiteral("&Look for Adapters"), this);
    RefreshButton->setToolTip(QStringLiteral(
        "Opens each port and closes it again, to see which have an adapter. Nothing is sent to the ports: "
        "no setup, no bus reset."));
    // Other equipment may hang on the ports: none is opened before the
    // operator asks.
    // A line of text, not a port: it cannot be ticked.
    (new QListWidgetItem(QStringLiteral("Look for Adapters opens and closes each port; nothing is sent."),
                         PortList))
        ->setFlags(Qt::ItemIsEnabled);
    side->addWidget(RefreshButton);
    auto* countLabel = new QLabel(QStringLiteral("&Copies in all:"), this);
    CountSpin = new QSpinBox(this);
    CountSpin->setRange(0, 99999);
    // A spin box shows this text in place of its minimum, so 0 reads as "until stopped". The same
    // 0 goes to the board and the workers as the count.
    CountSpin->setSpecialValueText(QStringLiteral("until stopped"));
    CountSpin->setValue(ReadUserSetting("GangCopies", 0));
    countLabel->setBuddy(CountSpin);
    side->addWidget(countLabel);
    side->addWidget(CountSpin);
    side->addStretch(1);
    top->addLayout(side);

    auto* buttons = new QHBoxLayout;
    StartButton = new QPushButton(QStringLiteral("&Start"), this);
    StopButton = new QPushButton(QStringLiteral("S&top"), this);
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(StartButton);
    buttons->addWidget(StopButton);
    buttons->addStretch(1);
    buttons->addWidget(CloseButton);

    PortTable = new QTableWidget(0, ColumnCount, this);
    PortTable->setHorizontalHeaderLabels({QStringLiteral("Port"), QStringLiteral("State"),
                                          QStringLiteral("ROM"), QStringLiteral("Progress"),
                                          QStringLiteral("Copies")});
    PortTable->verticalHeader()->setVisible(false);
    PortTable->verticalHeader()->setDefaultSectionSize(28);
    PortTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PortTable->setSelectionMode(QAbstractItemView::NoSelection);
    PortTable->horizontalHeader()->setSectionResizeMode(ColState, QHeaderView::Stretch);
    PortTable->horizontalHeader()->setSectionResizeMode(ColProgress, QHeaderView::Fixed);
    PortTable->setColumnWidth(ColPort, 60);
    PortTable->setColumnWidth(ColRom, 150);
    PortTable->setColumnWidth(ColProgress, 160);
    PortTable->setColumnWidth(ColCopies, 60);

    TotalLabel = new QLabel(this);
    QFont bold = TotalLabel->font();
    bold.setBold(true);
    TotalLabel->setFont(bold);
    LogView = new QPlainTextEdit(this);
    LogView->setReadOnly(true);
    LogView->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Beyond 5000 lines the oldest are dropped, so a long run does not grow the view without end.
    LogView->setMaximumBlockCount(5000);
    LogFileLabel = new QLabel(this);
    LogFileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    layout->addWidget(PortTable, 2);
    layout->addWidget(TotalLabel);
    layout->addWidget(new QLabel(QStringLiteral("Devices:"), this));
    layout->addWidget(LogView, 2);
    layout->addWidget(LogFileLabel);
    // Room for the header and five rows: 5 * 28 is 140, and 4 more. The 28 is the row height set
    // on the vertical header above; change both together.
    PortTable->setMinimumHeight(PortTable->horizontalHeader()->sizeHint().height() + 5 * 28 + 4);
    resize(680, 600);

    // Single shot: Settle arms it and Render runs once, 100 ms later, however many worker lines
    // came in between.
    renderTimer_ = new QTimer(this);
    renderTimer_->setSingleShot(true);
    renderTimer_->setInterval(100);
    connect(renderTimer_, &QTimer::timeout, this, [this] { Render(); });
    // Ticks once a second, but only during a gang: Start starts it, and Settle stops it when the
    // last worker has ended.
    hangTimer_ = new QTimer(this);
    hangTimer_->setInterval(1000);
    connect(hangTimer_, &QTimer::timeout, this, [this] { LookForHung(); });

    connect(RefreshButton, &QPushButton::clicked, this, [this] { RefreshPorts(); });
    connect(StartButton, &QPushButton::clicked, this, [this] { Start(); });
    connect(StopButton, &QPushButton::clicked, this, [this] { Stop(); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { reject(); });
    // Render touches the table, the labels and the buttons, so it comes after all of them are
    // built. With no board yet it shows an empty table and the hint to tick the ports.
    Render();
}

TGangForm::~TGangForm() {
    // Never leave a worker writing with nobody to read it.
    for (QProcess* w : workers_) {
        // Disconnected before the kill: waitForFinished can deliver the finished signal, and
        // WorkerEnded must not run on a window that is being destroyed. The wait is at most three
        // seconds for a worker.
        w->disconnect(this);
        if (w->state() != QProcess::NotRunning) {
            w->kill();
            w->waitForFinished(3000);
        }
    }
}

void TGangForm::RefreshPorts() {
    if (running_) return;
    // The choice of this session's last gang comes before the stored setting. Start sets
    // lastChosen_, so ticks changed since then without a start are lost when the list is made
    // afresh.
    std::set<std::string> chosen =
        SplitPorts(lastChosen_.empty() ? ReadUserText("GangPorts", "") : lastChosen_);
    PortList->clear();
    for (const GangPortChoice& choice : ports_()) {
        auto* item = new QListWidgetItem(Q(choice.port + "   " + choice.adapter), PortList);
        item->setData(Qt::UserRole, Q(choice.port));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // A first gang offers every port that answers.
        item->setCheckState(chosen.empty() || chosen.count(choice.port) ? Qt::Checked : Qt::Unchecked);
    }
    if (PortList->count() == 0)
        (new QListWidgetItem(QStringLiteral("No adapter answers: connect one, then Look for Adapters."),
                             PortList))
            ->setFlags(Qt::ItemIsEnabled);
    RenderButtons();
}

// Returned in list order, which becomes the order of the board's rows and of workers_. The lines
// of plain text in the list have no check state, which reads as unchecked, so they are never taken
// for ports.
std::vector<std::string> TGangForm::ChosenPorts() const {
    std::vector<std::string> ports;
    for (int i = 0; i < PortList->count(); ++i) {
        const QListWidgetItem* item = PortList->item(i);
        if (item->checkState() == Qt::Checked)
            ports.push_back(item->data(Qt::UserRole).toString().toStdString());
    }
    return ports;
}

void TGangForm::Start() {
    if (running_) return;
    // The checks that can turn a gang down come first, before any setting, port or earlier board
    // is touched. A refusal therefore leaves the last gang's table as it was.
    if (const auto refusal = core_.GangRefusal()) {
        op_.MessageBeep(BeepKind::Exclamation);
        op_.PlainMessage(*refusal);
        return;
    }
    const std::vector<std::string> ports = ChosenPorts();
    if (ports.empty()) {
        op_.MessageBeep(BeepKind::Exclamation);
        op_.PlainMessage("Tick the ports to copy on: at least one whose adapter answers.");
        return;
    }
    const int count = CountSpin->value();
    std::string joined;
    // The comma goes before each port but the first: A:1 and B:2 become "A:1,B:2", the form
    // SplitPorts reads back.
    for (const std::string& p : ports) joined += (joined.empty() ? "" : ",") + p;
    lastChosen_ = joined;
    core_.KeepAtExit(UserSetting::Text("GangPorts", joined));
    core_.KeepAtExit(UserSetting("GangCopies", count));

    folder_ = std::make_unique<QTemporaryDir>();
    std::string error;
    // An invalid temporary folder leaves the path empty, and the test below then skips the
    // writing. In that case error is empty too, and the message takes the folder's own error text
    // instead.
    const std::string image =
        folder_->isValid() ? folder_->filePath(QStringLiteral("image.pkf")).toStdString() : "";
    if (image.empty() || !core_.WriteGangImage(image, error)) {
        op_.ErrorBox("The image could not be handed to the workers: " +
                         (error.empty() ? folder_->errorString().toStdString() : error),
                     kTitle);
        folder_.reset();
        return;
    }

    // The workers of the last gang are kept until now, as is its board, so that the table and
    // total stay readable after the end. The new board and workers_ must be filled from the same
    // ports in the same order.
    for (QProcess* w : workers_) w->deleteLater();
    workers_.clear();
    board_ = std::make_unique<GangBoard>(ports, count, core_.RecordContext());
    // A worker on the window's own port holds that port itself: the window
    // lets it go for the gang, and takes it again when the gang ends.
    portLent_ = core_.LetPortGo(ports);
    // The board asks the core about a ROM through this callback. It captures this window, which
    // owns the board, so the board cannot outlive it.
    board_->Guard = [this](const std::string& rom) { return core_.GangGuard(rom); };
    running_ = true;
    stopping_ = false;
    copyTally_ = {};
    Log(QStringLiteral("Started on ports %1, %2.")
            .arg(Q(joined).replace(QLatin1Char(','), QStringLiteral(", ")))
            .arg(count == 0 ? QStringLiteral("until stopped")
                            : QStringLiteral("%1 copies in all").arg(count)));
    const std::vector<std::string> options = core_.GangWorkerOptions();
    for (size_t i = 0; i < ports.size(); ++i) {
        auto* w = new QProcess(this);
        // Stored before any signal is connected or the process started, since Heard and
        // WorkerEnded look the worker up by index. The index is captured by value and stays valid
        // because workers_ is not reordered during a run.
        workers_.push_back(w);
        QStringList args;
        for (const std::string& a : GangBoard::WorkerArgs(image, count, options, ports[i])) args << Q(a);
        connect(w, &QProcess::readyReadStandardOutput, this, [this, i] { Heard(i); });
        connect(w, &QProcess::readyReadStandardError, this, [this, i] { Heard(i); });
        connect(w, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
                [this, i](int code, QProcess::ExitStatus status) {
                    WorkerEnded(i, code, status == QProcess::CrashExit);
                });
        // A process that fails to start never emits finished, so WorkerEnded would not run for it.
        // NotStarted tells the board instead; without that the gang could wait for this port for
        // ever. Other errors are passed over here.
        connect(w, &QProcess::errorOccurred, this, [this, i, w](QProcess::ProcessError e) {
            if (e != QProcess::FailedToStart) return;
            Log(QStringLiteral("port %1: the worker could not start: %2")
                    .arg(Q(board_->Rows()[i].port), w->errorString()));
            board_->NotStarted(i);
            Settle();
        });
        w->start(WorkerProgram, args);
    }
    hangTimer_->start();
    Render();
}

void TGangForm::Stop() {
    if (!running_ || !board_) return;
    board_->Stop();
    Settle();
}

// The Close button is disabled during a gang, so the question is reached by Escape or the window's
// own close control. A yes does not close at once: the flag is set before Stop, because Stop calls
// Settle, which is where the flag is honoured.
void TGangForm::reject() {
    if (running_) {
        const int busy = static_cast<int>(workers_.size());
        if (op_.QuestionBox("Copies are being made on " + std::to_string(busy) + " port" +
                                (busy == 1 ? "" : "s") +
                                ". Stop them after the devices in hand, and close this window then?",
                            kTitle)) {
            closeWhenEnded_ = true;
            Stop();
        }
        return;
    }
    QDialog::reject();
}

// Serves both output signals and empties both channels. Only whole lines are taken; the start of
// an unfinished one stays in the process's buffer until the rest arrives, or until WorkerEnded
// reads it.
void TGangForm::Heard(size_t port) {
    if (!board_ || port >= workers_.size()) return;
    QProcess* w = workers_[port];
    const QString name = Q(board_->Rows()[port].port);
    while (w->canReadLine()) {
        const std::string line = QString::fromUtf8(w->readLine()).trimmed().toStdString();
        const GangHeard heard = board_->Heard(port, line);
        std::optional<std::string> answer = heard.answer;
        // The row is begun in the record before the answer is written, because the worker may act
        // on the answer at once. On failure "stop" replaces the board's answer, and the Settle at
        // the end of this method passes the stop on to the other workers.
        if (heard.granted && !core_.BeginGangRow(board_->Rows()[port].port, *heard.granted)) {
            // No page goes to a device the record cannot hold, and no
            // further device is started.
            answer = "stop";
            board_->Stop();
        }
        if (answer) w->write(QByteArray::fromStdString(*answer + "\n"));
        if (heard.record) Take(*heard.record);
        if (!heard.said.empty()) Log(QStringLiteral("port %1: %2").arg(name, Q(heard.said)));
    }
    w->setReadChannel(QProcess::StandardError);
    while (w->canReadLine()) {
        const QString line = QString::fromUtf8(w->readLine()).trimmed();
        if (!line.isEmpty()) Log(QStringLiteral("port %1: %2").arg(name, line));
    }
    // The loop at the top reads whichever channel is current, so standard output must be selected
    // again before the next call.
    w->setReadChannel(QProcess::StandardOutput);
    Settle();
}

void TGangForm::WorkerEnded(size_t port, int exitCode, bool crashed) {
    if (!board_ || port >= workers_.size()) return;
    QProcess* w = workers_[port];
    // What the worker still had to say is taken in before the board is told of its end, so that a
    // device reported in the last lines counts as done and not as cut off.
    Heard(port);
    // A last line without its end.
    for (const auto channel : {QProcess::StandardOutput, QProcess::StandardError}) {
        w->setReadChannel(channel);
        const std::string rest = QString::fromUtf8(w->readAll()).trimmed().toStdString();
        if (rest.empty()) continue;
        if (channel == QProcess::StandardOutput) {
            // Only the record matters now: an answer from the board would have no process left to
            // read it.
            if (auto record = board_->Heard(port, rest).record) Take(*record);
        } else {
            Log(QStringLiteral("port %1: %2").arg(Q(board_->Rows()[port].port), Q(rest)));
        }
    }
    w->setReadChannel(QProcess::StandardOutput);
    // The exit code means nothing after a crash, so -1 stands in its place. A normal end with code
    // 3 gives the text "exit status 3".
    const GangWorkerEnd end{crashed ? "crashed" : "exit status " + std::to_string(exitCode), crashed,
                            crashed ? -1 : exitCode};
    // The board may hand back a record of its own for the ended worker. It is taken before Settle,
    // so the closing total includes it.
    if (auto orphan = board_->Ended(port, end)) Take(*orphan);
    const GangRow& row = board_->Rows()[port];
    if (!row.broken.empty())
        Log(QStringLiteral("port %1: the worker %2; the other ports go on").arg(Q(row.port), Q(row.broken)));
    Settle();
}

// Safe to call after any event. The stop is sent first, then the end is looked for. Clearing
// running_ at once makes the closing part run a single time per gang, and lets whoever hears
// Finished see the window as idle.
void TGangForm::Settle() {
    if (!board_) return;
    if (board_->TakeStop()) {
        stopping_ = true;
        SendAll("stop");
    }
    if (running_ && board_->AllEnded()) {
        running_ = false;
        hangTimer_->stop();
        // Removes the folder with the image, and below the port is taken back. Both wait until all
        // workers have ended, since a worker is given the image by its path and may hold that
        // port.
        folder_.reset();
        if (portLent_) {
            portLent_ = false;
            core_.RetakePort();
        }
        Log(QStringLiteral("Ended: %1.").arg(TotalText()));
        Render();
        Q_EMIT Finished();
        if (closeWhenEnded_) {
            closeWhenEnded_ = false;
            QDialog::reject();
        }
        return;
    }
    // A timer already running is left alone, not restarted, so steady output cannot put the redraw
    // off. Events at 0, 40 and 90 ms give one redraw, at about 100 ms.
    if (!renderTimer_->isActive()) renderTimer_->start();
}

void TGangForm::SendAll(const char* word) {
    for (size_t i = 0; i < workers_.size(); ++i)
        if (!board_->Rows()[i].ended && workers_[i]->state() == QProcess::Running)
            workers_[i]->write(QByteArray(word) + '\n');
}

void TGangForm::LookForHung() {
    if (!board_) return;
    // Nothing is settled here: the kill comes back as the finished signal, and WorkerEnded then
    // does the recording and the logging.
    for (size_t port : board_->Hung(GangBoard::Clock::now())) workers_[port]->kill();
}

// Recorded before it is shown, since the line logged at the end is the newest entry of the device
// log. The reason "source" is tested before the result, so the master never raises the refused or
// the failed count.
void TGangForm::Take(const GangRecord& record) {
    core_.RecordGangDevice(record.run, record.record);
    if (record.good)
        ++copyTally_.copied;
    else if (record.record.reason == "source")
        ;  // the master, passed over on its bus
    else if (record.record.result == Result::Refused)
        ++copyTally_.refused;
    else
        ++copyTally_.failed;
    const auto& entries = core_.Devices.Entries();
    if (!entries.empty())
        Log(QStringLiteral("port %1  %2").arg(Q(record.run.port), Q(DeviceLog::Line(entries.back()))));
}

void TGangForm::Log(const QString& line) {
    LogView->appendPlainText(line);
}

// The copies come from the board, the refusals and failures from the tally kept by Take. With a
// count of 10, 4 copies and 1 refusal it reads "4 of 10 copies made, 1 refused, 0 failed"; with a
// count of 0 the "of 10" is left out.
QString TGangForm::TotalText() const {
    if (!board_) return QString();
    const int copies = board_->Copies();
    const QString made = board_->Count() > 0
                             ? QStringLiteral("%1 of %2 copies made").arg(copies).arg(board_->Count())
                         : copies == 1 ? QStringLiteral("1 copy made")
                                       : QStringLiteral("%1 copies made").arg(copies);
    return QStringLiteral("%1, %2 refused, %3 failed")
        .arg(made)
        .arg(copyTally_.refused)
        .arg(copyTally_.failed);
}

void TGangForm::Render() {
    const std::vector<GangRow> none;
    const std::vector<GangRow>& rows = board_ ? board_->Rows() : none;
    // Cells and bars are made only when the number of rows changes; otherwise they are reused and
    // just given new values. The loop below relies on each row having its items and its bar.
    if (PortTable->rowCount() != static_cast<int>(rows.size())) {
        PortTable->setRowCount(static_cast<int>(rows.size()));
        for (int r = 0; r < PortTable->rowCount(); ++r) {
            for (int c = 0; c < ColumnCount; ++c)
                if (c != ColProgress) PortTable->setItem(r, c, new QTableWidgetItem);
            auto* bar = new QProgressBar(PortTable);
            // No text on the bar: drawn over it, a percentage near the middle
            // straddles the filled part's edge, half in one colour, half in
            // the other. The State column says how far the port has come.
            bar->setTextVisible(false);
            PortTable->setCellWidget(r, ColProgress, bar);
        }
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        const GangRow& row = rows[r];
        const int i = static_cast<int>(r);
        PortTable->item(i, ColPort)->setText(Q(row.port));
        PortTable->item(i, ColState)->setText(Q(GangBoard::StateText(row)));
        PortTable->item(i, ColRom)->setText(Q(row.rom));
        PortTable->item(i, ColCopies)->setText(QString::number(row.copies));
        auto* bar = static_cast<QProgressBar*>(PortTable->cellWidget(i, ColProgress));
        const bool working = row.state == "writing" || row.state == "verifying" || row.state == "blank-check";
        const auto result = ResultFromWord(row.state);
        const bool complete = result && IsCopy(*result);
        // A range of 0 to 0 would turn the bar into a busy indicator, so an unknown total gives 0
        // to 1. With 36 of 144 done the bar is a quarter full; a finished copy shows 1 of 1, and
        // other states show it empty. The value is capped because a bar ignores one above its
        // maximum.
        bar->setRange(0, working && row.total > 0 ? row.total : 1);
        bar->setValue(working ? std::min(row.done, row.total) : complete ? 1 : 0);
    }
    TotalLabel->setText(board_ ? TotalText() : QStringLiteral("Tick the ports, then Start."));
    const std::string& file = core_.Devices.File();
    LogFileLabel->setText(
        file.empty() ? QStringLiteral("Copy log file: none (Options > Copy Log File...)")
        : core_.Devices.Stopped()
            ? QStringLiteral("Copy log file: %1 (LOG STOPPED: cannot write it)").arg(Q(file))
            : QStringLiteral("Copy log file: %1").arg(Q(file)));
    // Both values go into one arg call, so a "%1" or "%2" inside the image name is kept as text
    // and not replaced.
    setWindowTitle(QStringLiteral("%1 - %2").arg(QString::fromLatin1(kTitle), Q(core_.ImageName)));
    RenderButtons();
}

// What a gang is built from is locked while it runs. stopping_ stays set after the end until the
// next Start, which is why the Stop button's text tests running_ as well.
void TGangForm::RenderButtons() {
    StartButton->setEnabled(!running_);
    StopButton->setEnabled(running_ && !stopping_);
    StopButton->setText(running_ && stopping_ ? QStringLiteral("Stopping...") : QStringLiteral("S&top"));
    CloseButton->setEnabled(!running_);
    PortList->setEnabled(!running_);
    RefreshButton->setEnabled(!running_);
    CountSpin->setEnabled(!running_);
}
