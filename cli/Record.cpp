/*
 * Turns the outcome of one device into a JSON object, a JSON line and a sentence for the terminal,
 * and sends each to its place. Report drives the rest: it offers the row to the log, then writes
 * the JSON line, then the terminal line if that is wanted. A failure at the log stops neither of
 * the later two. Nothing is kept between calls; what is common to the run comes in with
 * RunContext, what is the device's own with DeviceRecord.
 */
#include "cli/Record.h"

#include <nlohmann/json.hpp>

#include "bus/Platform.h"
#include "cli/Console.h"

std::string JsonText(const nlohmann::ordered_json& object) {
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

nlohmann::ordered_json JsonRecordObject(const std::string& time, const RunContext& run,
                                        const DeviceRecord& r) {
    // Each inner pair starts with a string, so the list becomes an object and not an array.
    nlohmann::ordered_json record = {{"time", time},
                                     {"command", run.command},
                                     {"image", run.image},
                                     {"source_rom", run.sourceRom},
                                     {"rom", r.rom},
                                     {"type", r.type},
                                     {"pages_written", r.pagesWritten},
                                     {"pages_total", r.pagesTotal},
                                     {"result", ResultWord(r.result)},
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
        // A negative count means there is none, and both keys are left out; 0 is a count and is
        // given.
        record["pages_checked"] = r.pagesChecked;
        record["checks_total"] = r.checksTotal;
    }
    return record;
}

std::string JsonRecord(const std::string& time, const RunContext& run, const DeviceRecord& r) {
    return JsonText(JsonRecordObject(time, run, r));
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
            // No page count here: Verify reports a match without setting pagesWritten.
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
            // "interrupted" as the verification means the pages were written and the read-back was
            // cut short; with any other word the line speaks of a device left incomplete.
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
    // Taken once, so the log row and the JSON line of a device carry the same time.
    const std::string time = IsoTime(std::time(nullptr));
    if (log.IsOpen() && !log.Add(CsvLine(time, run, r, log.Columns())))
        console::Complain("duplicon-cli: " + log.Error() +
                          "; the devices done are on the terminal, and no further device is started");
    console::JsonLine(JsonRecord(time, run, r));
    // A log failure has been said by now even when the device's own line is left to the caller.
    if (!toTerminal) return;
    if (IsGood(r.result))
        console::Say(ConsoleLine(r));
    else
        console::Complain(ConsoleLine(r));
}
