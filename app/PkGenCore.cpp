// The operation cycle's heart: the 20 ms step that hands each mode to its
// step, and the rules of the search that every step shares (which devices
// are passed over, and when one has left the bus).
#include "app/PkGenCore.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "app/BusOps.h"
#include "app/DialogFolder.h"
#include "base/ExitCode.h"
#include "bus/Platform.h"
#include "record/Record.h"
#include "store/CopyImageFile.h"
#include "store/SourceRom.h"

PkGenCore::PkGenCore(GenGlob& glob, Operator& op)
    : Setup(op), Port(glob, op), g_(glob), op_(op), busOps_(std::make_unique<BusOps>(glob, op, *this)) {
    ops_ = busOps_.get();
    // The port dialog stops the timer around its own error box.
    Port.SetMainTimer = [this](bool on) { IdleTimerEnabled = on; };
}

PkGenCore::~PkGenCore() = default;

void PkGenCore::SetSimulated(bool simulated) {
    simulated_ = simulated;
    Caption = simulated ? "Duplicon - simulated Strandnet bus, no hardware" : "Duplicon";
}

void PkGenCore::IdleTimerTimer() {
    // No step while the operator is asked whether to quit: the answer is
    // about the device as it is now.
    if (Terminated() || questionOpen_) return;
    IdleTimerEnabled = false;
    switch (Mode) {
        case CycleMode::VerifyPort:
            StepPort();
            break;
        case CycleMode::FindSource:
            StepFindSource();
            break;
        case CycleMode::ReadSource:
            StepRead();
            break;
        case CycleMode::FindDestination:
            StepFindDestination();
            break;
        case CycleMode::CheckBlank:
            StepBlankCheck();
            break;
        case CycleMode::ProgramEprom:
            StepProgram();
            break;
        case CycleMode::WritePages:
            StepWrite();
            break;
        case CycleMode::ReadBack:
            StepVerify();
            break;
        default:
            break;  // 0 idle, 3 unused, 4 reading given up
    }
    IdleTimerEnabled = !Terminated();
}

bool PkGenCore::HoldChosenPort() {
    if (PortHold == nullptr) return true;
    std::string holder;
    const auto taken =
        PortHold->Take(Port.SelPortType, Port.SelPortNum, PortLock::Station(simulated_), holder);
    if (taken != PortLock::Result::Held) return true;
    const std::string text = "Port " + std::to_string(Port.SelPortType) + ":" +
                             std::to_string(Port.SelPortNum) + " is held by " + holder +
                             " for a run of its own: two programs on one port would write and count the same "
                             "devices twice.";
    if (AutoWrite) {
        // Unattended, nobody is there to choose another port: said where
        // the caller looks, and the status is a port's that cannot be used.
        std::fprintf(stderr, "%s: %s\n", g_.ProgramName.c_str(), text.c_str());
        Terminate(ExitPort);
        return false;
    }
    op_.MessageBeep(BeepKind::Exclamation);
    op_.PlainMessage(text + " Choose another port.");
    g_.PortState = 1;
    return false;
}

bool PkGenCore::LetPortGo(const std::vector<std::string>& gangPorts) {
    const std::string ours = std::to_string(g_.PortType) + ":" + std::to_string(g_.PortNum);
    if (PortHold == nullptr || !PortHold->Held()) return false;
    if (std::find(gangPorts.begin(), gangPorts.end(), ours) == gangPorts.end()) return false;
    PortHold->Release();
    return true;
}

bool PkGenCore::RetakePort() {
    if (PortHold == nullptr) return true;
    std::string holder;
    if (PortHold->Take(g_.PortType, g_.PortNum, PortLock::Station(simulated_), holder) !=
        PortLock::Result::Held)
        return true;
    op_.MessageBeep(BeepKind::Exclamation);
    op_.PlainMessage("Port " + std::to_string(g_.PortType) + ":" + std::to_string(g_.PortNum) +
                     " is held by " + holder + " now. Choose another port.");
    MenuPortClick();
    return false;
}

void PkGenCore::StepPort() {
    // The port is held before its verification opens a session on it.
    if (g_.PortState == 3 && !HoldChosenPort()) return;
    if (!ops_->PortStep()) return;
    if (Port.QuitRequested()) return;
    StatusBarText = ops_->PortText();
    Mode = ModeAfterPort;
    ModeAfterPort = CycleMode::Idle;
    if (AutoWrite) {
        ActivePage = DestinationPage;
        WriteButtonCaption = CancelWriteCaption;
        Mode = CycleMode::FindDestination;
        ROMDestLabel.clear();
        TypeDestLabel.clear();
        StatusLabel.clear();
    }
}

void PkGenCore::TypeMessage(const std::string& text) {
    const CycleMode saved = Mode;
    Mode = CycleMode::Idle;
    op_.MessageBeep(BeepKind::Default);
    op_.PlainMessage(text);
    Mode = saved;
}

