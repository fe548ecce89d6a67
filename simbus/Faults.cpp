#include "simbus/Faults.h"

#include <charconv>
#include <sstream>
#include <vector>

#include "simbus/SimCodes.h"

namespace simbus {

namespace {

struct Syntax {
    const char* name;
    FaultKind kind;
    bool device;
    const char* usage;
};

constexpr Syntax kSyntax[] = {
    {"pull-after-bytes", FaultKind::PullAfterBytes, true, "pull-after-bytes N"},
    {"noise", FaultKind::Noise, true, "noise PERCENT [SEED]"},
    {"scratchpad-readback", FaultKind::ScratchpadReadback, true, "scratchpad-readback [TIMES]"},
    {"scratchpad-header", FaultKind::ScratchpadHeader, true, "scratchpad-header [TIMES]"},
    {"copy-status", FaultKind::CopyStatus, true, "copy-status [TIMES]"},
    {"extended-read", FaultKind::ExtendedRead, true, "extended-read [TIMES [RESULT]]"},
    {"register-readback", FaultKind::RegisterReadback, true, "register-readback [TIMES]"},
    {"program-fail", FaultKind::ProgramFail, true, "program-fail [TIMES [RESULT]]"},
    {"refuse-session", FaultKind::RefuseSession, false, "refuse-session [TIMES]"},
    {"setup-zero", FaultKind::SetupResult, false, "setup-zero [TIMES]"},
    {"setup-result", FaultKind::SetupResult, false, "setup-result RESULT [TIMES]"},
    {"slow-reset", FaultKind::SlowReset, false, "slow-reset MS [EVERY]"},
    {"fail-reset", FaultKind::FailReset, false, "fail-reset RESULT [EVERY]"},
};

bool ToInt(const std::string& word, long long low, long long high, int& out) {
    long long v = 0;
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, v);
    if (ec != std::errc() || ptr != end || v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

// A count of firings: a number or "always".
bool ToTimes(const std::string& word, int& out) {
    if (word == "always") {
        out = -1;
        return true;
    }
    return ToInt(word, 0, 1000000000, out);
}

}  // namespace

std::string ParseFault(const std::string& text, bool forDevice, Fault& out) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) return "fault without a name";

    const Syntax* syntax = nullptr;
    for (const Syntax& s : kSyntax)
        if (words[0] == s.name) syntax = &s;
    if (!syntax || syntax->device != forDevice)
        return "unknown " + std::string(forDevice ? "device" : "port") + " fault '" + words[0] + "'";

    Fault f;
    f.kind = syntax->kind;
    f.text = text;
    const size_t argc = words.size() - 1;
    const std::string usage = std::string("expected '") + syntax->usage + "'";
    auto arg = [&](size_t i) -> const std::string& { return words[i + 1]; };
    bool ok = true;
    switch (syntax->kind) {
        case FaultKind::PullAfterBytes:
            ok = argc == 1 && ToInt(arg(0), 0, 1000000000, f.value);
            break;
        case FaultKind::Noise: {
            int seed = 1;
            ok = (argc == 1 || argc == 2) && ToInt(arg(0), 0, 100, f.value) &&
                 (argc < 2 || ToInt(arg(1), 0, 2147483647, seed));
            f.rng.seed(static_cast<uint32_t>(seed));
            break;
        }
        case FaultKind::ScratchpadReadback:
        case FaultKind::ScratchpadHeader:
        case FaultKind::CopyStatus:
        case FaultKind::RegisterReadback:
        case FaultKind::RefuseSession:
            ok = argc <= 1 && (argc == 0 || ToTimes(arg(0), f.remaining));
            break;
        case FaultKind::ExtendedRead:
        case FaultKind::ProgramFail:
            f.value = syntax->kind == FaultKind::ExtendedRead ? kReadFault : kProgramFault;
            ok = argc <= 2 && (argc < 1 || ToTimes(arg(0), f.remaining)) &&
                 (argc < 2 || ToInt(arg(1), -32768, 0, f.value));
            break;
        case FaultKind::SetupResult:
            if (words[0] == "setup-zero") {
                ok = argc <= 1 && (argc == 0 || ToTimes(arg(0), f.remaining));
            } else {
                ok = (argc == 1 || argc == 2) && ToInt(arg(0), -32768, 32767, f.value) &&
                     (argc < 2 || ToTimes(arg(1), f.remaining));
            }
            break;
        case FaultKind::SlowReset:
            ok = (argc == 1 || argc == 2) && ToInt(arg(0), 0, 600000, f.value) &&
                 (argc < 2 || ToInt(arg(1), 1, 1000000000, f.every));
            break;
        case FaultKind::FailReset:
            ok = (argc == 1 || argc == 2) && ToInt(arg(0), -32768, 32767, f.value) &&
                 (argc < 2 || ToInt(arg(1), 1, 1000000000, f.every));
            break;
    }
    if (!ok) return "bad fault '" + text + "': " + usage;
    out = f;
    return "";
}

bool Fire(Fault& fault) {
    ++fault.occasions;
    if (fault.occasions % fault.every != 0) return false;
    if (fault.remaining == 0) return false;
    if (fault.remaining > 0) --fault.remaining;
    return true;
}

}  // namespace simbus
