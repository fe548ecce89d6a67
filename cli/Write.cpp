// write: one image onto destination devices, one after another, with one
// record for every device touched, whatever became of it.
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "bus/Platform.h"
#include "cli/BenchErrors.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/Expect.h"
#include "cli/Gang.h"
#include "cli/Job.h"
#include "cli/Record.h"
#include "cli/Signals.h"
#include "cli/Station.h"
#include "store/SourceRom.h"
#include "write/Verify.h"

namespace {

bool DeviceMode(CycleMode mode) {
    return mode == CycleMode::WritePages || mode == CycleMode::ProgramEprom ||
           mode == CycleMode::CheckBlank || mode == CycleMode::ReadBack;
}

// Rows of the image already on the device when the cycle stopped in `mode`.
int PagesWritten(const PkGenCore& core, CycleMode mode) {
    if (mode == CycleMode::WritePages || mode == CycleMode::ProgramEprom) return core.WriteIndex;
    if (mode == CycleMode::ReadBack) return core.Pages.Count();
    return 0;
}

// The engine's words for the window's option, said as this program's: the
// operator of the command line has no menu to look at.
std::string CommandLineWords(std::string text) {
    const std::string menu = "Options > Write Blank Devices Only is checked";
    if (const auto at = text.find(menu); at != std::string::npos)
        text.replace(at, menu.size(), "--blank-only was given");
    return text;
}

}  // namespace

int Write(const Args& a) {
    if (a.options.count("--job") && !a.options.count("--gang-worker")) return JobWrite(a);
    if (a.portList.size() > 1 || a.options.count("--ports")) return GangWrite(a);
    return WriteWith(a, nullptr, nullptr);
}