namespace {
constexpr const char* kSourceOnBus = "Source Pucklet on the bus: connect a blank destination";
constexpr const char* kRefusedOnBus = "Refused Pucklet on the bus: connect another destination";
bool PassedOverText(const std::string& text) {
    return text == kSourceOnBus || text == kRefusedOnBus || text == PkGenCore::kCopiedOnBus;
}
}  // namespace

void PkGenCore::Refuse(const std::string& text, bool warning, bool ours) {
    if (!warning) {
        unsuitable_.insert(RomText(Rom));
        TypeMessage(text);
        return;
    }
    refused_.insert(RomText(Rom));
    Mode = CycleMode::Idle;
    if (ours) {
        OwnMessage(text, true);
    } else {
        op_.MessageBeep(BeepKind::Exclamation);
        op_.WarningBox(text, g_.MsgTitle);
    }
    Mode = CycleMode::FindDestination;
}

void PkGenCore::OwnMessage(const std::string& text, bool warning) {
    if (AutoWrite) {
        op_.UnattendedMessage(text);
        return;
    }
    op_.MessageBeep(BeepKind::Exclamation);
    if (warning)
        op_.WarningBox(text, g_.MsgTitle);
    else
        op_.PlainMessage(text);
}

bool PkGenCore::Acceptable(FindOutcome found, bool writing) {
    if (found == FindOutcome::EndOfSearch) {
        EndOfPass(writing);
        return false;
    }
    if (found != FindOutcome::Found) return false;
    const std::string rom = RomText(Rom);
    seenThisPass_.insert(rom);
    if (writing && PassesOverSource(rom)) {
        sourceSeen_ = true;
        return false;
    }
    if (writing && !verifyOnly_ && copied_.count(rom)) {
        copiedSeen_ = true;
        return false;
    }
    if (refused_.count(rom)) return false;
    if (writing && !verifyOnly_ && record_) {
        if (auto why = BenchGuard(*record_, rom, Fingerprint(), TrimControls(Setup.RequiredSN))) {
            if (why->reason == "master") why->message += "; name it as the required ROM number to write it";
            RecordDevice(Result::Refused, why->reason, why->message);
            Refuse(rom + ": " + why->message, false);
            return false;
        }
    }
    otherSeen_ = true;
    if (PassedOverText(StatusLabel)) StatusLabel.clear();
    return true;
}

bool PkGenCore::PassesOverSource(const std::string& rom) const {
    return !verifyOnly_ && !SourceRom.empty() && rom == SourceRom && TrimControls(Setup.RequiredSN).empty();
}

void PkGenCore::EndOfPass(bool writing) {
    // A refused device that a whole pass did not meet has left the bus; put
    // back, it is checked afresh.
    for (auto it = refused_.begin(); it != refused_.end();)
        it = seenThisPass_.count(*it) ? std::next(it) : refused_.erase(it);
    for (auto it = unsuitable_.begin(); it != unsuitable_.end();)
        it = seenThisPass_.count(*it) ? std::next(it) : unsuitable_.erase(it);
    // Only a whole pass can tell that a copied device has gone: one begun
    // before a click would not have met it again.
    if (wholePass_)
        for (auto it = copied_.begin(); it != copied_.end();)
            it = seenThisPass_.count(*it) ? std::next(it) : copied_.erase(it);
    wholePass_ = true;
    if (writing) {
        const bool onlyRefused = !sourceSeen_ && !copiedSeen_ && !otherSeen_ && !seenThisPass_.empty();
        if (copiedSeen_ && !otherSeen_)
            StatusLabel = kCopiedOnBus;
        else if (sourceSeen_ && !otherSeen_)
            StatusLabel = kSourceOnBus;
        else if (onlyRefused)
            StatusLabel = kRefusedOnBus;
        else if (PassedOverText(StatusLabel))
            StatusLabel.clear();
    }
    NewPass();
}

void PkGenCore::NewPass() {
    seenThisPass_.clear();
    sourceSeen_ = otherSeen_ = copiedSeen_ = false;
}

void PkGenCore::ForgetSearch() {
    refused_.clear();
    unsuitable_.clear();
    wholePass_ = false;
    NewPass();
}

void PkGenCore::NoDevice(bool visible) {
    NoDeviceVisible = visible;
    // A device pulled in the middle of a command answers wrongly once before
    // it stops answering at all. Those wrong answers are the pulls', not the
    // device's: once it has left the bus they no longer count, or twelve pulls
    // over a long session would end a healthy copy with a failure message.
    if (visible && LastError == WrongAnswer) {
        ErrorCount = 0;
        LastError = 0;
    }
}

// No device operation may start on a port that has not passed: a button
// pressed while the port is verified takes effect once it has.
void PkGenCore::SetMode(CycleMode mode) {
    if (Mode == CycleMode::VerifyPort)
        ModeAfterPort = mode;
    else
        Mode = mode;
}
