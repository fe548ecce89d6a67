// ports, show and read: looking at the bus, at an image, and reading a
// source device into an image.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "bus/Platform.h"
#include "cli/BenchErrors.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/Expect.h"
#include "cli/ImageCheck.h"
#include "cli/Record.h"
#include "cli/Signals.h"
#include "cli/Station.h"
#include "store/CopyImageFile.h"
#include "store/SourceRom.h"

// Lists each port type that answers with its adapters, then verifies the port given with --port,
// if there is one. Without --port the status is ok even when no adapter was found.
int Ports(const Args& a) {
    // Every word is checked before the driver is asked anything.
    std::optional<PortChoice> choice;
    auto port = a.options.find("--port");
    // The assignment sits inside the condition: choice gets its value only when --port was given,
    // and a text that does not parse returns at once. Past this point an empty choice means that
    // no port was asked for.
    if (port != a.options.end() && !(choice = ParsePort(port->second)))
        return Usage("--port takes TYPE:NUM, each a number from 0 to 15 (the types: 'duplicon-cli ports')",
                     "ports");
    if (!a.positional.empty()) return Usage("ports takes no FILE or other word: " + a.positional[0], "ports");
    const bool json = console::Json();
    Engine e(console::Quiet());
    if (!e.LoadDriverLibrary()) return ExitUsage;
    // Zeroed so that it is a proper empty text should the driver write nothing into it.
    char text[OVFS_TEXT_SIZE] = {};
    e.glob.Driver.Get_Version(text);
    if (json)
        console::JsonLine(JsonText({{"driver", Trimmed(text)}, {"simulated", e.driver.simulated}}));
    else
        std::cout << "Main Driver: " << Trimmed(text) << "\n";
    // The version text holds 200 characters; each error whole, on its own line.
    SayBenchErrors(e.driver);
    for (int16_t t = 0; t < 16; ++t) {
        char type[OVFS_TEXT_SIZE] = {};
        // A result of zero or less means that this type is not there, and its 16 ports are not
        // tried.
        if (e.glob.Driver.OvGetTypeVersion(t, type) <= 0) continue;
        // A port has an adapter when a session opens on it; each one opened
        // is ended at once, so nothing is held for the next program.
        std::vector<std::string> adapters;
        for (int16_t n = 0; n < 16; ++n) {
            const int32_t session = e.glob.Driver.OvExtendedStartSession(n, t, nullptr);
            if (session <= 0) continue;
            e.glob.Driver.OvEndSession(session);
            adapters.push_back(std::to_string(t) + ":" + std::to_string(n));
        }
        std::string names;
        // This loop's port hides the iterator of the same name outside, which is needed again
        // after the listing. Two adapters of type 6 would give "6:0, 6:1".
        for (const std::string& port : adapters) names += (names.empty() ? "" : ", ") + port;
        if (json) {
            console::JsonLine(
                JsonText({{"port_type", t}, {"description", Trimmed(type)}, {"adapters", adapters}}));
        } else {
            std::cout << "Type " << t << ": " << Trimmed(type) << "\n";
            std::cout << (adapters.empty() ? "  no adapter answers on ports 0 to 15"
                                           : "  adapter on " + names)
                      << "\n";
        }
    }
    if (!choice) return ExitOk;
    const std::string name = port->second;
    // Starts as a failure and changes only when the type is known, the engine starts and the port
    // is verified, in that order; && stops at the first step that fails.
    int status = ExitPort;
    if (e.PortTypeKnown(*choice) && e.Start({}, choice)) status = e.VerifyPort();
    // The description is read from e.core only when the status is ok, for a start that failed may
    // have left no core to read from.
    if (json)
        console::JsonLine(
            JsonText({{"port", name},
                      {"verified", status == ExitOk},
                      {"description", status == ExitOk ? Trimmed(e.core->StatusBarText) : ""}}));
    else if (status == ExitOk)
        std::cout << "Port " << name << " verified: " << Trimmed(e.core->StatusBarText) << "\n";
    return status;
}

// ---- show -------------------------------------------------------------------

