// verify: compares the device on the bus with a copy image file, writing
// nothing.
#include "write/Verify.h"

#include "cli/BenchErrors.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/Expect.h"
#include "cli/Record.h"
#include "cli/Signals.h"
#include "cli/Station.h"

// The arguments are checked first, then the record is opened, then the image, so a mistake in the
// command is told before the engine starts. Events taken by `step` decide the result; what follows
// Run deals with a run that ended without one.
int Verify(const Args& a) {
    if (a.positional.size() != 1) return Usage("verify takes one FILE", "verify");
    const std::string file = a.positional[0];
    DeviceOptions o;
    if (auto status = ParseDeviceOptions(a, o)) return *status;
    std::string expected;
    if (auto status = ParseExpectOption(a, expected)) return *status;
    std::string serial;
    if (auto status = ParseSerialOption(a, serial)) return *status;
    // Only the command and the file are known yet; the ROM, fingerprint and port are filled in
    // once the image is open.
    RunContext run{"verify", file, "", "", "", "", "", ""};
    if (auto status = ParseRecordOptions(a, run)) return *status;

    auto station = OpenStationRecord(a);
    if (!station) return ExitUsage;

    Engine e(console::Quiet());
    Configure(e, a, o);
    if (int s = e.OpenWithImage(file, o.port); s != ExitOk) return s;

    PkGenCore& core = *e.core;
    if (const auto refusal = ExpectRefusal(core, expected)) {
        CliOperator::Complain("duplicon-cli: " + *refusal + " No device compared.");
        return ExitUsage;
    }
    // Both limits are set before VerifyButtonClick starts the cycle, so they hold from the first
    // device on.
    core.ExpectedImage = expected;
    core.Setup.RequiredSN = serial;
    run.sourceRom = core.SourceRom;
    run.fingerprint = core.Fingerprint();
    run.port = PortName(e);
    const int total = core.Pages.Count();
    // Never opened, so Report skips the CSV log; the row goes to the station's record instead.
    RunLog noLog;
    SayBenchErrors(e.driver);
    e.op.Say("Waiting for a device to compare with " + file + "...");
    // From here on `step` words the operator's events itself, and an echo would say them twice.
    e.op.echo = false;
    core.VerifyButtonClick();
    std::optional<int> result;
    bool recordFailed = false;
    auto report = [&](Result what, const std::string& verification, const std::string& reason,
                      const std::string& message) {
        DeviceRecord r;
        r.rom = RomText(core.Rom);
        r.type = TypeName(core);
        r.pagesTotal = total;
        r.result = what;
        r.verification = verification;
        r.reason = reason;
        r.message = message;
        // A comparison writes nothing: its row is whole when it is said.
        const bool kept = station->Add(run, r);
        // Passing `kept` leaves the terminal line to the complaint below when the row was not
        // stored, so the device is named once.
        Report(noLog, run, r, kept);
        if (!kept) {
            CliOperator::Complain(ConsoleLine(r) + " - not in the production record");
            CliOperator::Complain(RecordFailedText(*station));
            recordFailed = true;
        }
    };
    // The mode as the last step left it. The core may have moved on from ReadBack by the time its
    // event is taken, and the event would then not be tied to the read-back.
    CycleMode modeBefore = CycleMode::Idle;
    auto step = [&] {
        for (const auto& ev : e.op.TakeNew()) {
            console::BarBreak();
            if (ev.kind == OperatorEvent::Information) {
                report(Result::Matches, "passed", "", "");
                result = ExitOk;
            } else if (ev.kind == OperatorEvent::Plain || ev.kind == OperatorEvent::Warning) {
                // The order matters: a difference found in the read-back comes first, then a text
                // known as a refusal, and what is left counts as a failure.
                if (modeBefore == CycleMode::ReadBack && core.LastDifference) {
                    // The leading "verify-failed " is taken off, as ConsoleLine puts "verification
                    // failed at" before the place.
                    std::string where = VerifyFailedText(*core.LastDifference);
                    where.erase(0, std::string("verify-failed ").size());
                    report(Result::VerifyFailed, "failed", where, ev.text);
                } else if (const auto reason = RefusalReason(ev.text)) {
                    report(Result::Refused, "not-run", *reason, ev.text);
                } else {
                    report(Result::Failed, "failed", ev.text, "");
                }
                result = ExitRefused;
            }
        }
        if (core.Mode == CycleMode::ReadBack)
            console::Bar("Verifying " + RomText(core.Rom), core.VerifyIndex,
                         static_cast<int>(VerifyPlan(core.Pages, core.MemType).size()));
        modeBefore = core.Mode;
        return result.has_value();
    };
    const RunEnd end = e.Run(
        step, [&] { return core.Mode == CycleMode::FindDestination || core.NoDeviceVisible; },
        [&] { return core.Mode == CycleMode::ReadBack; });
    // Once more, for an event that came after the last step inside Run; otherwise a finished
    // comparison could be reported as interrupted or timed out.
    step();
    console::BarBreak();
    // Comes before the result, so a device that matches still gives a failing status when its row
    // was not kept.
    if (recordFailed) return ExitUsage;
    if (result) {
        // Without --serial the command line did not say which device was meant, so the one
        // compared is named.
        if (serial.empty()) SayWhichDevice(e, RomText(core.Rom), TypeName(core), "compared");
        return *result;
    }
    if (end == RunEnd::Interrupted) {
        const int signal = InterruptSignal();
        // A row is made only for a device whose read-back had begun; a wait cut short touched none
        // and gets just a message.
        if (core.Mode == CycleMode::ReadBack)
            report(Result::Interrupted, "not-run", std::string("interrupted by ") + SignalName(signal), "");
        else
            CliOperator::Complain(std::string("duplicon-cli: interrupted by ") + SignalName(signal) +
                                  " while waiting for a device.");
        // 128 plus the signal's number: SIGINT, which is 2, gives 130.
        return InterruptedStatus(signal);
    }
    // Still in ReadBack without a result: either the time ran out or the device went away, and the
    // reason tells which.
    if (core.Mode == CycleMode::ReadBack) {
        report(
            Result::Failed, "not-run",
            end == RunEnd::TimedOut
                ? "the read-back did not finish within the timeout of " + SecondsText(e.timeout)
                : "the device left the bus and did not come back within the wait of " + SecondsText(e.wait),
            "");
        return ExitRefused;
    }
    // No device was being read when the wait ended, so there is nothing to record.
    CliOperator::Complain("duplicon-cli: no device within the wait of " + SecondsText(e.wait) + ".");
    return ExitNoDevice;
}
