// verify: compares the device on the bus with a copy image file, writing
// nothing.
#include "cli/Commands.h"
#include "cli/Engine.h"

int Verify(const Args& a) {
    if (a.positional.size() != 1) return Usage("verify takes one FILE", "verify");
    const std::string file = a.positional[0];
    std::optional<PortChoice> port;
    if (auto p = a.options.find("--port"); p != a.options.end() && !(port = ParsePort(p->second)))
        return Usage("--port takes TYPE:NUM, each 0 to 15", "verify");
    const auto wait = ParseWait(a);
    if (!wait) return Usage("--wait takes a number of seconds", "verify");

    Engine e(a.options.count("--quiet") > 0);
    e.wait = *wait;
    e.pace = a.options.count("--pace") > 0;
    if (int s = e.OpenWithImage(file, port); s != ExitOk) return s;

    PkGenCore& core = *e.core;
    e.op.Say("Waiting for a device to compare with " + file + "...");
    core.VerifyButtonClick();
    std::optional<int> result;
    const bool finished = e.Run(
        [&] {
            for (const auto& ev : e.op.TakeNew()) {
                if (ev.kind == OperatorEvent::Information) {
                    e.op.Say(RomText(core.Rom) + " holds the image");
                    result = ExitOk;
                } else if (ev.kind == OperatorEvent::Plain || ev.kind == OperatorEvent::Warning) {
                    // A refusal or a difference; the message has been shown.
                    if (core.LastDifference)
                        e.op.Say(RomText(core.Rom) + ": " + VerifyFailedText(*core.LastDifference));
                    result = ExitRefused;
                }
            }
            if (core.Mode == 10)
                Progress(e.op, "Verifying " + RomText(core.Rom), core.VerifyIndex, core.Pages.Count());
            return result.has_value();
        },
        [&] { return core.Mode == 6 || core.NoDeviceVisible; });
    if (result) return *result;
    if (!finished) CliOperator::Complain("No device within the wait.");
    return ExitNoDevice;
}