int Show(const Args& a) {
    if (a.positional.size() != 1) return Usage("show takes one FILE", "show");
    const std::string& file = a.positional[0];
    CheckedImage image;
    if (const auto problem = CheckImageFile(file, &image)) {
        CliOperator::Complain("duplicon-cli: " + *problem);
        return ExitUsage;
    }
    WarnPassedOver(file, image.passedOver);
    CliOperator op;
    // No engine or driver is involved: a core on a plain GenGlob is enough to work on an image.
    // The rows must be taken in before the packets are recalculated and the fingerprint is made
    // from them.
    GenGlob glob;
    PkGenCore core(glob, op);
    core.TakeImage(image.rows, image.pageCount, image.sourceRom);
    core.Ops().ReCalPackets();
    const std::string fingerprint = core.Fingerprint();
    // In JSON the fingerprint is repeated in each row's object instead, so each line can be used
    // alone.
    if (!console::Json()) std::cout << "Fingerprint: " << fingerprint << "\n";
    const bool hex = a.options.count("--hex") > 0;
    // The hex text is only made where it is printed: with --hex, and always in JSON.
    const bool bytesShown = hex || console::Json();
    for (int16_t i = 0; i < core.Pages.Count(); ++i) {
        const PageInfo& row = core.Pages.Row(i);
        std::string classes, bytes;
        // Stops at the row's length or at 32 bytes, whichever comes first, so a row claiming more
        // is not followed past byte 31.
        for (int16_t b = 0; b < row.Length && b < 32; ++b) {
            // One digit per byte, in the same order as the bytes, so a column in this text finds
            // its byte. It works for classes 0 to 9.
            classes += static_cast<char>('0' + row.ByteClass[static_cast<size_t>(b)]);
            if (!bytesShown) continue;
            // Exactly two digits, the space and the terminator: byte 0x0A gives "0A ".
            char h[4];
            std::snprintf(h, sizeof h, "%.2X ", row.Data[static_cast<size_t>(b)]);
            bytes += h;
        }
        if (console::Json()) {
            const bool reg = row.Kind == KindAppRegister;
            // Removes the space after the last byte. The test is needed for a row of length 0,
            // since pop_back on an empty string is undefined.
            if (!bytes.empty()) bytes.pop_back();
            // The register has no page number: null.
            console::JsonLine(
                JsonText({{"row", i},
                          {"caption", Trimmed(row.Caption)},
                          {"kind", reg ? "register" : "page"},
                          {"page", reg ? nlohmann::ordered_json() : nlohmann::ordered_json(row.PageNum)},
                          {"classes", classes},
                          {"bytes", bytes},
                          {"fingerprint", fingerprint}}));
            continue;
        }
        std::cout << row.Caption << "\n" << classes << "\n";
        if (hex) std::cout << bytes << "\n";
    }
    return ExitOk;
}

// ---- read -------------------------------------------------------------------

namespace {

// Also the device's row in the production record; false, with the reason
// said, when the record could not keep it.
bool ReadResult(ProductionRecord& station, const RunContext& run, const std::string& file,
                const std::string& rom, const std::string& type, int pages, Result result,
                const std::string& reason, const std::string& fingerprint = "") {
    // The JSON line is made before the record is tried, so the result is reported even when the
    // row cannot be kept. The fingerprint stays empty for reads that ended before one was worked
    // out.
    console::JsonLine(JsonText({{"time", IsoTime(std::time(nullptr))},
                                {"command", "read"},
                                {"file", file},
                                {"rom", rom},
                                {"type", type},
                                {"pages", pages},
                                {"result", ResultWord(result)},
                                {"reason", reason},
                                {"fingerprint", fingerprint},
                                {"version", run.version},
                                {"port", run.port},
                                {"station", run.station},
                                {"operator", run.operatorName}}));
    if (rom.empty()) return true;  // no device was met
    // A copy, so that the caller's run keeps its own values. In a read the device is itself the
    // source, hence its number goes in both as the source here and as the row's device below.
    RunContext row = run;
    row.image = file;
    row.fingerprint = fingerprint;
    row.sourceRom = rom;
    DeviceRecord d;
    d.rom = rom;
    d.type = type;
    d.pagesTotal = pages;
    d.result = result;
    d.verification = "not-run";
    d.reason = reason;
    if (station.Add(row, d)) return true;
    CliOperator::Complain(RecordFailedText(station));
    return false;
}

}  // namespace

