// The program's start: the core and its three windows, created in the
// order the program has always created them, and the run around them.
#pragma once

#include <QApplication>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/PkGenCore.h"
#include "ui/BenchClient.h"

class TAboutBox;
class TBenchForm;
class TGangForm;
class QLabel;
class TPkGenForm;
class TPortForm;

struct StartOptions {
    std::vector<std::string> args;  // the command line after the program name
    bool simulated = false;         // the driver is the stand-in with its simulated bus
    std::string programFolder;      // where the file dialogs open
    // The stand-in's bench functions; the Bench window exists only with them.
    std::optional<BenchTable> bench;
};

// The core with the main window, the About box and the port dialog. The
// main window runs the core's start-up and the port form asks the driver for
// its port types; either may end the program, which Ended() then says. The
// About box, the port dialog and the Bench window are built when first
// wanted: most runs never open them, and building them with the main window
// made the start an eighth longer.
// Destroying the windows stores the settings.
class ProgramWindows {
public:
    ProgramWindows(GenGlob& glob, Operator& op, const StartOptions& options);
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    PkGenCore& Core() { return core_; }
    TPkGenForm& MainForm() { return *mainForm_; }
    // Built on first use, with the driver's version texts of the start.
    TAboutBox& AboutBox();
    // Built on first use, showing the port form's state.
    TPortForm& PortDialog();
    // The Bench window, built on first use; nullptr on a real driver.
    TBenchForm* BenchForm();
    // Shows the Bench window beside the main window and brings it forward.
    void ShowBench();
    // The bench's errors in the main window's status bar: the first, and how
    // many more the Bench window lists. Looked at again every few seconds.
    void ShowBenchErrors();
    QLabel* BenchErrorPanel() const { return benchErrorPanel_; }
    // Options > Join Job...: one of the record's open jobs, chosen by name,
    // or the one joined left.
    void JoinJob();
    // The record, or null once the operator is told there is none.
    ProductionRecord* RecordAtHand();
    // "record server away" in the status bar while the line's record cannot
    // be reached. Looked at again every few seconds.
    void ShowRecordAway();
    QLabel* RecordAwayPanel() const { return recordAwayPanel_; }
    // Options > Gang Writing...: built on first use, listing the ports whose
    // adapters answer. Opens only while the main window's cycle stands
    // still (an image in hand, no read or write running), and stays modal.
    TGangForm& GangForm();
    void ShowGang();

    bool Ended() const { return core_.Terminated(); }

    // Shows the main window, minimised for an unattended run. On the first
    // start on the simulated bus the Bench window opens beside it.
    void Show();

private:
    // The port in use, held from before its verification until the program
    // ends (let go while a gang of ours works on it).
    PortLock portLock_;
    PkGenCore core_;
    GenGlob& glob_;
    Operator& op_;
    std::optional<BenchTable> bench_;
    std::string programName_;
    std::vector<std::string> versionRows_;  // the About box's, as the driver gave them at the start
    std::unique_ptr<TPkGenForm> mainForm_;
    std::unique_ptr<TAboutBox> aboutBox_;
    std::unique_ptr<TPortForm> portDialog_;
    std::unique_ptr<TBenchForm> benchForm_;
    std::unique_ptr<TGangForm> gangForm_;
    // A red panel on the right of the status bar, which owns it.
    QLabel* StatusPanel();
    QLabel* benchErrorPanel_ = nullptr;          // owned by the status bar
    QLabel* recordAwayPanel_ = nullptr;          // owned by the status bar
    std::optional<int32_t> benchErrorsChanges_;  // the stand-in's Changes() at the last look at the errors
};

// The command line after the program name, exactly as it was given. Must be
// taken before the QApplication is made: Qt removes the options it knows
// (-reverse, -style ...) from argv, and a file of that name would never
// reach the program. On Windows the words come from the wide command line,
// so file names outside the system code page survive; elsewhere from argv.
std::vector<std::string> ProgramArguments(int argc, const char* const* argv);

// The whole program on `app`: loads the driver, creates the windows with
// `args` as the command line, runs the event loop and returns the exit
// status (2 when no usable driver was found). `shown`, when given, is called
// once the windows show, before the event loop runs (the start-up benchmark
// ends the program at its first tick from there).
int RunDuplicon(QApplication& app, const std::vector<std::string>& args,
                const std::function<void(ProgramWindows&)>& shown = {});
