// Gang Writing: the image in hand copied on several ports at once, one
// duplicon-cli worker process per port (see app/GangBoard.h). The window
// starts and stops the workers and shows the board: a row per port, the
// total and the devices done. The main window's own cycle stands still
// while the gang runs: the gang starts only from a standing cycle, and this
// window is modal.
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/GangBoard.h"

class Operator;
class PkGenCore;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProcess;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTemporaryDir;
class QTimer;

// A port whose adapter answered, as the list offers it.
struct GangPortChoice {
    std::string port;     // TYPE:NUM
    std::string adapter;  // the adapter's word from the port types
};

class TGangForm : public QDialog {
    Q_OBJECT
public:
    // `ports` asks the driver which ports have an adapter that answers; it
    // is called only while no worker runs.
    TGangForm(PkGenCore& core, Operator& op, std::function<std::vector<GangPortChoice>()> ports,
              QWidget* parent = nullptr);
    ~TGangForm() override;

    // The program the workers run; by default duplicon-cli beside this one.
    QString WorkerProgram;

    // Lists the ports afresh, ticking those chosen last time.
    void RefreshPorts();
    // The ports ticked, as TYPE:NUM.
    std::vector<std::string> ChosenPorts() const;
    void Start();
    // No further device is started; the devices in hand are finished.
    void Stop();
    bool Running() const { return running_; }
    const GangBoard* Board() const { return board_.get(); }

    QListWidget* PortList = nullptr;  // checkable: the ports to copy on
    QPushButton* RefreshButton = nullptr;
    QSpinBox* CountSpin = nullptr;  // copies in all; 0 until stopped
    QPushButton* StartButton = nullptr;
    QPushButton* StopButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QTableWidget* PortTable = nullptr;  // port, state, ROM, progress, copies
    QLabel* TotalLabel = nullptr;
    QPlainTextEdit* LogView = nullptr;  // each device as it is done, and what the workers said
    QLabel* LogFileLabel = nullptr;

Q_SIGNALS:
    // Every worker has ended.
    void Finished();

public Q_SLOTS:
    // Closing while workers run asks whether to stop them; the window
    // closes once they have ended.
    void reject() override;

private:
    void Heard(size_t port);
    void WorkerEnded(size_t port, int exitCode, bool crashed);
    void Take(const GangRecord& record);
    void Log(const QString& line);
    // After every event of a worker: the stop owed to every worker, the end
    // of the run, a redraw soon.
    void Settle();
    QString TotalText() const;
    void Render();
    void RenderButtons();
    void SendAll(const char* word);
    void LookForHung();

    PkGenCore& core_;
    Operator& op_;
    std::function<std::vector<GangPortChoice>()> ports_;
    std::unique_ptr<GangBoard> board_;
    std::vector<QProcess*> workers_;
    std::vector<QByteArray> partial_;  // each worker's unfinished line
    std::unique_ptr<QTemporaryDir> folder_;
    QTimer* renderTimer_ = nullptr;
    QTimer* hangTimer_ = nullptr;
    bool running_ = false;
    bool closeWhenEnded_ = false;
    bool stopping_ = false;
    std::string lastChosen_;  // the ports of this session's last gang
    bool portLent_ = false;   // the window's port, let go to the gang running
    struct Tally {
        int copied = 0, refused = 0, failed = 0;
    } copyTally_;
};
