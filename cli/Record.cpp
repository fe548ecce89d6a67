#include "cli/Record.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>

#include "bus/Platform.h"
#include "cli/Console.h"

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else {
            out += c;  // UTF-8 passes as it is
        }
    }
    return out + "\"";
}

std::string JsonRecord(const std::string& time, const RunContext& run, const DeviceRecord& r) {
    return "{\"time\":" + JsonString(time) + ",\"command\":" + JsonString(run.command) +
           ",\"image\":" + JsonString(run.image) + ",\"source_rom\":" + JsonString(run.sourceRom) +
           ",\"rom\":" + JsonString(r.rom) + ",\"type\":" + JsonString(r.type) +
           ",\"pages_written\":" + std::to_string(r.pagesWritten) +
           ",\"pages_total\":" + std::to_string(r.pagesTotal) +
           ",\"result\":" + JsonString(std::string(ResultWord(r.result))) +
           ",\"verification\":" + JsonString(r.verification) + ",\"reason\":" + JsonString(r.reason) +
           ",\"message\":" + JsonString(r.message) + ",\"fingerprint\":" + JsonString(run.fingerprint) +
           ",\"version\":" + JsonString(run.version) + ",\"port\":" + JsonString(run.port) +
           ",\"station\":" + JsonString(run.station) + ",\"operator\":" + JsonString(run.operatorName) +
           (r.pagesChecked >= 0 ? ",\"pages_checked\":" + std::to_string(r.pagesChecked) +
                                      ",\"checks_total\":" + std::to_string(r.checksTotal)
                                : std::string()) +
           "}";
}

std::string ConsoleLine(const DeviceRecord& r) {
    const std::string device = r.rom + " (" + r.type + ")";
    const std::string pages =
        std::to_string(r.pagesWritten) + " of " + std::to_string(r.pagesTotal) + " pages";
    std::string line;
    switch (r.result) {
        case Result::Verified:
            line = device + ": written and verified, " + pages;
            break;
        case Result::Written:
            line = device + ": written, " + pages + ", not read back (--no-verify)";
            break;
        case Result::Matches:
            line = device + ": holds the image";
            break;
        case Result::VerifyFailed:
            line = device + ": verification failed at " + r.reason;
            break;
        case Result::Refused:
            line = device + ": refused (" + r.reason + ")";
            break;
        case Result::Failed:
            line = device + ": failed after " + pages + ": " + r.reason;
            break;
        case Result::Interrupted:
            line = device +
                   (r.verification == "interrupted" ? ": written, " + pages + ", but not verified: "
                                                    : ": left incomplete, " + pages + " written: ") +
                   r.reason;
            break;
        case Result::Read:
            line = device + ": read, " + pages;
            break;
    }
    // The engine's own words (which page, which byte, which value) follow,
    // when they add to what the line says.
    if (!r.message.empty() && r.message != r.reason) line += " - " + r.message;
    return line;
}

void Report(RunLog& log, const RunContext& run, const DeviceRecord& r, bool toTerminal) {
    const std::string time = IsoTime(std::time(nullptr));
    if (log.IsOpen() && !log.Add(CsvLine(time, run, r, log.Columns())))
        console::Complain("duplicon-cli: " + log.Error() +
                          "; the devices done are on the terminal, and no further device is started");
    console::JsonLine(JsonRecord(time, run, r));
    if (!toTerminal) return;
    if (IsGood(r.result))
        console::Say(ConsoleLine(r));
    else
        console::Complain(ConsoleLine(r));
}
