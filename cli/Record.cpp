#include "cli/Record.h"

#include <nlohmann/json.hpp>

#include "bus/Platform.h"
#include "cli/Console.h"

std::string JsonText(const nlohmann::ordered_json& object) {
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string JsonRecord(const std::string& time, const RunContext& run, const DeviceRecord& r) {
    nlohmann::ordered_json record = {{"time", time},
                                     {"command", run.command},
                                     {"image", run.image},
                                     {"source_rom", run.sourceRom},
                                     {"rom", r.rom},
                                     {"type", r.type},
                                     {"pages_written", r.pagesWritten},
                                     {"pages_total", r.pagesTotal},
                                     {"result", r.result},
                                     {"verification", r.verification},
                                     {"reason", r.reason},
                                     {"message", r.message},
                                     {"fingerprint", run.fingerprint},
                                     {"version", run.version},
                                     {"port", run.port},
                                     {"station", run.station},
                                     {"operator", run.operatorName}};
    // How far the read-back got, where it was cut short.
    if (r.pagesChecked >= 0) {
        record["pages_checked"] = r.pagesChecked;
        record["checks_total"] = r.checksTotal;
    }
    return JsonText(record);
}

std::string ConsoleLine(const DeviceRecord& r) {
    const std::string device = r.rom + " (" + r.type + ")";
    const std::string pages =
        std::to_string(r.pagesWritten) + " of " + std::to_string(r.pagesTotal) + " pages";
    std::string line;
    if (r.result == "verified")
        line = device + ": written and verified, " + pages;
    else if (r.result == "written")
        line = device + ": written, " + pages + ", not read back (--no-verify)";
    else if (r.result == "matches")
        line = device + ": holds the image";
    else if (r.result == "verify-failed")
        line = device + ": verification failed at " + r.reason;
    else if (r.result == "refused")
        line = device + ": refused (" + r.reason + ")";
    else if (r.result == "failed")
        line = device + ": failed after " + pages + ": " + r.reason;
    else if (r.result == "interrupted" && r.verification == "interrupted")
        line = device + ": written, " + pages + ", but not verified: " + r.reason;
    else if (r.result == "interrupted")
        line = device + ": left incomplete, " + pages + " written: " + r.reason;
    else
        line = device + ": " + r.result;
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
    const bool good = r.result == "verified" || r.result == "written" || r.result == "matches";
    if (good)
        console::Say(ConsoleLine(r));
    else
        console::Complain(ConsoleLine(r));
}
