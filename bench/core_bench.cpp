// Benchmarks of the core on the simulated bus. Times here are only compared
// with one another (scripts/bench.sh prints ratios); none is a pass or fail.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/PkGenCore.h"
#include "read/Packets.h"
#include "simbus/Exports.h"
#include "simbus/SimControl.h"
#include "store/CopyImageFile.h"
#include "support/ScriptedOperator.h"
#include "support/SimBench.h"
#include "support/TempSettings.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Pattern(int page, int seed) {
    std::vector<uint8_t> bytes(32);
    for (int i = 0; i < 32; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>((page * 37 + i * 11 + seed * 5) & 0xFF);
    return bytes;
}

std::string Pages(int count, int seed) {
    std::string body;
    for (int p = 0; p < count; ++p) body += SimBench::PageLine(p, Pattern(p, seed));
    return body;
}

// Read/write parts of 16, 64 and 256 pages, by family code.
const char* FamilyOf(int pages) {
    return pages == 256 ? "0C" : pages == 64 ? "0A" : "04";
}

std::string Rom(int serial, int pages) {
    char rom[17];
    std::snprintf(rom, sizeof rom, "%012X00%s", serial, FamilyOf(pages));
    return rom;
}

// Files the bench holds beyond the devices at work: ROM-only parts in a
// folder of their own off the bus (stock/), or on the bus when `onBus`.
// Not spare/: the copies pull and plug their destinations through spare/,
// and a folder changed moments ago is listed again at each session (see
// docs/performance.md), which is not the steady state measured here.
void AddFiller(SimBench& bench, int count, bool onBus) {
    const fs::path dir = onBus ? bench.BusFolder() : bench.Folder() / "stock";
    fs::create_directories(dir);
    for (int i = 0; i < count; ++i) {
        char name[32], rom[17];
        std::snprintf(name, sizeof name, "filler%04d.pkd", i);
        std::snprintf(rom, sizeof rom, "%012X0001", 0x500000 + i);
        SimBench::WriteFile(dir / name, std::string("ROM=") + rom + "\n");
    }
}

// File times that recent cannot tell an edit in the same tick from none, so
// the bench reads such files again at each session; a bench at rest is what
// the steady state measures.
void LetTheBenchSettle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
}

void BM_PacketAnalysis256(benchmark::State& state) {
    TempSettings settings("bench");
    ScriptedOperator op;
    PageList list;
    int16_t count = 0;
    ImageLoadTarget target{list, count, op, [] {}};
    std::string image;
    for (int p = 0; p < 256; ++p) image += SimBench::PageLine(p, Pattern(p, 1));
    if (!LoadPuckletText(image, target)) state.SkipWithError("image did not load");
    for (auto _ : state) {
        ReCalPackets(list, 256);
        benchmark::DoNotOptimize(list.Row(0));
    }
}
BENCHMARK(BM_PacketAnalysis256);

void BM_LoadImage256(benchmark::State& state) {
    ScriptedOperator op;
    std::string image;
    for (int p = 0; p < 256; ++p) image += SimBench::PageLine(p, Pattern(p, 1));
    for (auto _ : state) {
        PageList list;
        int16_t count = 0;
        ImageLoadTarget target{list, count, op, [] {}};
        benchmark::DoNotOptimize(LoadPuckletText(image, target));
    }
}
BENCHMARK(BM_LoadImage256);

void BM_SaveImage256(benchmark::State& state) {
    ScriptedOperator op;
    PageList list;
    int16_t count = 0;
    ImageLoadTarget target{list, count, op, [] {}};
    std::string image;
    for (int p = 0; p < 256; ++p) image += SimBench::PageLine(p, Pattern(p, 1));
    if (!LoadPuckletText(image, target)) state.SkipWithError("image did not load");
    for (auto _ : state) benchmark::DoNotOptimize(ImageFileText(list));
}
BENCHMARK(BM_SaveImage256);

// Session open and end on a bench whose bus holds N device files.
void BM_SessionOpen(benchmark::State& state) {
    SimBench bench;
    AddFiller(bench, static_cast<int>(state.range(0)), /*onBus=*/true);
    bench.Reload();
    LetTheBenchSettle();
    // The first session after the pause reads the files once more: from
    // there on they are at rest.
    OvEndSession(OvExtendedStartSession(0, 1, nullptr));
    for (auto _ : state) {
        const int32_t h = OvExtendedStartSession(0, 1, nullptr);
        OvEndSession(h);
    }
}
BENCHMARK(BM_SessionOpen)->Arg(1)->Arg(100)->Arg(1000);

