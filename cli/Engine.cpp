#include "cli/Engine.h"

#include <algorithm>
#include <thread>

#include "app/StepPacer.h"
#include "bus/Discovery.h"
#include "cli/Args.h"
#include "cli/ImageCheck.h"
#include "cli/Signals.h"
#include "store/SettingsFile.h"

bool PortWordsPlain(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    // Digits only on either side: stoi would let blanks and a sign in, and
    // " 1: 0" is more likely a pasted fragment than a port.
    const auto digits = [](const std::string& s) {
        return s.find_first_not_of("0123456789") == std::string::npos;
    };
    return digits(text.substr(0, colon)) && digits(text.substr(colon + 1));
}

std::optional<PortChoice> ParsePort(const std::string& text) {
    if (!PortWordsPlain(text)) return std::nullopt;
    const auto colon = text.find(':');
    try {
        size_t used1 = 0, used2 = 0;
        const int type = std::stoi(text.substr(0, colon), &used1);
        const int num = std::stoi(text.substr(colon + 1), &used2);
        if (used1 != colon || used2 != text.size() - colon - 1) return std::nullopt;
        if (type < 0 || type > 15 || num < 0 || num > 15) return std::nullopt;
        return PortChoice{static_cast<int16_t>(type), static_cast<int16_t>(num)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<int> ParseWholeNumber(const std::string& text) {
    try {
        size_t used = 0;
        const int value = std::stoi(text, &used);
        if (used != text.size()) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::pair<int, int>> ParseRange(const std::string& text) {
    const auto dash = text.find('-');
    if (dash == std::string::npos || dash == 0) return std::nullopt;
    try {
        size_t used1 = 0, used2 = 0;
        const int start = std::stoi(text.substr(0, dash), &used1);
        const int end = std::stoi(text.substr(dash + 1), &used2);
        if (used1 != dash || used2 != text.size() - dash - 1) return std::nullopt;
        if (start < 0 || end > 255 || start > end) return std::nullopt;
        return std::make_pair(start, end);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string VerifyFailedText(const VerifyDifference& d) {
    return std::string("verify-failed ") + (d.Register ? "register" : "page " + std::to_string(d.Page)) +
           " byte " + std::to_string(d.Byte);
}

FindOutcome PassOverOps::FindPart(const std::string& required) {
    // The search fills the ROM only when it meets a device: start from
    // nothing to tell a device met from one remembered.
    const RomNumber before = core_.Rom;
    core_.Rom.fill(0);
    const FindOutcome found = inner_.FindPart(required);
    const bool met = std::any_of(core_.Rom.begin(), core_.Rom.end(), [](auto b) { return b != 0; });
    if (!met) core_.Rom = before;
    if (met && found == FindOutcome::NotFound && !Trimmed(required).empty() && !PassedOver(core_.Rom)) {
        const std::string rom = RomText(core_.Rom);
        if (rom != core_.SourceRom && !passOver.count(rom) && !reportedSerial_.count(rom)) {
            reportedSerial_.insert(rom);
            notTheSerial.push_back(rom);
        }
    }
    if (found != FindOutcome::Found) return found;
    const std::string rom = RomText(core_.Rom);
    if (passOver.count(rom)) return FindOutcome::NotFound;
    if (!only.empty() && rom != only) return FindOutcome::NotFound;
    if (core_.PassesOverSource(rom)) {
        if (reportedSource_.insert(rom).second) sourceMet.push_back(rom);
        return found;
    }
    if (guard) {
        if (auto why = guard(rom)) {
            passOver.insert(rom);
            guarded.push_back({rom, why->first, why->second});
            return FindOutcome::NotFound;
        }
    }
    return found;
}

Engine::Engine(bool quiet) {
    op.quiet = quiet;
}

bool Engine::LoadDriverLibrary() {
    driver = LoadDriver(ProgramDirectory(), glob.Driver);
    if (!driver.ok) {
        CliOperator::Complain("duplicon-cli: " + driver.error);
        return false;
    }
    if (driver.simulated) op.Say("Driver: " + driver.path + " (simulated Strandnet bus, no hardware)");
    return true;
}

bool Engine::Start(const std::vector<std::string>& commandLine, const std::optional<PortChoice>& port) {
    // A settings file that is a pipe or a device is left alone; the run
    // goes on with the defaults, and says so.
    for (const std::string& path : {UserSettingsPath(), MachineSettingsPath()})
        if (const std::string problem = SettingsFile(path).Problem(); !problem.empty())
            CliOperator::Complain("duplicon-cli: warning: " + problem + ".");
    core = std::make_unique<PkGenCore>(glob, op);
    core->SetSimulated(driver.simulated);
    ops = std::make_unique<PassOverOps>(core->Ops(), *core);
    core->SetOps(ops.get());
    core->FormCreate(commandLine, 0, 0);
    if (core->Terminated()) return false;
    if (port) {
        op.portGiven = std::to_string(port->type) + ":" + std::to_string(port->num);
        glob.PortType = port->type;
        glob.PortNum = port->num;
        glob.PortState = 3;
    }
    if (!core->Port.FormCreate()) return false;
    return !core->Terminated();
}

bool Engine::PortTypeKnown(const PortChoice& port) {
    std::string types;
    for (int16_t t = 0; t < 16; ++t) {
        char text[OVFS_TEXT_SIZE] = {};
        if (glob.Driver.OvGetTypeVersion(t, text) <= 0) continue;
        if (t == port.type) return true;
        types += (types.empty() ? "" : ", ") + std::to_string(t);
    }
    CliOperator::Complain("duplicon-cli: port " + std::to_string(port.type) + ":" + std::to_string(port.num) +
                          ": the driver has no port type " + std::to_string(port.type) + " (its types: " +
                          (types.empty() ? std::string("none") : types) + "; see 'duplicon-cli ports').");
    return false;
}

int Engine::OpenWithImage(const std::string& file, const std::optional<PortChoice>& port) {
    // The file is read once, here, before any driver is loaded; the core
    // takes the rows this read found.
    CheckedImage image;
    if (const auto problem = CheckImageFile(file, &image)) {
        CliOperator::Complain("duplicon-cli: " + *problem);
        return ExitUsage;
    }
    if (const auto cut = CutOffRefusal(file, image)) {
        CliOperator::Complain("duplicon-cli: " + *cut + ".");
        return ExitUsage;
    }
    WarnPassedOver(file, image.passedOver);
    if (!LoadDriverLibrary()) return ExitUsage;
    if (port && !PortTypeKnown(*port)) return ExitPort;
    if (!Start({}, port)) return core && core->Port.QuitRequested() ? ExitPort : ExitUsage;
    core->TakeImage(image.rows, image.pageCount, image.sourceRom);
    return VerifyPort();
}

int Engine::VerifyPort() {
    // Before the first step on the port: two programs on one port would
    // take turns on the same devices and count them twice.
    const std::string port = std::to_string(glob.PortType) + ":" + std::to_string(glob.PortNum);
    std::string holder;
    switch (portLock.Take(glob.PortType, glob.PortNum, PortLock::Station(driver.simulated), holder)) {
        case PortLock::Result::Taken:
            break;
        case PortLock::Result::Held:
            CliOperator::Complain(
                "duplicon-cli: port " + port + " is held by " + holder +
                " for a run of its own; wait for it to end, or name another port with --port.");
            return ExitPort;
        case PortLock::Result::Failed:
            CliOperator::Complain("duplicon-cli: warning: port " + port +
                                  " could not be held for this run (" + holder +
                                  "); another Duplicon on it would not be kept off.");
            break;
    }
    while (core->Mode == CycleMode::VerifyPort && !core->Terminated()) {
        if (InterruptSignal() != 0 || !Step()) {
            CliOperator::Complain(std::string("duplicon-cli: interrupted by ") +
                                  SignalName(InterruptSignal()) +
                                  " while the port was being verified; no device was touched.");
            return InterruptedStatus(InterruptSignal());
        }
    }
    if (core->Terminated()) return ExitPort;
    return ExitOk;
}

std::vector<std::string> Engine::Census() {
    std::vector<std::string> met;
    // The search goes on from wherever the run left it: past the end once
    // to start from the first device, then through to the end again.
    int ends = 0;
    for (int steps = 0; steps < 1000 && ends < 2 && InterruptSignal() == 0; ++steps) {
        steps_.paced = pace;
        steps_.AwaitTurn();
        RomNumber rom{};
        const FindOutcome found = FindPart(Probe(), rom, "", op);
        steps_.Ended();
        if (found == FindOutcome::EndOfSearch) {
            ++ends;
            continue;
        }
        if (found != FindOutcome::Found || ends == 0) continue;
        const std::string text = RomText(rom);
        if (std::find(met.begin(), met.end(), text) == met.end()) met.push_back(text);
    }
    return met;
}

GenGlob& Engine::Probe() {
    probe_.Driver = glob.Driver;
    probe_.TickClock = glob.TickClock;
    probe_.PortNum = glob.PortNum;
    probe_.PortType = glob.PortType;
    probe_.PortState = glob.PortState;
    return probe_;
}

std::optional<std::string> Engine::LookAround(const std::set<std::string>& skip) {
    steps_.paced = pace;
    steps_.AwaitTurn();
    RomNumber rom{};
    const FindOutcome found = FindPart(Probe(), rom, "", op);
    steps_.Ended();
    if (found != FindOutcome::Found) return std::nullopt;
    const std::string text = RomText(rom);
    if (skip.count(text)) return std::nullopt;
    return text;
}

bool Engine::Step() {
    // Paced, the step waits for a full quiet period after the end of the
    // last, as the window keeps it; the verification's steps and the first
    // search after it are steps like any other.
    steps_.paced = pace;
    steps_.AwaitTurn();
    if (InterruptSignal() != 0) return false;
    core->IdleTimerTimer();
    steps_.Ended();
    return true;
}

RunEnd Engine::Run(const std::function<bool()>& done, const std::function<bool()>& waiting,
                   const std::function<bool()>& busy) {
    using Clock = StepPacer::Clock;
    // Plain time points with flags: GCC's optional<time_point> trips its
    // own maybe-uninitialized warning.
    Clock::time_point waitingSince{}, busySince{};
    bool waitingOn = false, busyOn = false;
    while (!core->Terminated() && !done()) {
        // Between two steps: the step before has finished its bus work, so
        // the device holds exactly what the record will say.
        if (InterruptSignal() != 0 || !Step()) return RunEnd::Interrupted;
        const auto now = Clock::now();
        if (busy()) {
            if (!busyOn) busySince = now, busyOn = true;
            if (timeout.count() > 0 && now - busySince > timeout) return RunEnd::TimedOut;
        } else {
            busyOn = false;
        }
        if (waiting()) {
            if (!waitingOn) waitingSince = now, waitingOn = true;
            if (wait.count() > 0 && now - waitingSince > wait) return RunEnd::Waited;
        } else {
            waitingOn = false;
        }
        if (!pace && waitingOn) {
            // Nothing on the bus to work with: look again shortly rather
            // than spin on the port.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return RunEnd::Done;
}
