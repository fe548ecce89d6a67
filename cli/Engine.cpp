#include "cli/Engine.h"

#include <thread>

std::optional<PortChoice> ParsePort(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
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
    const FindOutcome found = inner_.FindPart(required);
    if (found == FindOutcome::Found && passOver.count(RomText(core_.Rom))) return FindOutcome::NotFound;
    return found;
}

Engine::Engine(bool quiet) {
    op.quiet = quiet;
}

bool Engine::LoadDriverLibrary() {
    driver = LoadDriver(ProgramDirectory(), glob.Driver);
    if (!driver.ok) {
        CliOperator::Complain(driver.error);
        return false;
    }
    if (driver.simulated) op.Say("Driver: " + driver.path + " (simulated Strandnet bus, no hardware)");
    return true;
}

bool Engine::Start(const std::vector<std::string>& commandLine, const std::optional<PortChoice>& port) {
    core = std::make_unique<PkGenCore>(glob, op);
    core->SetSimulated(driver.simulated);
    ops = std::make_unique<PassOverOps>(core->Ops(), *core);
    core->SetOps(ops.get());
    core->FormCreate(commandLine, 0, 0);
    if (core->Terminated()) return false;
    if (port) {
        glob.PortType = port->type;
        glob.PortNum = port->num;
        glob.PortState = 3;
    }
    if (!core->Port.FormCreate()) return false;
    return !core->Terminated();
}

int Engine::OpenWithImage(const std::string& file, const std::optional<PortChoice>& port) {
    if (!LoadDriverLibrary()) return ExitUsage;
    if (!Start({file}, port)) return core && core->Port.QuitRequested() ? ExitPort : ExitUsage;
    // A bad line stops the load with a message: never half an image.
    for (const auto& ev : op.TakeNew())
        if (ev.kind == OperatorEvent::Plain) return ExitUsage;
    return VerifyPort();
}

int Engine::VerifyPort() {
    while (core->Mode == 5 && !core->Terminated()) core->IdleTimerTimer();
    if (core->Terminated()) return ExitPort;
    return ExitOk;
}

bool Engine::Run(const std::function<bool()>& done, const std::function<bool()>& waiting) {
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> waitingSince;
    while (!core->Terminated() && !done()) {
        core->IdleTimerTimer();
        if (waiting()) {
            const auto now = Clock::now();
            if (!waitingSince) waitingSince = now;
            if (wait.count() > 0 && now - *waitingSince > wait) return false;
            // Nothing on the bus to work with: look again shortly rather
            // than spin on the port.
            std::this_thread::sleep_for(std::chrono::milliseconds(pace ? 20 : 5));
        } else {
            waitingSince.reset();
            if (pace) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return true;
}
