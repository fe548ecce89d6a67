// Portun: the port dialog's state machine and its choice of port (see Portun.h).
#include "bus/Portun.h"

#include <algorithm>
#include <cctype>

namespace {

// The driver answers with a zero-terminated text in a fixed buffer; the last
// byte is forced to zero so a driver that fills the buffer cannot make us
// read past it.
int16_t TypeVersion(GenGlob& g, int16_t portType, std::string& text) {
    char buffer[OVFS_TEXT_SIZE] = {};
    const int16_t r = g.Driver.OvGetTypeVersion(portType, buffer);
    buffer[OVFS_TEXT_SIZE - 1] = '\0';
    text = buffer;
    return r;
}

std::string Upper(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The driver's message boxes break lines with LF CR, in that order; the
// texts are kept byte for byte as operators have always seen them.
constexpr const char* kBreak = "\n\r";

}  // namespace

std::string getToken(const std::string& text, int n) {
    if (!((n >= 0 && n <= 3) || n == 255)) return {};
    int word = -1;
    bool inWord = false;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') {
            inWord = false;
            continue;
        }
        if (!inWord) {
            inWord = true;
            ++word;
            if (n == 255 && word == 4) return text.substr(i);
        }
        if (word == n) out += text[i];
    }
    return n == 255 ? std::string() : out;
}

PortForm::PortForm(GenGlob& g, Operator& op) : g_(g), op_(op) {}

bool PortForm::FormCreate() {
    Tabs.clear();
    TabPortTypes.fill(0);
    std::string text;
    for (int16_t t = 0; t <= 15; ++t) {
        if (TypeVersion(g_, t, text) > 0) {
            TabPortTypes[Tabs.size()] = t;
            Tabs.push_back(" " + getToken(text, 1) + " ");
        }
    }
    if (Tabs.empty()) {
        op_.MessageBeep(BeepKind::Default);
        op_.ErrorBox("Error, no Pucklet-Ovrik drivers found!", g_.MsgTitle);
        Quit(1);
        return false;
    }
    if (g_.PortNum == -1 || g_.PortType == -1 || g_.PortState == 1) {
        // Nothing stored (a first start asks at once): the dialog opens on
        // port 1 of type 1, or of the first tab where the driver has no
        // type 1, so a port type is shown with its description. The driver
        // does not say which ports have an adapter, so port 1 it is.
        const auto shown = TabPortTypes.begin() + TabCount();
        SelPortNum = 1;
        SelPortType = std::find(TabPortTypes.begin(), shown, int16_t{1}) != shown ? 1 : TabPortTypes[0];
    } else {
        SelPortNum = g_.PortNum;
        SelPortType = g_.PortType;
    }
    TabLock = false;
    Cancelled = false;
    PortText.clear();
    PortUnverified = true;
    TabIndex = -1;
    return true;
}

bool PortForm::SelectPort(int16_t portNum, int16_t portType) {
    std::string text;
    for (int i = 0; i < static_cast<int>(TabPortTypes.size()); ++i) {
        if (TabPortTypes[static_cast<size_t>(i)] != portType) continue;
        if (i != TabIndex) TabLock = true;
        // Entries past the last tab hold 0, so port type 0 without a tab of
        // its own lands here: fall back to the first tab rather than show a
        // tab that does not exist.
        if (i >= TabCount()) {
            SelPortNum = 1;
            SelPortType = TabPortTypes[0];
            TabLock = false;
            return false;
        }
        TabIndex = i;
        TabLock = false;
        if (TypeVersion(g_, portType, text) <= 0) continue;

        const std::string upper = Upper(text);
        if (upper.find("COM") != std::string::npos)
            PortTypeLabel = "COM";
        else if (upper.find("LPT") != std::string::npos)
            PortTypeLabel = "LPT";
        else
            PortTypeLabel = getToken(text, 0);
        AdapterLabel = getToken(text, 1);
        VersionLabel = getToken(text, 2);
        DateLabel = getToken(text, 3);
        MessureLabel = getToken(text, 255);
        MiscMemo = MessureLabel;
        SetPortNumSpin(portNum);
        return true;
    }
    return false;
}

void PortForm::DeviceTabChange(int newIndex) {
    if (TabLock) return;
    if (newIndex < 0 || newIndex >= TabCount()) return;
    TabIndex = newIndex;
    SelectPort(1, TabPortTypes[static_cast<size_t>(newIndex)]);
}

void PortForm::SetPortNumSpin(int value) {
    PortNumSpin = static_cast<int16_t>(std::clamp(value, 0, 15));
}

void PortForm::OkButtonClick() {
    SelPortNum = PortNumSpin;
    const int tab = (TabIndex >= 0 && TabIndex < TabCount()) ? TabIndex : 0;
    SelPortType = TabPortTypes[static_cast<size_t>(tab)];
    Visible = false;
}

void PortForm::CancelButtonClick() {
    if (g_.PortNum == -1 || g_.PortType == -1 || PortUnverified)
        Quit(LeaveStatus);
    else
        Cancelled = true;
    Visible = false;
}

