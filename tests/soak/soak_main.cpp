// The lying-bus soak: whole reads and copies through the program's own
// cycle on the simulated bus, with devices and the port drawing seeded
// random mixes of every fault the stand-in offers, for a given time.
//
//   duplicon_soak [--minutes M] [--seed S] [--runs N] [--source-noise P] [--dest-noise P]
//                 [--run K] [--verbose] [--no-verify] [--plain-read]
//
// With --runs alone the soak makes that many runs; with --minutes too it
// stops at whichever bound comes first. Run K of a soak is run seed S + K,
// so `--seed S --run K` replays it alone.
// Prints a table; exits 1 on any false success or hang, 2 on bad usage.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "soak/SoakRun.h"
#include "support/ScratchFolder.h"
#include "support/TempSettings.h"

namespace {

struct Tally {
    long runs = 0, legs = 0, faults = 0, successes = 0, refusals = 0, failures = 0, falseSuccesses = 0,
         hangs = 0;
    long takenOff = 0, rows = 0, wrongRows = 0;

    void Add(const Leg& leg) {
        if (!leg.ran) return;
        ++legs;
        rows += leg.rows;
        wrongRows += leg.wrongRows;
        switch (leg.said) {
            case Said::Success:
                ++successes;
                if (!leg.holdsImage) ++falseSuccesses;
                break;
            case Said::Refusal:
                ++refusals;
                break;
            case Said::Failure:
                ++failures;
                if (leg.takenOff) ++takenOff;
                break;
            case Said::Hang:
                ++hangs;
                break;
        }
    }
};

void PrintRun(const SoakRun& run, long index) {
    std::printf("run %ld (seed %llu): source %s, destination %s\n", index,
                static_cast<unsigned long long>(run.seed), run.source.c_str(), run.dest.c_str());
    for (const auto& f : run.faults) std::printf("    %s\n", f.c_str());
    for (const auto* leg : {&run.read, &run.copy}) {
        if (!leg->ran) continue;
        std::printf("    %s: %s%s after %ld steps %s\n", leg == &run.read ? "read" : "copy",
                    SaidText(leg->said),
                    leg->said == Said::Success && !leg->holdsImage ? " WITH WRONG DATA" : "", leg->ticks,
                    leg->message.c_str());
    }
    if (!run.read.ran) std::printf("    not run: %s\n", run.read.message.c_str());
}

bool Bad(const SoakRun& run) {
    for (const auto* leg : {&run.read, &run.copy})
        if (leg->ran && (leg->said == Said::Hang || (leg->said == Said::Success && !leg->holdsImage)))
            return true;
    return false;
}

bool Number(const char* text, long long& out) {
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    return end && *end == '\0' && end != text && out >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    long long minutes = 2, seed = 1, runs = -1, only = -1;
    bool minutesGiven = false;
    SoakLimits limits;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        long long v = 0;
        const bool hasValue = i + 1 < argc && Number(argv[i + 1], v);
        if (a == "--verbose") {
            verbose = true;
        } else if (a == "--no-verify") {
            limits.verify = false;
        } else if (a == "--plain-read") {
            limits.careful = false;
        } else if (hasValue && (a == "--minutes" || a == "--seed" || a == "--runs" || a == "--run" ||
                                a == "--source-noise" || a == "--dest-noise")) {
            ++i;
            if (a == "--minutes") minutes = v, minutesGiven = true;
            if (a == "--seed") seed = v;
            if (a == "--runs") runs = v;
            if (a == "--run") only = v;
            if (a == "--source-noise") limits.maxSourceNoise = static_cast<int>(std::min(v, 100LL));
            if (a == "--dest-noise") limits.maxDestNoise = static_cast<int>(std::min(v, 100LL));
        } else {
            std::fprintf(stderr,
                         "usage: duplicon_soak [--minutes M] [--seed S] [--runs N] [--source-noise P] "
                         "[--dest-noise P] [--run K] [--verbose] [--no-verify] [--plain-read]\n");
            return 2;
        }
    }

    // The program's settings and the bench live in scratch folders: a soak
    // never touches the user's own.
    TempSettings settings("soak");
    const auto bench = ScratchFolder("soak-bench");

    Tally reads, copies;
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::minutes(minutes);
    int shown = 0;
    for (long index = only >= 0 ? static_cast<long>(only) : 0;; ++index) {
        // With both bounds, whichever comes first: a fast machine then never
        // goes past the runs a slower one was seen to pass.
        const bool timeUp = (runs < 0 || minutesGiven) && std::chrono::steady_clock::now() >= until;
        if (only >= 0 ? index > only : ((runs >= 0 && index >= runs) || timeUp)) break;
        const SoakRun run =
            RunOnce(bench, static_cast<uint64_t>(seed) + static_cast<uint64_t>(index), limits);
        ++reads.runs;
        reads.faults += static_cast<long>(run.faults.size());
        reads.Add(run.read);
        copies.Add(run.copy);
        if (verbose || only >= 0 || (Bad(run) && shown++ < 20)) PrintRun(run, index);
    }
    std::error_code ec;
    std::filesystem::remove_all(bench, ec);

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "\nlying-bus soak: seed %lld, %.0f s; noise up to %d%% on sources (%s), %d%% on destinations\n", seed,
        seconds, limits.maxSourceNoise, limits.careful ? "careful read" : "two agreeing reads",
        limits.maxDestNoise);
    std::printf("%-6s %8s %8s %10s %9s %9s %16s %6s\n", "", "runs", "faults", "successes", "refusals",
                "failures", "false successes", "hangs");
    std::printf("%-6s %8ld %8ld %10ld %9ld %9ld %16ld %6ld\n", "reads", reads.legs, reads.faults,
                reads.successes, reads.refusals, reads.failures, reads.falseSuccesses, reads.hangs);
    std::printf("%-6s %8ld %8s %10ld %9ld %9ld %16ld %6ld\n", "copies", copies.legs, "", copies.successes,
                copies.refusals, copies.failures, copies.falseSuccesses, copies.hangs);
    std::printf(
        "(%ld runs; a run is a read, then a copy of what it read when the read held the source;\n"
        " failures include %ld devices taken off after a minute of \"No Device\" while on the bus)\n",
        reads.runs, reads.takenOff + copies.takenOff);
    std::printf("(rows of the finished reads: %ld, of them holding other bytes than the source: %ld)\n",
                reads.rows, reads.wrongRows);
    const long bad = reads.falseSuccesses + reads.hangs + copies.falseSuccesses + copies.hangs;
    return bad > 0 || reads.legs == 0 ? 1 : 0;
}
