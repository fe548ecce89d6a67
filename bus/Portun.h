// The port dialog without its widgets: which port types the driver offers,
// the candidate port the operator picks, and the small state machine that
// opens, tests and commits a port before any device work is done.
//
// The window layer renders the public fields and forwards its events to the
// handlers; it never decides anything itself.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Operator.h"
#include "bus/GenGlob.h"

// Word n (0..3) of a driver's port description; words are separated by the
// blank alone. n = 255 gives everything from the first character of word 4
// to the end, blanks included. Empty when the word does not exist or for any
// other n.
std::string getToken(const std::string& text, int n);

class PortForm {
public:
    PortForm(GenGlob& g, Operator& op);

    // Stops (false) and restarts (true) the main window's timer around the
    // failure box. May be empty.
    std::function<void(bool)> SetMainTimer;

    // Dialog contents.
    std::vector<std::string> Tabs;  // " " + adapter word + " " per port type
    int TabIndex = -1;              // selected tab, -1 none
    std::string PortTypeLabel, AdapterLabel, VersionLabel, DateLabel;
    std::string MessureLabel;  // the rest of the description, measured by the view
    std::string MiscMemo;      // the rest as shown; the view picks its scroll bar
    int16_t PortNumSpin = 0;   // 0..15
    bool Visible = false;      // the dialog is shown

    int16_t RetryCount = 0;                  // failed session opens in this verification
    int16_t RetryLimit = 10;                 // failed opens tolerated
    std::string ErrorText;                   // pending failure message
    bool PortUnverified = true;              // no port verified yet in this run
    std::array<int16_t, 16> TabPortTypes{};  // port type of each tab; 0 past the last
    bool TabLock = false;                    // the code itself is selecting a tab
    bool Cancelled = false;                  // left with Cancel while a verified port exists
    std::string PortText;                    // status bar description of the port
    int16_t SelPortNum = 0;                  // candidate port
    int16_t SelPortType = 0;

    // One tab per port type the driver describes; the candidate port comes
    // from g.PortNum/g.PortType (port 1 of type 1 when either is -1).
    // False when the driver describes no port type at all: the error box has
    // been shown and the application told to quit with status 1.
    bool FormCreate();

    // Shows the tab and description of `portType` and `portNum` in the spin.
    // False when the type has no tab (the candidate then falls back to port 1
    // of the first tab's type if the search ran into the unused entries).
    bool SelectPort(int16_t portNum, int16_t portType);

    // One step of the port state machine kept in g.PortState (1 show,
    // 2 dialog closed, 3 open, 4 verify, 10 report). True in the step in
    // which the main window may stop selecting: a port was verified and
    // committed to g.PortNum/g.PortType, or the operator cancelled while a
    // verified port exists (which then stays in use). Does nothing once the
    // application was told to quit.
    bool PortStep();

    // The operator picked a tab: its port type with port number 1.
    void DeviceTabChange(int newIndex);
    // The spin's arrows; clamps to 0..15.
    void SetPortNumSpin(int value);
    // Takes the spin and the selected tab's port type as the candidate. With
    // no tab selected the first tab's type is taken, so OK always yields a
    // port type the driver knows.
    void OkButtonClick();
    // Without a verified port in this run the application quits (status
    // LeaveStatus); otherwise the dialog closes and the port in use stays.
    void CancelButtonClick();
    // The exit status of a quit the operator chose in the dialog or the
    // failure box: 0, the operator chose to leave and nothing failed; an
    // unattended run sets 1, since it then ends without its copy.
    int LeaveStatus = 0;

    // Ends the session that verification keeps open from one step to the
    // next, for a verification abandoned between its steps (the port menu
    // again, the program's end); nothing when none is open.
    void EndOpenSession();

    // The application was told to end.
    bool QuitRequested() const { return quitRequested_; }
    // Exit status the quit asked for.
    int QuitStatus() const { return quitStatus_; }

    // The two failure messages for the current PortText.
    std::string AccessMessage() const;
    std::string VerifyMessage() const;

private:
    int TabCount() const { return static_cast<int>(Tabs.size()); }
    std::string BuildPortText(int16_t portNum) const;
    bool VerifyPort();
    bool ReportStep();
    void Quit(int status);

    GenGlob& g_;
    Operator& op_;
    bool quitRequested_ = false;
    int quitStatus_ = 0;
    bool verifySessionOpen_ = false;  // opened in state 3, not yet ended
};
