#include "soak/SoakRun.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>

#include "app/PkGenCore.h"
#include "simbus/SimControl.h"
#include "support/ScriptedOperator.h"
#include "support/SimBench.h"

namespace {

using Rng = std::mt19937_64;

struct Family {
    const char* code;
    int memType;
    int pages;
};

// Sources of every type that can be read, destinations of every type that
// can be written. Small parts keep a run short; the larger ones show the
// page-to-page paths.
constexpr Family kSources[] = {{"04", 1, 16}, {"08", 1, 4}, {"1A", 4, 16},
                               {"14", 3, 1},  {"09", 2, 4}, {"23", 6, 16}};
constexpr Family kWritable[] = {{"04", 1, 16}, {"0A", 1, 64}, {"1A", 4, 16}, {"09", 2, 4}, {"0B", 2, 64}};
constexpr Family kEeprom = {"14", 3, 1};

int Uniform(Rng& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}

bool Chance(Rng& rng, int percent) {
    return Uniform(rng, 1, 100) <= percent;
}

std::string Rom(Rng& rng, const char* family) {
    char text[17];
    std::snprintf(text, sizeof text, "%.2X%.6X%.6X", Uniform(rng, 0, 255), Uniform(rng, 0, 0xFFFFFF),
                  Uniform(rng, 0, 0xFFFFFF));
    return std::string(text, 14) + family;
}

// A number of firings: mostly a few, now and then for ever.
std::string Times(Rng& rng) {
    return Chance(rng, 10) ? "always" : std::to_string(Uniform(rng, 1, 15));
}

// A failure result the way drivers give them; 0 only for a few firings,
// since the failure rule never counts it and a read failing with 0 for ever
// is retried for ever, as it should be.
std::string Result(Rng& rng, std::string& times) {
    static constexpr int kResults[] = {-9, -8, -3, -2, -12, -100, 0};
    const int r = kResults[Uniform(rng, 0, 6)];
    if (r == 0 && times == "always") times = std::to_string(Uniform(rng, 1, 15));
    return std::to_string(r);
}

// Each fault the stand-in offers for a device, drawn with a chance of its
// own; the cell faults only where they can sit.
std::vector<std::string> DeviceFaults(Rng& rng, const Family& f, bool destination, int maxNoise) {
    std::vector<std::string> faults;
    if (Chance(rng, 30) && maxNoise > 0)
        faults.push_back("noise " + std::to_string(Uniform(rng, 1, maxNoise)) + " " +
                         std::to_string(Uniform(rng, 1, 1 << 30)));
    if (Chance(rng, 25))
        faults.push_back("pull-after-bytes " + std::to_string(Uniform(rng, 1, destination ? 1500 : 700)));
    if (Chance(rng, 20)) faults.push_back("scratchpad-readback " + Times(rng));
    if (Chance(rng, 20)) faults.push_back("scratchpad-header " + Times(rng));
    if (Chance(rng, 20)) faults.push_back("copy-status " + Times(rng));
    if (Chance(rng, 20)) {
        std::string times = Times(rng);
        const std::string result = Result(rng, times);
        faults.push_back("extended-read " + times + " " + result);
    }
    // A register that reads wrong the same way twice in a row reads as what
    // it holds: no reader can tell, so a source's lies only once. A
    // destination's register is checked against the known image.
    if (Chance(rng, 20))
        faults.push_back("register-readback " + (destination ? Times(rng) : std::string("1")));
    if (Chance(rng, 20)) {
        std::string times = Times(rng);
        const std::string result = Result(rng, times);
        faults.push_back("program-fail " + times + " " + result);
    }
    if (f.memType >= 1 && f.memType <= 4) {
        const int pageLimit = std::min(f.pages, 8) - 1;  // where the copies land
        if (Chance(rng, 20))
            faults.push_back("stuck-bit value=" + std::to_string(Uniform(rng, 0, 1)) +
                             " page=" + std::to_string(Uniform(rng, 0, pageLimit)) +
                             " seed=" + std::to_string(Uniform(rng, 1, 1 << 30)));
        if (Chance(rng, 20))
            faults.push_back("lost-write page=" + std::to_string(Uniform(rng, 0, pageLimit)) + " times=" +
                             (Chance(rng, 30) ? std::string("always") : std::to_string(Uniform(rng, 1, 3))) +
                             " seed=" + std::to_string(Uniform(rng, 1, 1 << 30)));
    }
    return faults;
}

// Port faults go on once the port is verified: they are about the copies,
// not about the port dialog. Resets that always fail, or sessions always
// refused, would hide every device for good, which is no test of the copy.
std::vector<std::string> PortFaults(Rng& rng) {
    std::vector<std::string> faults;
    if (Chance(rng, 20))
        faults.push_back("slow-reset " + std::to_string(Uniform(rng, 5, 500)) + " " +
                         std::to_string(Uniform(rng, 1, 20)));
    if (Chance(rng, 20)) {
        static constexpr int kResults[] = {3, 0, -1, -7, -200};
        faults.push_back("fail-reset " + std::to_string(kResults[Uniform(rng, 0, 4)]) + " " +
                         std::to_string(Uniform(rng, 2, 20)));
    }
    if (Chance(rng, 20)) faults.push_back("refuse-session " + std::to_string(Uniform(rng, 1, 15)));
    if (Chance(rng, 10))
        faults.push_back("setup-result " + std::to_string(Uniform(rng, -5, 5)) + " " +
                         std::to_string(Uniform(rng, 1, 5)));
    return faults;
}

std::string DeviceText(const std::string& rom, const Family& f, Rng& rng,
                       const std::vector<std::string>& faults, bool blank) {
    std::string text = "ROM=" + rom + "\n";
    if (!blank) {
        for (int p = 0; p < f.pages; ++p) {
            std::vector<uint8_t> bytes(32);
            for (auto& b : bytes) b = static_cast<uint8_t>(Uniform(rng, 0, 255));
            // EPROM pages left partly erased, as a programmed part holds them.
            if (f.memType == 2)
                for (auto& b : bytes)
                    if (Chance(rng, 20)) b = 0xFF;
            text += SimBench::PageLine(p, bytes);
        }
        if (f.memType == 3) {
            char reg[40] = {};
            for (int i = 0; i < 8; ++i) std::snprintf(reg + i * 3, 4, "%.2X ", Uniform(rng, 0, 255));
            text += std::string("APPLICATION REGISTER=") + reg + "\nLOCKED=1\n";
        }
    }
    for (const auto& fault : faults) text += "FAULT=" + fault + "\n";
    return text;
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The program with its port verified on a clean bench, as after start-up.
struct Program {
    SimClock clock;
    GenGlob glob{&clock};
    ScriptedOperator op;
    PkGenCore core{glob, op};

    bool Start() {
        glob.Driver = StaticSimDriver();
        glob.ProgramName = "Duplicon";
        glob.MsgTitle = "Duplicon";
        core.FormCreate({}, 1920, 1080);
        glob.PortType = 1;
        glob.PortNum = 0;
        glob.PortState = 3;
        if (!core.Port.FormCreate()) return false;
        for (int i = 0; i < 1000 && core.Mode == CycleMode::VerifyPort && !core.Terminated(); ++i)
            core.IdleTimerTimer();
        op.Clear();
        return core.Mode == CycleMode::Idle;
    }

    // Steps until `done` gives an answer, putting a pulled device back as
    // soon as the program has seen it gone, as the operator would.
    //
    // A device that answers every attempt as if it were absent (a copy
    // status or an address echo that is always wrong) keeps "No Device" on
    // the screen while it sits on the bus; the cycle retries it for as long
    // as it is there. The operator takes it off after a minute of that.
    void Run(Leg& leg, const std::string& rom, const SoakLimits& limits, const std::function<bool()>& done) {
        bool pulled = false;
        long noDeviceOnBus = 0;
        const uint32_t start = simbus::NowMs();
        for (leg.ticks = 0; !core.Terminated(); ++leg.ticks) {
            if (done()) return;
            if (leg.ticks * 20LL + (simbus::NowMs() - start) > limits.maxMs) break;
            const bool onBus = simbus::OnBus(rom);
            if (!onBus) {
                if (!pulled)
                    pulled = true;
                else if (core.NoDeviceVisible || core.Mode == CycleMode::Idle)
                    simbus::Plug(rom);
            }
            noDeviceOnBus = onBus && core.NoDeviceVisible ? noDeviceOnBus + 1 : 0;
            if (noDeviceOnBus > limits.noDeviceTicks) {
                leg.said = Said::Failure;
                leg.takenOff = true;
                leg.message = "\"No Device\" shown with the device on the bus; taken off";
                return;
            }
            core.IdleTimerTimer();
        }
        if (!done()) leg.said = Said::Hang;
    }

    // The first message of the leg decides what the program said.
    bool Said(Leg& leg) {
        for (const auto& e : op.events) {
            if (e.rfind("info:", 0) == 0) {
                leg.said = ::Said::Success, leg.message = e;
                return true;
            }
            if (e.rfind("plain:", 0) == 0 || e.rfind("warning:", 0) == 0) {
                leg.said = e.find("Could not") != std::string::npos ? ::Said::Failure : ::Said::Refusal;
                leg.message = e;
                return true;
            }
        }
        return false;
    }
};

// Counts the rows of the image that hold what the source holds.
void CompareWithSource(PkGenCore& core, const std::string& source, Leg& leg) {
    for (int16_t i = 0; i < core.Pages.Count(); ++i) {
        const PageInfo& row = core.Pages.Row(i);
        bool same = false;
        if (row.Kind == KindAppRegister) {
            const auto reg = simbus::AppRegister(source);
            same = reg && row.Length == 8 && std::equal(reg->begin(), reg->end(), row.Data.begin());
        } else {
            const auto page = simbus::PageData(source, row.PageNum);
            same = page && row.Length >= 1 && row.Length <= 32 &&
                   std::equal(row.Data.begin(), row.Data.begin() + row.Length, page->begin());
        }
        ++leg.rows;
        if (!same) {
            ++leg.wrongRows;
            leg.message += row.Kind == KindAppRegister ? std::string(" wrong: register")
                                                       : " wrong: page " + std::to_string(row.PageNum);
        }
    }
    leg.holdsImage = leg.rows > 0 && leg.wrongRows == 0;
}

bool DestinationIsImage(PkGenCore& core, const std::string& dest) {
    for (int16_t i = 0; i < core.Pages.Count(); ++i) {
        const PageInfo& row = core.Pages.Row(i);
        if (row.Kind == KindAppRegister) {
            const auto reg = simbus::AppRegister(dest);
            if (!reg || !std::equal(reg->begin(), reg->end(), row.Data.begin())) return false;
            continue;
        }
        const auto page = simbus::PageData(dest, row.PageNum);
        if (!page || !std::equal(row.Data.begin(), row.Data.begin() + row.Length, page->begin()))
            return false;
    }
    return true;
}

}  // namespace

const char* SaidText(Said s) {
    switch (s) {
        case Said::Success:
            return "success";
        case Said::Refusal:
            return "refusal";
        case Said::Failure:
            return "failure";
        case Said::Hang:
            return "hang";
    }
    return "?";
}

SoakRun RunOnce(const std::filesystem::path& bench, uint64_t seed, const SoakLimits& limits) {
    SoakRun run;
    run.seed = seed;
    Rng rng(seed);

    std::error_code ec;
    std::filesystem::remove_all(bench, ec);
    std::filesystem::create_directories(bench / "bus");
    std::filesystem::create_directories(bench / "spare");

    const Family& source = kSources[Uniform(rng, 0, std::size(kSources) - 1)];
    const Family& dest = source.memType == 3 ? kEeprom : kWritable[Uniform(rng, 0, std::size(kWritable) - 1)];
    run.source = Rom(rng, source.code);
    run.dest = Rom(rng, dest.code);
    const auto sourceFaults = DeviceFaults(rng, source, false, limits.maxSourceNoise);
    const auto destFaults = DeviceFaults(rng, dest, true, limits.maxDestNoise);
    const auto portFaults = PortFaults(rng);
    for (const auto& f : sourceFaults) run.faults.push_back("source: " + f);
    for (const auto& f : destFaults) run.faults.push_back("destination: " + f);
    for (const auto& f : portFaults) run.faults.push_back("port 1:0: " + f);
    WriteText(bench / "bus" / (run.source + ".pkd"),
              DeviceText(run.source, source, rng, sourceFaults, false));
    WriteText(bench / "spare" / (run.dest + ".pkd"), DeviceText(run.dest, dest, rng, destFaults, true));
    // The copy range: a few pages, so that the smaller destinations take it.
    const int lastPage =
        source.memType == 3 ? 0 : Uniform(rng, 0, std::min({source.pages, dest.pages, 8}) - 1);

    simbus::Reset();
    simbus::UseVirtualClock(true);
    if (const std::string error = simbus::LoadBench(bench.string()); !error.empty()) {
        run.read.message = "bench: " + error;
        return run;
    }
    Program p;
    if (!p.Start()) {
        run.read.message = "port not verified";
        return run;
    }
    for (const auto& f : portFaults) simbus::SetPortFault(1, 0, f);
    if (source.memType != 3) {
        p.core.Setup.PagesRadioClick(1);
        p.core.Setup.SetEndSpin(lastPage);
    }

    // ---- the read ----
    p.core.CarefulSourceRead = limits.careful;
    run.read.ran = true;
    p.core.ReadButtonClick();
    p.Run(run.read, run.source, limits, [&] {
        if (p.Said(run.read)) return true;
        if (p.core.Mode == CycleMode::Idle) {
            run.read.said = Said::Success;
            return true;
        }
        return false;
    });
    if (run.read.said == Said::Success) CompareWithSource(p.core, run.source, run.read);
    if (run.read.said != Said::Success || !run.read.holdsImage) {
        simbus::Reset();
        return run;
    }

    // ---- the copy ----
    simbus::Pull(run.source);
    simbus::Plug(run.dest);
    p.op.Clear();
    p.core.VerifyAfterWriting = limits.verify;
    run.copy.ran = true;
    p.core.WriteButtonClick();
    p.Run(run.copy, run.dest, limits, [&] { return p.Said(run.copy); });
    if (run.copy.said == Said::Success) run.copy.holdsImage = DestinationIsImage(p.core, run.dest);
    simbus::Reset();
    return run;
}
