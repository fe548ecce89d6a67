// write: one image onto destination devices, one after another, with a line
// of log for every device met.
#include <cctype>
#include <ctime>
#include <fstream>
#include <iostream>

#include "bus/Platform.h"
#include "cli/Commands.h"
#include "cli/Engine.h"

namespace {

std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

std::string NowText() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    LocalTime(now, tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    return text;
}

}  // namespace

int Write(const Args& a) {
    if (a.positional.size() != 1) return Usage("write takes one FILE", "write");
    const std::string file = a.positional[0];
    std::optional<PortChoice> port;
    if (auto p = a.options.find("--port"); p != a.options.end() && !(port = ParsePort(p->second)))
        return Usage("--port takes TYPE:NUM, each 0 to 15", "write");
    int count = 1;
    if (auto c = a.options.find("--count"); c != a.options.end()) {
        try {
            size_t used = 0;
            count = std::stoi(c->second, &used);
            if (used != c->second.size() || count < 1) throw std::invalid_argument("count");
        } catch (const std::exception&) {
            return Usage("--count takes a whole number of at least 1", "write");
        }
    }
    std::string serial;
    if (auto s = a.options.find("--serial"); s != a.options.end()) {
        serial = Trimmed(s->second);
        if (serial.size() != 16 || serial.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return Usage("--serial takes a ROM number of exactly 16 hexadecimal digits", "write");
    }
    std::optional<std::pair<int, int>> protect;
    if (auto p = a.options.find("--protect"); p != a.options.end() && p->second != "all") {
        if (!(protect = ParseRange(p->second))) return Usage("--protect takes all or START-END", "write");
    }
    const auto wait = ParseWait(a);
    if (!wait) return Usage("--wait takes a number of seconds", "write");
    std::ofstream log;
    if (auto l = a.options.find("--log"); l != a.options.end()) {
        const bool fresh = !std::ifstream(l->second).good();
        log.open(l->second, std::ios::app | std::ios::binary);
        if (!log) return Usage("cannot open the log file " + l->second, "write");
        if (fresh) log << "time,rom,type,pages,result\r\n";
    }

    Engine e(a.options.count("--quiet") > 0);
    e.wait = *wait;
    e.pace = a.options.count("--pace") > 0;
    if (int s = e.OpenWithImage(file, port); s != ExitOk) return s;

    PkGenCore& core = *e.core;
    core.Setup.RequiredSN = serial;
    // Verified unless asked otherwise, whatever the window program's option.
    core.VerifyAfterWriting = a.options.count("--no-verify") == 0;
    if (protect) {
        // The write-protect range lives inside the copy range; open that up.
        core.Setup.SetEndSpin(255);
        core.Setup.WPRadioClick(1);
        core.Setup.SetWPEndSpin(protect->second);
        core.Setup.SetWPStartSpin(protect->first);
    }

    int copies = 0;
    bool anyFailed = false;
    int16_t modeBefore = 0;
    auto record = [&](const std::string& result, int pages) {
        const std::string rom = RomText(core.Rom);
        e.ops->passOver.insert(rom);
        std::string type = core.Catalog.Lookup(core.Rom[0]).Name;
        while (!type.empty() && type.back() == ' ') type.pop_back();
        if (log.is_open())
            log << NowText() << "," << rom << "," << CsvField(type) << "," << pages << "," << CsvField(result)
                << "\r\n"
                << std::flush;
    };

    e.op.Say("Waiting for a destination device...");
    core.WriteButtonClick();
    const bool finished = e.Run(
        [&] {
            for (const auto& ev : e.op.TakeNew()) {
                if (ev.kind == OperatorEvent::Information) {
                    record(core.VerifyAfterWriting ? "verified" : "written", core.Pages.Count());
                    ++copies;
                    e.op.Say("Copy " + std::to_string(copies) + " of " + std::to_string(count) +
                             (core.VerifyAfterWriting ? " written and verified on " : " written to ") +
                             RomText(core.Rom));
                    if (copies < count) core.WriteButtonClick();
                } else if (ev.kind == OperatorEvent::Plain || ev.kind == OperatorEvent::Warning) {
                    anyFailed = true;
                    const bool wroteSome = modeBefore == 7 || modeBefore == 8 || modeBefore == 10;
                    if (modeBefore == 10 && core.LastDifference)
                        record(VerifyFailedText(*core.LastDifference), core.Pages.Count());
                    else
                        record(ev.text, wroteSome ? core.WriteIndex : 0);
                    // After a scratchpad failure the cycle is idle: start over
                    // with the next device.
                    if (core.Mode == 0) {
                        core.WriteButtonClick();
                        core.WriteButtonClick();
                    }
                }
            }
            if (core.Mode == 7 || core.Mode == 8)
                Progress(e.op, "Writing " + RomText(core.Rom), core.WriteIndex, core.Pages.Count());
            else if (core.Mode == 9)
                Progress(e.op, "Checking blank", core.WriteIndex, core.Pages.Count());
            else if (core.Mode == 10)
                Progress(e.op, "Verifying " + RomText(core.Rom), core.VerifyIndex, core.Pages.Count());
            modeBefore = core.Mode;
            return copies >= count;
        },
        [&] { return core.Mode == 6 || core.NoDeviceVisible; });
    if (copies >= count) return ExitOk;
    if (!finished) CliOperator::Complain("No further destination device within the wait.");
    return anyFailed ? ExitRefused : ExitNoDevice;
}