// Works in stages: options, the output file, the record, the driver and port, the read cycle, and
// then its outcome. Each outcome that is not a full read returns from its own block with a
// message, a result and an exit status; only what remains at the end is saved.
int Read(const Args& a) {
    auto out = a.options.find("--out");
    if (out == a.options.end()) return Usage("read needs --out FILE", "read");
    if (!a.positional.empty())
        return Usage("read takes its file with --out FILE, not " + a.positional[0], "read");
    DeviceOptions o;
    // The option parsers return a status only when they have refused something; an empty return
    // means go on.
    if (auto status = ParseDeviceOptions(a, o)) return *status;
    std::optional<std::pair<int, int>> range;
    if (auto r = a.options.find("--range"); r != a.options.end() && !(range = ParseRange(r->second)))
        return Usage("--range takes START-END, 0 <= START <= END <= 255", "read");
    std::string expected;
    if (auto status = ParseExpectOption(a, expected)) return *status;
    std::string serial;
    if (auto status = ParseSerialOption(a, serial)) return *status;
    RunContext run{"read", out->second, "", "", "", "", "", ""};
    if (auto status = ParseRecordOptions(a, run)) return *status;
    // A read can take minutes; finding out afterwards that the image cannot
    // be kept would waste them.
    if (const auto problem = CheckWritable(out->second)) {
        CliOperator::Complain("duplicon-cli: " + *problem);
        return ExitUsage;
    }
    // An image already kept is the operator's work: replaced only when asked.
    std::error_code ec;
    // With an error code given, this call does not throw, and a missing file comes back as a
    // status for which exists() is false. It follows links, so a link to a regular file counts as
    // one.
    const auto existing = std::filesystem::status(Utf8Path(out->second), ec);
    if (std::filesystem::exists(existing) && !std::filesystem::is_regular_file(existing)) {
        CliOperator::Complain("duplicon-cli: " + out->second +
                              " is not a regular file (a pipe or a device); --force replaces regular files "
                              "only: name another file with --out");
        return ExitUsage;
    }
    // Comes after the test for pipes and devices, so --force cannot get past that one.
    if (!a.options.count("--force") && std::filesystem::exists(existing)) {
        CliOperator::Complain("duplicon-cli: " + out->second +
                              " exists; read --force replaces it, or name another file with --out");
        return ExitUsage;
    }

    // Opened before the driver, so that a record out of order is found before anyone waits for a
    // device.
    auto station = OpenStationRecord(a);
    if (!station) return ExitUsage;

    Engine e(console::Quiet());
    Configure(e, a, o);
    if (!e.LoadDriverLibrary()) return ExitUsage;
    // The type is looked up first, then the port is started, then verified. A failure at any step
    // returns before the read begins, with no row written, as no device has been met.
    if (o.port && !e.PortTypeKnown(*o.port)) return ExitPort;
    if (!e.Start({}, o.port)) return ExitPort;
    if (int s = e.VerifyPort(); s != ExitOk) return s;
    run.port = PortName(e);
    PkGenCore& core = *e.core;
    // Careful unless asked otherwise, whatever the window program's option.
    core.CarefulSourceRead = a.options.count("--plain-read") == 0;
    // The range has to be set before ReadButtonClick below starts the cycle. Without --range the
    // setup is left as it is.
    if (range) {
        core.Setup.PagesRadioClick(1);
        core.Setup.SetEndSpin(range->second);
        core.Setup.SetStartSpin(range->first);
    }
    // Any other device is passed over as if it were not there.
    e.ops->only = serial;
    SayBenchErrors(e.driver);
    e.op.Say("Waiting for the source device...");
    core.ReadButtonClick();
    // Throws away the messages from before and during the start, so that the loop sees new ones
    // only. Echo goes off because this function words the outcome itself and would otherwise say
    // it twice.
    e.op.TakeNew();
    e.op.echo = false;
    std::optional<std::string> refusal;
    // Set once the source's size is known and the range asked for misses it.
    std::optional<std::string> rangeRefusal;
    bool rangeChecked = false;
    // The first function is the loop's work and returns true when the read is over, for better or
    // worse. The other two describe the state: still looking for a device or having lost it, and
    // reading.
    const RunEnd end = e.Run(
        [&] {
            // A plain message from the cycle is taken as a refusal; if several arrive in one turn,
            // the last one is kept.
            for (const auto& ev : e.op.TakeNew())
                if (ev.kind == OperatorEvent::Plain) refusal = ev.text;
            // Waits until the cycle is reading and the page count is known. The flag makes this
            // happen once, or the warning would come back on each turn.
            if (range && !rangeChecked && core.Mode == CycleMode::ReadSource && core.PageCount > 0) {
                rangeChecked = true;
                // The cycle reads a start beyond the device from page 0 and
                // stops at its last page: what the range asked for is said,
                // not guessed at.
                const int last = core.PageCount - 1;
                const std::string pages =
                    std::to_string(core.PageCount) + " pages, 0 to " + std::to_string(last);
                // For a device of 16 pages last is 15: a range of 20-30 is refused, while 10-30
                // gives the warning and reads pages 10 to 15.
                if (range->first > last) {
                    rangeRefusal = "--range " + std::to_string(range->first) + "-" +
                                   std::to_string(range->second) + " lies beyond this device's " + pages +
                                   "; nothing read";
                    // The same call that began the cycle, made again to stop it. Returning true
                    // ends the run, and rangeRefusal tells the code below why.
                    core.ReadButtonClick();
                    return true;
                }
                if (range->second > last)
                    CliOperator::Complain("duplicon-cli: warning: this device has " + pages + "; pages " +
                                          std::to_string(range->first) + " to " + std::to_string(last) +
                                          " are read, not " + std::to_string(range->first) + " to " +
                                          std::to_string(range->second) + ".");
            }
            // The total is at least 1, so the bar is never given a total of zero while the page
            // count is unknown.
            if (core.Mode == CycleMode::ReadSource)
                console::Bar("Reading " + RomText(core.Rom), core.Pages.Count(),
                             std::max<int>(core.PageCount, 1));
            return refusal || core.Mode == CycleMode::Idle || core.Mode == CycleMode::ReadGivenUp;
        },
        [&] { return core.Mode == CycleMode::FindSource || core.NoDeviceVisible; },
        [&] { return core.Mode == CycleMode::ReadSource; });
    // A device was met when the search filled in its number.
    const bool started = std::any_of(core.Rom.begin(), core.Rom.end(), [](int16_t b) { return b != 0; });
    const std::string rom = started ? RomText(core.Rom) : "";
    const std::string type = started ? TypeName(core) : "";
    const std::string device = rom + " (" + type + ")";
    // The order of these blocks decides which cause is reported. An interruption comes first,
    // ahead of anything the cycle said in the same turn.
    if (end == RunEnd::Interrupted) {
        const int signal = InterruptSignal();
        CliOperator::Complain(std::string("duplicon-cli: interrupted by ") + SignalName(signal) +
                              (core.Mode == CycleMode::ReadSource ? ": the read of " + device + " stopped"
                                                                  : " while waiting for a source") +
                              "; nothing saved to " + out->second + ".");
        ReadResult(*station, run, out->second, rom, type, core.Pages.Count(), Result::Interrupted,
                   SignalName(signal));
        return InterruptedStatus(signal);
    }
    // Tested before the cycle's own refusal. Both kinds are recorded with 0 pages, unlike the
    // failures below, which give the rows read so far.
    if (rangeRefusal) {
        CliOperator::Complain(device + ": refused (range) - " + *rangeRefusal + ".");
        ReadResult(*station, run, out->second, rom, type, 0, Result::Refused, "range");
        return ExitRefused;
    }
    if (refusal) {
        // When the text matches no known reason, "type" is recorded.
        const std::string reason = RefusalReason(*refusal).value_or("type");
        CliOperator::Complain(device + ": refused (" + reason + ") - " + *refusal);
        ReadResult(*station, run, out->second, rom, type, 0, Result::Refused, reason);
        return ExitRefused;
    }
    if (end == RunEnd::TimedOut) {
        const std::string reason = "the read did not finish within the timeout of " + SecondsText(e.timeout) +
                                   " (its reads never agreed: a noisy bus or a failing device)";
        CliOperator::Complain(device + ": failed after " + std::to_string(core.Pages.Count()) + " of " +
                              std::to_string(core.PageCount) + " pages: " + reason);
        ReadResult(*station, run, out->second, rom, type, core.Pages.Count(), Result::Failed, reason);
        return ExitRefused;
    }
    // The wait can run out in two ways. If the cycle is still in ReadSource, a source was met and
    // then left, which is a failed device; otherwise none came, and the exit status says no
    // device.
    if (end == RunEnd::Waited) {
        const std::string reason =
            core.Mode == CycleMode::ReadSource
                ? "the source left the bus and did not come back within the wait of " + SecondsText(e.wait)
                : "no source device within the wait of " + SecondsText(e.wait);
        CliOperator::Complain(
            (core.Mode == CycleMode::ReadSource ? device + ": failed: " : "duplicon-cli: ") + reason + ".");
        ReadResult(*station, run, out->second, rom, type, core.Pages.Count(), Result::Failed, reason);
        return core.Mode == CycleMode::ReadSource ? ExitRefused : ExitNoDevice;
    }
    // The last message is taken as the cause. The list may be empty, and back() on it would be
    // undefined, hence the fallback text.
    if (core.Mode == CycleMode::ReadGivenUp) {
        const std::string reason = e.op.events.empty() ? "the read failed" : e.op.events.back().text;
        CliOperator::Complain(device + ": failed: " + reason);
        ReadResult(*station, run, out->second, rom, type, core.Pages.Count(), Result::Failed, reason);
        return ExitRefused;
    }
    // Draws the bar full, since the run may end before the loop has shown the last rows.
    console::Bar("Reading " + rom, core.Pages.Count(), core.Pages.Count());
    console::BarBreak();
    const std::string fingerprint = core.Fingerprint();
    // --quiet keeps to errors; the saved file and --json carry all of it.
    if (!console::Json() && !console::Quiet())
        std::cout << core.TypeLabel << "\n" << core.ROMLabel << "\nFingerprint: " << fingerprint << "\n";
    // An image other than the expected one is not saved, but its fingerprint goes into the row, so
    // it can be seen later what was read. This refusal hides the outer one, which is empty by now.
    if (const auto refusal = ExpectRefusal(core, expected)) {
        CliOperator::Complain(device + ": failed: " + *refusal + " Nothing saved to " + out->second + ".");
        ReadResult(*station, run, out->second, rom, type, core.Pages.Count(), Result::Failed, *refusal,
                   fingerprint);
        return ExitRefused;
    }
    // The source's own number travels with the image under a key of its
    // own, which loaders ignore, so a later write can pass the master over.
    const std::string text = ImageFileTextWithSource(core.Pages, core.SourceRom);
    std::string error;
    // A failed save is recorded as a failed read, with the file error as its reason.
    if (!WriteFileAtomically(out->second, text, error)) {
        CliOperator::Complain("duplicon-cli: " + error);
        ReadResult(*station, run, out->second, rom, type, core.Pages.Count(), Result::Failed, error,
                   fingerprint);
        return ExitUsage;
    }
    // The record knows the master before any write could meet it.
    if (!station->KeepImage(fingerprint, text, rom)) {
        CliOperator::Complain(RecordFailedText(*station));
        return ExitUsage;
    }
    if (!ReadResult(*station, run, out->second, rom, type, core.Pages.Count(), Result::Read, "", fingerprint))
        return ExitUsage;
    // With a serial given, the user has already named the device, so which one was read needs no
    // telling.
    if (serial.empty()) SayWhichDevice(e, rom, type, "read");
    e.op.Say("Saved " + std::to_string(core.Pages.Count()) + " rows to " + out->second);
    return ExitOk;
}