void PortForm::Quit(int status) {
    if (!quitRequested_) quitStatus_ = status;
    quitRequested_ = true;
    op_.Quit(status);
}

std::string PortForm::BuildPortText(int16_t portNum) const {
    return " " + AdapterLabel + " <" + PortTypeLabel + std::to_string(portNum) + ">";
}

std::string PortForm::AccessMessage() const {
    return std::string("Could not get access to the selected Port:     ") + PortText + kBreak + kBreak +
           "Another Ovrik application has control over this port" + kBreak + "or the port type is invalid." +
           kBreak + kBreak + "RETRY to select another?";
}

std::string PortForm::VerifyMessage() const {
    return std::string("Could not verify the Strandnet Port:     ") + PortText + kBreak + kBreak +
           "Is this a valid port and is the correct" + kBreak + "hardware (adapter) connected?" + kBreak +
           kBreak + "RETRY to select another?";
}

bool PortForm::PortStep() {
    // Once the application is told to end, no more bus work is started.
    if (quitRequested_) return false;
    switch (g_.PortState) {
        case 1:
            SelectPort(SelPortNum, SelPortType);
            if (!Visible) op_.ShowPortDialog(*this);
            g_.PortState = 2;
            return false;
        case 2:
            if (Cancelled) {
                Cancelled = false;
                // The port in use stays: the status bar must name it, not a
                // candidate that failed before the operator gave up.
                SelectPort(g_.PortNum, g_.PortType);
                PortText = BuildPortText(g_.PortNum);
                return true;
            }
            if (!Visible) {
                RetryCount = 0;
                RetryLimit = 10;
                g_.PortState = 3;
            }
            return false;
        case 3:
            if (!SelectPort(SelPortNum, SelPortType)) {
                SelPortNum = 1;
                SelPortType = TabPortTypes[0];
                g_.PortState = 1;
                return false;
            }
            PortText = BuildPortText(SelPortNum);
            g_.SessionHandle = g_.Driver.OvExtendedStartSession(SelPortNum, SelPortType, nullptr);
            if (g_.SessionHandle > 0) {
                RetryCount = 0;
                verifySessionOpen_ = true;
                g_.PortState = 4;
            } else if (++RetryCount > RetryLimit) {
                // One attempt per step: another program may let go of the
                // port in the meantime, so give it a few steps first.
                ErrorText = AccessMessage();
                g_.PortState = 10;
            }
            return false;
        case 4: {
            const bool passed = VerifyPort();
            g_.Driver.OvEndSession(g_.SessionHandle);
            g_.SessionHandle = 0;
            verifySessionOpen_ = false;
            if (passed) {
                g_.PortNum = SelPortNum;
                g_.PortType = SelPortType;
                PortUnverified = false;
                return true;
            }
            ErrorText = VerifyMessage();
            g_.PortState = 10;
            return false;
        }
        case 10:
            return ReportStep();
        default:
            return false;
    }
}

bool PortForm::VerifyPort() {
    const int32_t h = g_.SessionHandle;
    int16_t r = g_.Driver.OvSetup(h);
    // An adapter still powering up answers 0; it gets three more chances,
    // all three taken even if one succeeds, the last one counting.
    if (r == 0)
        for (int i = 0; i < 3; ++i) r = g_.Driver.OvSetup(h);
    if (r != 1 && r != 2) return false;

    // A port without an adapter, or with a shorted bus, tends to answer some
    // resets and hang on others; a reset that takes too long is as bad as a
    // fault, so a clear majority of quick clean resets is required.
    int good = 0;
    for (int i = 0; i < 21; ++i) {
        const uint32_t start = g_.TickCount();
        const int16_t reset = g_.Driver.OvTouchReset(h);
        const uint32_t took = g_.TickCount() - start;
        if (reset >= 0 && reset <= 2 && took <= 180) ++good;
    }
    return good > 10;
}

bool PortForm::ReportStep() {
    if (SetMainTimer) SetMainTimer(false);
    op_.MessageBeep(BeepKind::Error);
    bool result = false;
    if (op_.RetryCancelBox(ErrorText, g_.MsgTitle)) {
        g_.PortState = 1;
    } else if (g_.PortNum == -1 || g_.PortType == -1 || PortUnverified) {
        Quit(LeaveStatus);
    } else {
        SelectPort(g_.PortNum, g_.PortType);
        PortText = BuildPortText(g_.PortNum);
        result = true;
    }
    if (SetMainTimer) SetMainTimer(true);
    return result;
}

void PortForm::EndOpenSession() {
    // Only the session this form opened, and only once: the handle may name
    // a session a device operation has opened and ended since.
    if (!verifySessionOpen_) return;
    verifySessionOpen_ = false;
    g_.Driver.OvEndSession(g_.SessionHandle);
    g_.SessionHandle = 0;
    // A verification abandoned between its steps starts over with a fresh
    // session.
    if (g_.PortState == 4) g_.PortState = 3;
}