// The program's core on a bench with its port verified.
class Cycle {
public:
    explicit Cycle(int fillerFiles = 0) {
        if (fillerFiles > 0) {
            AddFiller(bench, fillerFiles, /*onBus=*/false);
            bench.Reload();
        }
        core.FormCreate({}, 1920, 1080);
        GenGlob& g = bench.Glob();
        g.PortType = 1;
        g.PortNum = 0;
        g.PortState = 3;
        ok = core.Port.FormCreate() && RunUntil([&] { return core.Mode != CycleMode::VerifyPort; }) &&
             core.Mode == CycleMode::Idle;
    }
    bool RunUntil(const std::function<bool()>& done, int* ticks = nullptr) {
        for (int i = 0; i < 200000 && !core.Terminated(); ++i) {
            if (done()) return true;
            core.IdleTimerTimer();
            if (ticks) ++*ticks;
        }
        return done();
    }
    // Reads a source of `pages` pages into the page list, then pulls it;
    // plugs nothing.
    bool ReadSource(int pages) {
        const std::string rom = Rom(1, pages);
        bench.AddDevice(rom, Pages(pages, 3));
        core.ReadButtonClick();
        return RunUntil([&] { return core.Mode == CycleMode::Idle; }) && !core.Pages.Empty() &&
               simbus::Pull(rom);
    }

    TempSettings settings{"bench"};
    SimBench bench;
    ScriptedOperator op;
    PkGenCore core{bench.Glob(), op};
    bool ok = false;
};

// A whole unpaced copy of an N-page image onto an N-page part, checked
// against what a copy is; args: pages, files off the bus. Each copy has a
// destination of its own, as at a bench: a device already copied from the
// image in hand is passed over while it stays on the bus, and one taken off
// and put back is never written twice.
void BM_Copy(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    Cycle c(static_cast<int>(state.range(1)));
    if (!c.ok || !c.ReadSource(pages)) return state.SkipWithError("no source read");
    LetTheBenchSettle();
    int serial = 100, steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Old contents that differ from the image's, so every page is
        // written again.
        const fs::path dest = c.bench.AddDevice(Rom(serial, pages), Pages(pages, 5 + serial % 2), true);
        ++serial;
        c.op.Clear();
        state.ResumeTiming();
        c.core.WriteButtonClick();
        if (!c.RunUntil([&] { return c.core.Mode == CycleMode::Idle; }, &steps))
            return state.SkipWithError("copy stalled");
        state.PauseTiming();
        bool complete = false;
        for (const std::string& e : c.op.events) complete |= e == "info:Duplicon:Copy Complete!";
        if (!complete) return state.SkipWithError("copy not complete");
        std::error_code gone;
        fs::remove(dest, gone);
        state.ResumeTiming();
    }
    state.counters["steps"] = benchmark::Counter(steps, benchmark::Counter::kAvgIterations);
    state.counters["pages"] = pages;
}
BENCHMARK(BM_Copy)->Args({16, 0})->Args({16, 999})->Args({64, 0})->Args({256, 0})->Unit(
    benchmark::kMillisecond);

// One step of each kind: waiting for a device, reading a page, writing a
// page (with its verification). Per step: the time over items.
void BM_StepWaiting(benchmark::State& state) {
    Cycle c;
    if (!c.ok || !c.ReadSource(16)) return state.SkipWithError("no source read");
    // A write with nothing on the bus: each step looks for a destination.
    c.core.WriteButtonClick();
    LetTheBenchSettle();
    for (auto _ : state) c.core.IdleTimerTimer();
    if (c.core.Mode == CycleMode::Idle) state.SkipWithError("the cycle stopped waiting");
}
BENCHMARK(BM_StepWaiting);

void BM_StepRead(benchmark::State& state) {
    Cycle c;
    if (!c.ok) return state.SkipWithError("port not verified");
    c.bench.AddDevice(Rom(1, 256), Pages(256, 3));
    LetTheBenchSettle();
    int steps = 0;
    for (auto _ : state) {
        c.core.ReadButtonClick();
        if (!c.RunUntil([&] { return c.core.Mode == CycleMode::Idle; }, &steps))
            return state.SkipWithError("read stalled");
    }
    state.SetItemsProcessed(steps);
}
BENCHMARK(BM_StepRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