int WriteWith(const Args& a, std::unique_ptr<ProductionRecord> station, const Job* job) {
    if (a.positional.size() != 1) return Usage("write takes one FILE", "write");
    const std::string file = a.positional[0];
    DeviceOptions o;
    if (auto status = ParseDeviceOptions(a, o)) return *status;
    int count = 1;
    if (auto c = a.options.find("--count"); c != a.options.end()) {
        const auto n = ParseWholeNumber(c->second);
        if (!n || *n < 0)
            return Usage("--count takes a whole number: the copies to make, or 0 to write until stopped",
                         "write");
        count = *n;
    }
    std::string serial;
    if (auto status = ParseSerialOption(a, serial)) return *status;
    std::optional<std::pair<int, int>> protect;
    if (auto p = a.options.find("--protect"); p != a.options.end() && p->second != "all") {
        if (!(protect = ParseRange(p->second)))
            return Usage("--protect takes all or START-END, pages from 0 to 255 with START <= END", "write");
    }
    std::string expected;
    if (auto status = ParseExpectOption(a, expected)) return *status;
    RunContext run{"write", file, "", "", "", "", "", ""};
    if (auto status = ParseRecordOptions(a, run)) return *status;
    // Until stopped: only Ctrl-C or SIGTERM ends the run.
    const bool endless = count == 0;
    RunLog log;
    if (auto l = a.options.find("--log"); l != a.options.end()) {
        std::string error;
        if (!log.Open(l->second, error)) {
            CliOperator::Complain("duplicon-cli: " + error);
            return ExitUsage;
        }
    }

    // The orchestrator of a gang records for its workers.
    if (!station && !a.options.count("--gang-worker") && !(station = OpenStationRecord(a))) return ExitUsage;

    Engine e(console::Quiet());
    Configure(e, a, o);
    if (int s = e.OpenWithImage(file, o.port); s != ExitOk) return s;

    PkGenCore& core = *e.core;
    if (const auto refusal = ExpectRefusal(core, expected)) {
        CliOperator::Complain("duplicon-cli: " + *refusal + " Nothing written.");
        return ExitUsage;
    }
    core.ExpectedImage = expected;
    e.op.Say("Image fingerprint: " + core.Fingerprint());
    core.Setup.RequiredSN = serial;
    // Verified unless asked otherwise, whatever the window program's option.
    core.VerifyAfterWriting = a.options.count("--no-verify") == 0;
    // Refuses a read/write destination that holds data anywhere the image
    // goes (refused: not blank); off unless asked, as reusing devices is
    // normal.
    core.WriteBlankOnly = a.options.count("--blank-only") > 0;
    if (protect) {
        // The write-protect range lives inside the copy range; open that up.
        core.Setup.SetEndSpin(255);
        core.Setup.WPRadioClick(1);
        core.Setup.SetWPEndSpin(protect->second);
        core.Setup.SetWPStartSpin(protect->first);
    }
    run.sourceRom = core.SourceRom;
    run.fingerprint = core.Fingerprint();
    run.port = PortName(e);
    if (job) {
        // The rows name the image as the job does, not the run's own copy.
        run.image = job->image;
        if (run.fingerprint != job->fingerprint) {
            CliOperator::Complain("duplicon-cli: the image of job " + job->name + " reads as fingerprint " +
                                  run.fingerprint + ", not the job's " + job->fingerprint +
                                  ". Nothing written.");
            return ExitUsage;
        }
    }
    if (station) {
        if (!station->KeepImage(run.fingerprint, ImageFileTextWithSource(core.Pages, core.SourceRom),
                                core.SourceRom)) {
            CliOperator::Complain(RecordFailedText(*station));
            return ExitUsage;
        }
        e.ops->guard = [&](const std::string& rom) -> std::optional<std::pair<std::string, std::string>> {
            if (job)
                if (auto wrongType = JobTypeGuard(*job, rom)) return wrongType;
            const auto why = RecordGuard(*station, rom, run.fingerprint, serial);
            if (!why) return std::nullopt;
            return std::pair{why->reason, why->message};
        };
    }
    // Run by a gang: the gang hands out the copies and shows the progress.
    std::unique_ptr<GangLink> gang;
    if (a.options.count("--gang-worker")) gang = std::make_unique<GangLink>(run.port);
    const int total = core.Pages.Count();

    int copies = 0;
    bool anyFailed = false;
    CycleMode modeBefore = CycleMode::Idle;
    // The destination being worked on, from the step that took it up to its
    // record.
    std::optional<DeviceRecord> current;
    // Its row in the production record, begun before its first page.
    std::string rowUid;
    auto record = [&](DeviceRecord r) {
        e.ops->passOver.insert(r.rom);
        // A master, or a finished copy, left on the bus is no failure of
        // the run.
        if (!IsCopy(r.result) && r.reason != "source" && r.reason != "master" && r.reason != "copied")
            anyFailed = true;
        // The record holds the device before the terminal says how it ended.
        const bool kept = !station || (rowUid.empty() ? station->Add(run, r) : station->Finish(rowUid, r));
        rowUid.clear();
        if (station) TellNotices(*station);
        {
            const std::lock_guard<std::mutex> lock(RecordMutex());
            Report(log, run, r, !gang && kept);
        }
        if (!kept) {
            console::BarBreak();
            CliOperator::Complain(ConsoleLine(r) + " - not in the production record");
            CliOperator::Complain(RecordFailedText(*station));
        }
        current.reset();
    };
    // The device in hand as it stood after the last step, for the last
    // words of a run ended while stuck inside a step.
    std::mutex inHandMutex;
    std::optional<DeviceRecord> inHand;
    auto ended = [&](Result result, const std::string& verification, const std::string& reason, int pages,
                     const std::string& message) {
        DeviceRecord r;
        r.rom = current ? current->rom : RomText(core.Rom);
        r.type = current ? current->type : TypeName(core);
        r.pagesWritten = pages;
        r.pagesTotal = total;
        r.result = result;
        r.verification = verification;
        r.reason = reason;
        r.message = message;
        record(r);
    };
    // Starts the search for the next destination afresh: the cycle is idle
    // after a failure of the bus.
    auto nextDevice = [&] {
        if (core.Mode == CycleMode::Idle || DeviceMode(core.Mode)) {
            if (core.WriteButtonCaption == CancelWriteCaption) core.WriteButtonClick();
            core.WriteButtonClick();
        }
    };
    const std::string verifyWord = core.VerifyAfterWriting ? "passed" : "skipped";

    SayBenchErrors(e.driver);
    e.op.Say("Waiting for a destination device...");
    e.op.echo = false;
    core.WriteButtonClick();
    // A device passed over without being worked on, by its ROM text.
    auto passedOver = [&](const std::string& rom, const std::string& reason, const std::string& message) {
        DeviceRecord r;
        r.rom = rom;
        RomNumber bytes{};
        for (size_t i = 0; i < 8; ++i)
            bytes[7 - i] = static_cast<int16_t>(std::stoi(rom.substr(i * 2, 2), nullptr, 16));
        std::string type = core.Catalog.Lookup(bytes[0]).Name;
        while (!type.empty() && type.back() == ' ') type.pop_back();
        r.type = type;
        r.pagesTotal = total;
        r.result = Result::Refused;
        r.verification = "not-run";
        r.reason = reason;
        r.message = message;
        record(r);
    };
    // How the run's last claim on the job was answered when it ended the run.
    std::optional<ClaimAnswer> jobEnd;
    // Claims a copy of the job for the device before its first page. While
    // the record is away, or while the job's last copies are in other
    // stations' hands (one may fail and be given back), no device is taken
    // up: the claim is asked again each second, within the wait.
    auto ClaimForJob = [&](const DeviceRecord& begun) {
        const auto since = std::chrono::steady_clock::now();
        bool said = false;
        for (;;) {
            const ClaimAnswer answer = station->Claim(run, begun, job->name, rowUid);
            TellNotices(*station);
            bool again = answer == ClaimAnswer::Away;
            if (answer == ClaimAnswer::Full) {
                const auto status = station->StatusOf(job->name);
                again = status && status->total.inHand > 0;
            }
            if (!again) return answer;
            if (!said) {
                console::BarBreak();
                CliOperator::Complain(
                    answer == ClaimAnswer::Away
                        ? "duplicon-cli: no device is started for job " + job->name +
                              " until the line's production record can be reached again"
                        : "duplicon-cli: the last copies of job " + job->name +
                              " are in other ports' hands; waiting to see whether one is given back");
                said = true;
            }
            if (e.wait.count() > 0 && std::chrono::steady_clock::now() - since >= e.wait) return answer;
            for (int i = 0; i < 10 && InterruptSignal() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (InterruptSignal() != 0) return answer;
        }
    };
    auto step = [&] {
        for (const std::string& rom : e.ops->notTheSerial)
            passedOver(rom, "serial", "not the ROM number asked for with --serial " + serial);
        e.ops->notTheSerial.clear();
        for (const std::string& rom : e.ops->sourceMet)
            passedOver(rom, "source",
                       "the device this image was read from; name it with --serial to write it again");
        e.ops->sourceMet.clear();
        for (const auto& g : e.ops->guarded) passedOver(g.rom, g.reason, g.message);
        e.ops->guarded.clear();
        if (gang && !current && gang->StopRequested()) return true;
        if (!current && DeviceMode(core.Mode)) {
            // Before its first page: a device the gang has no copy left
            // for is let go untouched.
            if (gang) {
                const GangLink::Answer answer = gang->Claim(RomText(core.Rom));
                if (answer == GangLink::Answer::Stop) {
                    if (core.WriteButtonCaption == CancelWriteCaption) core.WriteButtonClick();
                    return true;
                }
                if (answer == GangLink::Answer::Pass) {
                    e.ops->passOver.insert(RomText(core.Rom));
                    if (core.WriteButtonCaption == CancelWriteCaption) core.WriteButtonClick();
                    core.WriteButtonClick();
                    return false;
                }
            }
            current = DeviceRecord{};
            current->rom = RomText(core.Rom);
            current->type = TypeName(core);
            if (station && job) {
                DeviceRecord begun = *current;
                begun.pagesTotal = total;
                const ClaimAnswer answer = ClaimForJob(begun);
                TellNotices(*station);
                if (answer != ClaimAnswer::Granted) {
                    // The device is let go untouched.
                    if (core.WriteButtonCaption == CancelWriteCaption) core.WriteButtonClick();
                    jobEnd = answer;
                    current.reset();
                    return true;
                }
            } else if (station) {
                DeviceRecord begun = *current;
                begun.pagesTotal = total;
                rowUid = station->Begin(run, begun);
                TellNotices(*station);
                if (rowUid.empty()) {
                    // Not a page is written to a device the record cannot hold.
                    if (core.WriteButtonCaption == CancelWriteCaption) core.WriteButtonClick();
                    CliOperator::Complain(RecordFailedText(*station));
                    current.reset();
                    return true;
                }
            }
        }
        if (current && DeviceMode(core.Mode) && core.NoDeviceVisible) {
            // The device in hand has left the bus. Should another come
            // meanwhile, the operator has set the first aside: it is
            // recorded with what it got, and the new one is written,
            // instead of the run waiting on a device that is not coming.
            std::set<std::string> skip = e.ops->passOver;
            skip.insert(current->rom);
            if (core.PassesOverSource(core.SourceRom)) skip.insert(core.SourceRom);
            if (const auto other = e.LookAround(skip); other && (serial.empty() || *other == serial)) {
                console::BarBreak();
                ended(Result::Failed, "not-run",
                      "the device left the bus, and another (" + *other + ") came before it did",
                      PagesWritten(core, core.Mode), "");
                nextDevice();
            }
        }
        for (const auto& ev : e.op.TakeNew()) {
            if (ev.kind == OperatorEvent::Information) {
                console::BarDone();
                ++copies;
                ended(core.VerifyAfterWriting ? Result::Verified : Result::Written, verifyWord, "", total,
                      "");
                if (endless || copies < count) core.WriteButtonClick();
            } else if (ev.kind == OperatorEvent::Plain || ev.kind == OperatorEvent::Warning) {
                console::BarBreak();
                if (modeBefore == CycleMode::ReadBack && core.LastDifference) {
                    std::string where = VerifyFailedText(*core.LastDifference);
                    where.erase(0, std::string("verify-failed ").size());
                    ended(Result::VerifyFailed, "failed", where, total, ev.text);
                } else if (const auto reason = RefusalReason(ev.text)) {
                    ended(Result::Refused, "not-run", *reason, 0, CommandLineWords(ev.text));
                } else {
                    ended(Result::Failed, modeBefore == CycleMode::ReadBack ? "failed" : "not-run", ev.text,
                          PagesWritten(core, modeBefore), "");
                    nextDevice();
                }
            }
        }
        // A phase that ends well ends its bar full, before the next begins.
        if ((modeBefore == CycleMode::CheckBlank && core.Mode == CycleMode::ProgramEprom) ||
            ((modeBefore == CycleMode::WritePages || modeBefore == CycleMode::ProgramEprom) &&
             core.Mode == CycleMode::ReadBack))
            console::BarDone();
        const std::string rom = RomText(core.Rom);
        if (core.Mode == CycleMode::WritePages || core.Mode == CycleMode::ProgramEprom)
            console::Bar("Writing " + rom, core.WriteIndex, total);
        else if (core.Mode == CycleMode::CheckBlank)
            console::Bar("Checking blank " + rom, core.WriteIndex, total);
        else if (core.Mode == CycleMode::ReadBack)
            console::Bar("Verifying " + rom, core.VerifyIndex,
                         static_cast<int>(VerifyPlan(core.Pages, core.MemType).size()));
        if (gang) {
            const std::string type = current ? current->type : TypeName(core);
            if (core.Mode == CycleMode::WritePages || core.Mode == CycleMode::ProgramEprom)
                gang->Progress("writing", rom, core.WriteIndex, total, type, total);
            else if (core.Mode == CycleMode::CheckBlank)
                gang->Progress("blank-check", rom, core.WriteIndex, total, type, total);
            else if (core.Mode == CycleMode::ReadBack)
                gang->Progress("verifying", rom, core.VerifyIndex,
                               static_cast<int>(VerifyPlan(core.Pages, core.MemType).size()), type, total);
            else
                gang->Progress("waiting", "", copies, count);
        }
        modeBefore = core.Mode;
        {
            const std::lock_guard<std::mutex> lock(inHandMutex);
            inHand.reset();
            if (current && DeviceMode(core.Mode)) {
                inHand = *current;
                inHand->pagesWritten = PagesWritten(core, core.Mode);
                inHand->pagesTotal = total;
                if (core.Mode == CycleMode::ReadBack) {
                    inHand->pagesChecked = core.VerifyIndex;
                    inHand->checksTotal = static_cast<int>(VerifyPlan(core.Pages, core.MemType).size());
                }
            }
        }
        // A run whose log or record fails starts no further device.
        return (!endless && copies >= count) || log.Failed() || (station && station->Failed());
    };
    // Should a step never return (a device's write-back to a disk that
    // hangs) and the watch end the program after a signal, the device in
    // hand still gets its line: in the log when the log is free, on the
    // terminal in any case.
    SetLastWords([&] {
        std::optional<DeviceRecord> left;
        {
            const std::lock_guard<std::mutex> lock(inHandMutex);
            left = inHand;
        }
        if (!left) return;
        DeviceRecord& r = *left;
        const std::string by = std::string("interrupted by ") + SignalName(InterruptSignal());
        const std::string stuck = ", ended while the program waited on the system (the disk or the driver)";
        r.result = Result::Interrupted;
        if (r.pagesChecked >= 0) {
            r.verification = "interrupted";
            r.reason = by + " during the read-back, " + std::to_string(r.pagesChecked) + " of " +
                       std::to_string(r.checksTotal) + " checked" + stuck;
        } else {
            r.verification = "not-run";
            r.reason = by + stuck + "; at least " + std::to_string(r.pagesWritten) +
                       " pages written, the page in progress may be too";
        }
        std::unique_lock<std::mutex> lock(RecordMutex(), std::defer_lock);
        for (int i = 0; i < 60 && !lock.try_lock(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // What cannot block first: the JSON line (a gang records from it)
        // and the terminal's; the log last, since its disk may be the slow
        // one.
        const std::string time = IsoTime(std::time(nullptr));
        if (lock.owns_lock()) console::JsonLine(JsonRecord(time, run, r));
        if (!gang)
            console::Complain("duplicon-cli: " + ConsoleLine(r) +
                              (lock.owns_lock() && log.IsOpen() ? "" : " (not in the log)"));
        if (lock.owns_lock() && log.IsOpen() && !log.Add(CsvLine(time, run, r, log.Columns())))
            console::Complain("duplicon-cli: " + log.Error());
    });
    struct WordsCleared {
        ~WordsCleared() { SetLastWords({}); }
    } wordsCleared;
    RunEnd end;
    for (;;) {
        // A run until stopped waits for its next destination for as long as
        // it takes; the wait still bounds a device pulled in the middle.
        end = e.Run(
            step,
            [&] {
                return (!endless && core.Mode == CycleMode::FindDestination) ||
                       (core.Mode != CycleMode::FindDestination && core.NoDeviceVisible);
            },
            [&] { return DeviceMode(core.Mode); });
        step();  // what the last step reported
        if (end == RunEnd::Waited && endless) {
            console::BarBreak();
            if (current)
                ended(
                    Result::Failed, "not-run",
                    "the device left the bus and did not come back within the wait of " + SecondsText(e.wait),
                    PagesWritten(core, core.Mode), "");
            nextDevice();
            continue;
        }
        if (end != RunEnd::TimedOut) break;
        console::BarBreak();
        if (current)
            ended(Result::Failed, "not-run",
                  "the device did not finish within the timeout of " + SecondsText(e.timeout),
                  PagesWritten(core, core.Mode), "");
        nextDevice();
    }
    console::BarBreak();
    if (end == RunEnd::Interrupted) {
        const int signal = InterruptSignal();
        if (current && core.Mode == CycleMode::ReadBack) {
            // Written whole, checked in part: the record says which.
            DeviceRecord r;
            r.rom = current->rom;
            r.type = current->type;
            r.pagesWritten = total;
            r.pagesTotal = total;
            r.pagesChecked = core.VerifyIndex;
            r.checksTotal = static_cast<int>(VerifyPlan(core.Pages, core.MemType).size());
            r.result = Result::Interrupted;
            r.verification = "interrupted";
            r.reason = std::string("interrupted by ") + SignalName(signal) + " during the read-back, " +
                       std::to_string(r.pagesChecked) + " of " + std::to_string(r.checksTotal) + " checked";
            record(r);
        } else if (current) {
            ended(Result::Interrupted, "not-run", std::string("interrupted by ") + SignalName(signal),
                  PagesWritten(core, core.Mode), "");
        } else if (endless) {
            // The way a run until stopped ends: between two devices, nothing
            // is left half done.
            if (log.IsOpen() && !log.Close()) CliOperator::Complain("duplicon-cli: " + log.Error());
            e.op.Say("Stopped by " + std::string(SignalName(signal)) + "; " + std::to_string(copies) +
                     (copies == 1 ? " copy" : " copies") + " made.");
            core.Terminate(anyFailed ? ExitRefused : ExitOk);
            if (log.Failed()) return ExitUsage;
            return anyFailed ? ExitRefused : ExitOk;
        } else {
            CliOperator::Complain(std::string("duplicon-cli: interrupted by ") + SignalName(signal) +
                                  " while waiting for a destination; no device was being written.");
        }
        // Between two steps no session is open: the devices already hold
        // everything the record says.
        core.Terminate(InterruptedStatus(signal));
        return InterruptedStatus(signal);
    }
    if (jobEnd) {
        if (log.IsOpen() && !log.Close()) CliOperator::Complain("duplicon-cli: " + log.Error());
        const std::string here =
            std::to_string(copies) + (copies == 1 ? " copy" : " copies") + " made on this port";
        switch (*jobEnd) {
            case ClaimAnswer::Full:
                e.op.Say("Job " + job->name + " has all its " + std::to_string(job->count) + " copies; " +
                         here + ".");
                return log.Failed() ? ExitUsage : ExitOk;
            case ClaimAnswer::Closed:
                CliOperator::Complain("duplicon-cli: job " + job->name + " was closed; " + here + ".");
                return log.Failed() ? ExitUsage : ExitOk;
            case ClaimAnswer::Away:
                CliOperator::Complain(
                    "duplicon-cli: the line's production record " + station->Where() +
                    " could not be reached again within the wait of " + SecondsText(e.wait) + "; " + here +
                    ". The rows kept in the station's file are handed on at the next start.");
                return ExitUsage;
            case ClaimAnswer::NoJob:
                CliOperator::Complain("duplicon-cli: job " + job->name +
                                      " is gone from the production record " + station->Where() + "; " +
                                      here + ".");
                return ExitUsage;
            case ClaimAnswer::Failed:
            case ClaimAnswer::Granted:
                CliOperator::Complain(RecordFailedText(*station));
                return ExitUsage;
        }
    }
    const bool inHandLeft = end == RunEnd::Waited && current;
    if (inHandLeft) {
        ended(Result::Failed, "not-run",
              "the device left the bus and did not come back within the wait of " + SecondsText(e.wait),
              PagesWritten(core, core.Mode), "");
    }
    if (log.IsOpen() && !log.Close()) CliOperator::Complain("duplicon-cli: " + log.Error());
    if (log.Failed() || (station && station->Failed())) return ExitUsage;
    if (job && end == RunEnd::Waited && !inHandLeft) {
        // On a job the count is the line's: this port's share is whatever
        // the other stations left it.
        const std::string here =
            std::to_string(copies) + (copies == 1 ? " copy" : " copies") + " made on this port";
        const auto status = station->StatusOf(job->name);
        if (status && status->total.made >= job->count) {
            e.op.Say("Job " + job->name + " has all its " + std::to_string(job->count) + " copies; " + here +
                     ".");
            return ExitOk;
        }
        CliOperator::Complain("duplicon-cli: no further destination device within the wait of " +
                              SecondsText(e.wait) + "; " + here +
                              (status ? "; job " + job->name + ": " + std::to_string(status->total.made) +
                                            " of " + std::to_string(job->count) + " made on the line"
                                      : "") +
                              ".");
        return anyFailed ? ExitRefused : ExitNoDevice;
    }
    const std::string made = std::to_string(copies) + " of " + std::to_string(count) + " copies made";
    if (!endless && copies >= count) {
        // The copies asked for were made: a device refused or failed on the
        // way has its record and its line on standard error, and the batch
        // is done (a script counts on 0 for that).
        e.op.Say(made + ".");
        return ExitOk;
    }
    if (inHandLeft)
        CliOperator::Complain(
            "duplicon-cli: the device being written left the bus, and neither it nor "
            "another destination came within the wait of " +
            SecondsText(e.wait) + "; " + made + ".");
    else if (end == RunEnd::Waited)
        CliOperator::Complain("duplicon-cli: no further destination device within the wait of " +
                              SecondsText(e.wait) + "; " + made + ".");
    return anyFailed ? ExitRefused : ExitNoDevice;
}
