// ports, show and read: looking at the bus, at an image, and reading a
// source device into an image.
#include <cstdio>
#include <iostream>

#include "cli/Commands.h"
#include "cli/Engine.h"
#include "store/CopyImageFile.h"
#include "store/SourceRom.h"

int Ports(const Args& a) {
    Engine e(a.options.count("--quiet") > 0);
    if (!e.LoadDriverLibrary()) return ExitUsage;
    char text[OVFS_TEXT_SIZE] = {};
    e.glob.Driver.Get_Version(text);
    std::cout << "Main Driver: " << text << "\n";
    for (int16_t t = 0; t < 16; ++t) {
        char type[OVFS_TEXT_SIZE] = {};
        if (e.glob.Driver.OvGetTypeVersion(t, type) > 0) std::cout << "Type " << t << ": " << type << "\n";
    }
    auto port = a.options.find("--port");
    if (port == a.options.end()) return ExitOk;
    const auto choice = ParsePort(port->second);
    if (!choice) return Usage("--port takes TYPE:NUM, each 0 to 15", "ports");
    if (!e.Start({}, choice)) return ExitPort;
    const int status = e.VerifyPort();
    if (status == ExitOk)
        std::cout << "Port " << port->second << " verified:" << e.core->StatusBarText << "\n";
    return status;
}

// ---- show -------------------------------------------------------------------

int Show(const Args& a) {
    if (a.positional.size() != 1) return Usage("show takes one FILE", "show");
    CliOperator op;
    GenGlob glob;
    PkGenCore core(glob, op);
    const bool loaded = core.Ops().LoadPuckletFileMap(a.positional[0]);
    for (const auto& ev : op.events)
        if (ev.kind == OperatorEvent::Plain || ev.kind == OperatorEvent::Error) return ExitUsage;
    if (!loaded) {
        CliOperator::Complain("No rows in " + a.positional[0] + ".");
        return ExitUsage;
    }
    core.Ops().ReCalPackets();
    const bool hex = a.options.count("--hex") > 0;
    for (int16_t i = 0; i < core.Pages.Count(); ++i) {
        const PageInfo& row = core.Pages.Row(i);
        std::string classes, bytes;
        for (int16_t b = 0; b < row.Length && b < 32; ++b) {
            classes += static_cast<char>('0' + row.ByteClass[static_cast<size_t>(b)]);
            if (!hex) continue;  // the hex line is only made when it is printed
            char h[4];
            std::snprintf(h, sizeof h, "%.2X ", row.Data[static_cast<size_t>(b)]);
            bytes += h;
        }
        std::cout << row.Caption << "\n" << classes << "\n";
        if (hex) std::cout << bytes << "\n";
    }
    return ExitOk;
}

// ---- read -------------------------------------------------------------------

int Read(const Args& a) {
    auto out = a.options.find("--out");
    if (out == a.options.end()) return Usage("read needs --out FILE", "read");
    std::optional<PortChoice> port;
    if (auto p = a.options.find("--port"); p != a.options.end() && !(port = ParsePort(p->second)))
        return Usage("--port takes TYPE:NUM, each 0 to 15", "read");
    std::optional<std::pair<int, int>> range;
    if (auto r = a.options.find("--range"); r != a.options.end() && !(range = ParseRange(r->second)))
        return Usage("--range takes START-END, 0 <= START <= END <= 255", "read");
    const auto wait = ParseWait(a);
    if (!wait) return Usage("--wait takes a number of seconds", "read");

    Engine e(a.options.count("--quiet") > 0);
    e.wait = *wait;
    e.pace = a.options.count("--pace") > 0;
    if (!e.LoadDriverLibrary()) return ExitUsage;
    if (!e.Start({}, port)) return ExitPort;
    if (int s = e.VerifyPort(); s != ExitOk) return s;
    PkGenCore& core = *e.core;
    if (range) {
        core.Setup.PagesRadioClick(1);
        core.Setup.SetEndSpin(range->second);
        core.Setup.SetStartSpin(range->first);
    }
    e.op.Say("Waiting for the source device...");
    core.ReadButtonClick();
    e.op.TakeNew();
    bool refused = false;
    const bool finished = e.Run(
        [&] {
            for (const auto& ev : e.op.TakeNew())
                if (ev.kind == OperatorEvent::Plain) refused = true;
            if (core.Mode == 2)
                Progress(e.op, "Reading", core.Pages.Count(), std::max<int>(core.PageCount, 1));
            return refused || core.Mode == 0 || core.Mode == 4;
        },
        [&] { return core.Mode == 1 || core.NoDeviceVisible; });
    if (refused) return ExitRefused;
    if (!finished) {
        CliOperator::Complain("No source device within the wait.");
        return ExitNoDevice;
    }
    if (core.Mode == 4) return ExitRefused;
    std::cout << core.TypeLabel << "\n" << core.ROMLabel << "\n";
    // The source's own number travels with the image under a key of its
    // own, which loaders ignore, so a later write can pass the master over.
    const std::string text = ImageFileTextWithSource(core.Pages, core.SourceRom);
    std::string error;
    if (!WriteFileAtomically(out->second, text, error)) {
        CliOperator::Complain(error);
        return ExitUsage;
    }
    e.op.Say("Saved " + std::to_string(core.Pages.Count()) + " rows to " + out->second);
    return ExitOk;
}
