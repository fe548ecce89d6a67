/*
 * Turns the written form of an injected fault into a Fault and decides, occasion by occasion,
 * whether it fires. ParseFault looks the first word up in a table, lets the case for that kind
 * read the remaining words, and hands the result over only when the whole text is good.
 * FaultFitsDevice then makes the checks that need the device's memory type and page count, which
 * parsing does not have. From there on Fire advances the counters kept inside the Fault itself,
 * and FaultPage settles which page a stuck bit or lost write sits on.
 */
#include "simbus/Faults.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <vector>

#include "simbus/SimCodes.h"

namespace simbus {

namespace {

struct Syntax {
    const char* name;
    FaultKind kind;
    // True for a fault of a device, false for one of a port. A known name asked for on the wrong
    // side is reported as unknown.
    bool device;
    const char* usage;
};

// Two names share SetupResult, so the parser has to look at the word as well as the kind to know
// which arguments to expect.
constexpr Syntax kSyntax[] = {
    {"pull-after-bytes", FaultKind::PullAfterBytes, true, "pull-after-bytes N"},
    {"kill-after-bytes", FaultKind::KillAfterBytes, true, "kill-after-bytes N"},
    {"noise", FaultKind::Noise, true, "noise PERCENT [SEED], PERCENT from 0 to 100 in steps of 0.001"},
    {"scratchpad-readback", FaultKind::ScratchpadReadback, true, "scratchpad-readback [TIMES]"},
    {"scratchpad-header", FaultKind::ScratchpadHeader, true, "scratchpad-header [TIMES]"},
    {"copy-status", FaultKind::CopyStatus, true, "copy-status [TIMES]"},
    {"extended-read", FaultKind::ExtendedRead, true,
     "extended-read [TIMES [RESULT]], RESULT 0 or negative (a positive answer is a read that worked)"},
    {"register-readback", FaultKind::RegisterReadback, true, "register-readback [TIMES]"},
    {"program-fail", FaultKind::ProgramFail, true,
     "program-fail [TIMES [RESULT]], RESULT 0 or negative (a positive answer is a byte programmed)"},
    {"stuck-bit", FaultKind::StuckBit, true, "stuck-bit value=0|1 [page=P] [byte=B] [bit=N] [seed=S]"},
    {"lost-write", FaultKind::LostWrite, true, "lost-write [page=P] [times=TIMES] [seed=S]"},
    {"refuse-session", FaultKind::RefuseSession, false, "refuse-session [TIMES]"},
    {"setup-zero", FaultKind::SetupResult, false, "setup-zero [TIMES]"},
    {"setup-result", FaultKind::SetupResult, false, "setup-result RESULT [TIMES]"},
    {"slow-reset", FaultKind::SlowReset, false, "slow-reset MS [EVERY]"},
    {"fail-reset", FaultKind::FailReset, false, "fail-reset RESULT [EVERY]"},
};

// The whole word must be a number: "12x" stops at the x, short of the end, and is refused, as is a
// number too large for long long. The bounds must lie within int, because the cast relies on them.
// On failure `out` is left as it was.
bool ToInt(const std::string& word, long long low, long long high, int& out) {
    long long v = 0;
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, v);
    if (ec != std::errc() || ptr != end || v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

// A percentage with at most three decimals ("20", "0.1", "0.001"): the whole
// percent and the thousandths of one.
bool ToPercent(const std::string& word, int& whole, int& thousandths) {
    const size_t dot = word.find('.');
    // The first character must be a digit because ToInt alone would take "-0" as 0, and "-0.5"
    // would then pass as half a percent. Without a dot, substr runs to the end of the word.
    if (word.empty() || word[0] < '0' || word[0] > '9' || !ToInt(word.substr(0, dot), 0, 100, whole))
        return false;
    thousandths = 0;
    if (dot == std::string::npos) return true;
    const std::string decimals = word.substr(dot + 1);
    if (decimals.empty() || decimals.size() > 3) return false;
    for (const char c : decimals)
        if (c < '0' || c > '9') return false;
    // Padding on the right gives each decimal its place: "0.1" becomes "100", so 100 thousandths,
    // while "0.001" stays 1.
    thousandths = std::stoi((decimals + "00").substr(0, 3));
    // "100.0" passes, "100.001" would exceed the whole and is refused.
    return whole < 100 || thousandths == 0;
}

// A count of firings: a number or "always".
bool ToTimes(const std::string& word, int& out) {
    if (word == "always") {
        out = -1;
        return true;
    }
    // Zero is accepted and gives a fault that never fires, since Fire refuses once nothing
    // remains.
    return ToInt(word, 0, 1000000000, out);
}

// One optional "key=value" word of a fault that names where it sits.
struct KeyArg {
    const char* key;
    // Not looked at when `times` is set; ToTimes has its own range.
    long long low, high;
    bool times = false;  // the value is a count of firings
    bool given = false;
    int value = 0;
};

// Every word must be "key=value" for one of `keys`, each key at most once.
bool ToKeys(const std::vector<std::string>& words, std::vector<KeyArg>& keys) {
    // Word 0 is the fault's name.
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        const size_t eq = w.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = w.substr(0, eq), value = w.substr(eq + 1);
        KeyArg* k = nullptr;
        for (KeyArg& candidate : keys)
            if (key == candidate.key) k = &candidate;
        if (!k || k->given) return false;
        if (!(k->times ? ToTimes(value, k->value) : ToInt(value, k->low, k->high, k->value))) return false;
        k->given = true;
    }
    return true;
}

// The key must be in the list, as the result of the search is dereferenced unchecked. ParseFault
// therefore asks for "value", "byte" and "bit" only for a stuck bit, and for "times" only for a
// lost write.
const KeyArg& Key(const std::vector<KeyArg>& keys, const std::string& key) {
    return *std::find_if(keys.begin(), keys.end(), [&](const KeyArg& k) { return key == k.key; });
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

    // Filled apart from `out`, so a text that turns out bad leaves the caller's fault unchanged.
    Fault f;
    f.kind = syntax->kind;
    f.text = text;
    const size_t argc = words.size() - 1;
    const std::string usage = std::string("expected '") + syntax->usage + "'";
    auto arg = [&](size_t i) -> const std::string& { return words[i + 1]; };
    bool ok = true;
    switch (syntax->kind) {
        case FaultKind::PullAfterBytes:
        case FaultKind::KillAfterBytes:
            ok = argc == 1 && ToInt(arg(0), 0, 1000000000, f.value);
            break;
        case FaultKind::Noise: {
            int seed = 1;
            ok = (argc == 1 || argc == 2) && ToPercent(arg(0), f.value, f.thousandths) &&
                 (argc < 2 || ToInt(arg(1), 0, 2147483647, seed));
            f.rng.seed(static_cast<uint32_t>(seed));
            break;
        }
        case FaultKind::ScratchpadReadback:
        case FaultKind::ScratchpadHeader:
        case FaultKind::CopyStatus:
        case FaultKind::RegisterReadback:
        case FaultKind::RefuseSession:
            // With no argument `remaining` keeps its default of -1, and the fault fires for ever.
            ok = argc <= 1 && (argc == 0 || ToTimes(arg(0), f.remaining));
            break;
        case FaultKind::ExtendedRead:
        case FaultKind::ProgramFail:
            // The preset result stands when RESULT is left out.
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
        case FaultKind::StuckBit:
        case FaultKind::LostWrite: {
            const bool stuck = syntax->kind == FaultKind::StuckBit;
            std::vector<KeyArg> keys = {{"page", 0, 255}, {"seed", 0, 2147483647}};
            if (stuck) {
                keys.push_back({"value", 0, 1});
                keys.push_back({"byte", 0, kPageSize - 1});
                keys.push_back({"bit", 0, 7});
            } else {
                keys.push_back({"times", 0, 0, true});
            }
            // A stuck bit has to name its level; the other keys may be left out.
            ok = ToKeys(words, keys) && (!stuck || Key(keys, "value").given);
            if (!ok) break;
            // Page, byte and bit are always drawn, in this order, so naming
            // one of them never moves the others.
            const KeyArg& seed = Key(keys, "seed");
            std::mt19937 draw(static_cast<uint32_t>(seed.given ? seed.value : 1));
            f.pageDraw = draw();
            f.byte = static_cast<int>(draw() % kPageSize);
            f.bit = static_cast<int>(draw() % 8);
            if (Key(keys, "page").given) f.page = Key(keys, "page").value;
            if (stuck) {
                f.value = Key(keys, "value").value;
                if (Key(keys, "byte").given) f.byte = Key(keys, "byte").value;
                if (Key(keys, "bit").given) f.bit = Key(keys, "bit").value;
            } else if (Key(keys, "times").given) {
                f.remaining = Key(keys, "times").value;
            }
            break;
        }
        case FaultKind::SlowReset:
            // EVERY starts at 1 because Fire takes a remainder by it, and zero would divide by
            // zero.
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

// Each call counts as an occasion, but only a firing uses up `remaining`. With every = 3 and
// remaining = 2 it fires on occasions 3 and 6, and no more from 9 on.
bool Fire(Fault& fault) {
    ++fault.occasions;
    if (fault.occasions % fault.every != 0) return false;
    if (fault.remaining == 0) return false;
    if (fault.remaining > 0) --fault.remaining;
    return true;
}

int FaultPage(const Fault& fault, int pages) {
    if (fault.page >= 0) return fault.page;
    // A draw of 1000 on a device of 16 pages gives page 8. The same seed can thus land on another
    // page when the page count differs. Without pages the answer is 0, which avoids a remainder by
    // zero.
    return pages > 0 ? static_cast<int>(fault.pageDraw % static_cast<uint32_t>(pages)) : 0;
}

std::string FaultFitsDevice(const Fault& fault, int memType, int pages) {
    if (fault.kind != FaultKind::StuckBit && fault.kind != FaultKind::LostWrite) return "";
    if (memType < 1 || memType > 4)
        return "'" + fault.text +
               "' needs memory that can be written (memory types 1 to 4), not memory type " +
               std::to_string(memType);
    // An unnamed page is -1 and passes here; FaultPage later brings its draw into range. A named
    // page is returned there unchanged, so this is where one beyond the device is caught.
    if (fault.page >= pages)
        return "'" + fault.text + "': page " + std::to_string(fault.page) +
               " does not exist on a device of " + std::to_string(pages) + " pages";
    return "";
}

}  // namespace simbus
