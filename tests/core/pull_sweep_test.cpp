// A destination pulled off the bus at every single bus byte of a whole copy
// (blank check, writing or programming, and the read-back that verifies it),
// then put back: as soon as the program has seen it gone, or by hand 5 ms or
// 50 ms after the pull. Every copy must still complete once, hold the image
// in the device and in its one file, and an EPROM must never see a data byte
// programmed twice.
//
// One clean copy counts the bus bytes first; each parametrized instance then
// sweeps its own share of the positions 1..N, so the shares of one memory
// type run side by side under ctest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/CopyBench.h"

namespace {

struct SweepCase {
    const char* name;
    const char* source;
    bool eeprom;       // source is the register-and-page type
    const char* dest;  // ROM of the destination; digits 2..5 get numbered per position
    int lastPage;      // copy range 0..lastPage; -1: the whole source
    int part, parts;   // this instance sweeps share `part` of `parts`
    int backAfterMs;   // put back by hand this long after the pull; -1: as soon as the program saw it gone
};

[[maybe_unused]] void PrintTo(const SweepCase& c, std::ostream* os) {
    *os << c.name << " part " << c.part + 1 << "/" << c.parts << " back after " << c.backAfterMs << " ms";
}

class PullSweepTest : public CopyBench, public ::testing::WithParamInterface<SweepCase> {
protected:
    void ReadSweepSource(const SweepCase& c) {
        bench.AddDevice(c.source, c.eeprom ? "APPLICATION REGISTER=C1 C2 C3 C4 C5 C6 C7 C8\n" + Pages(1, 3)
                                           : Pages(16, 1));
        if (c.lastPage >= 0) {
            core.Setup.PagesRadioClick(1);
            core.Setup.SetEndSpin(c.lastPage);
        }
        CopyBench::ReadSource(c.source);
    }

    // A destination of its own for each position, so nothing one copy left
    // behind in the program or the bench can help the next.
    static std::string Numbered(const SweepCase& c, int n) {
        char digits[5];
        std::snprintf(digits, sizeof digits, "%.4X", n);
        std::string rom = c.dest;
        rom.replace(2, 4, digits);
        return rom;
    }

    struct Outcome {
        bool finished = false;  // back at rest within the tick budget
        bool pulled = false;    // the device left the bus on its own
        std::vector<std::string> events;
    };

    // Writes one destination, putting it back on the bus as soon as the
    // program has seen it gone, or by hand (its file moved back into bus/,
    // the bench told nothing) `backAfterMs` after the pull.
    Outcome Copy(const std::string& dest, int backAfterMs = -1) {
        Outcome out;
        op.Clear();
        core.WriteButtonClick();
        out.finished = RunUntil([&] {
            if (!out.pulled && !simbus::OnBus(dest)) {
                out.pulled = true;
                if (backAfterMs < 0) {
                    RunUntil([&] { return core.NoDeviceVisible || core.Mode == CycleMode::Idle; }, 20);
                    simbus::Plug(dest);
                } else {
                    // Steps come at the window's pace: the next one 20 ms
                    // after the last, besides what the hardware took.
                    const uint32_t pulledAt = simbus::NowMs();
                    for (int tick = 0; tick < 100 && core.Mode != CycleMode::Idle &&
                                       simbus::NowMs() - pulledAt < static_cast<uint32_t>(backAfterMs);
                         ++tick) {
                        core.IdleTimerTimer();
                        simbus::AdvanceMs(20);
                    }
                    const std::filesystem::path file = simbus::DeviceFile(dest);
                    std::filesystem::rename(file, bench.BusFolder() / file.filename());
                }
            }
            return core.Mode == CycleMode::Idle;
        });
        out.events = op.events;
        return out;
    }

    // The device files of the bench that hold `rom`: a pull and a plug must
    // never leave two.
    std::vector<std::string> FilesOf(const std::string& rom) const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(bench.Folder()))
            if (entry.path().extension() == ".pkd" &&
                SimBench::ReadFile(entry.path()).find("ROM=" + rom + "\n") != std::string::npos)
                files.push_back(entry.path().string());
        return files;
    }
};

TEST_P(PullSweepTest, CopyCompletesOnceWhereverTheDestinationIsPulled) {
    const SweepCase c = GetParam();
    ReadSweepSource(c);
    const bool eprom = std::string(c.dest).substr(14) == "09" || std::string(c.dest).substr(14) == "0B";
    const std::vector<std::string> complete = {"beep:default", "info:Duplicon:Copy Complete!"};

    // The whole copy, undisturbed, tells how many bus bytes there are to pull at.
    const std::string clean = Numbered(c, 0);
    const auto cleanFile = bench.AddDevice(clean, "");
    simbus::ResetCounters();
    const Outcome reference = Copy(clean);
    ASSERT_TRUE(reference.finished);
    ASSERT_FALSE(reference.pulled);
    ASSERT_EQ(reference.events, complete);
    const int total = static_cast<int>(simbus::BusByteCount(clean));
    ASSERT_GT(total, 0);
    std::filesystem::remove(cleanFile);

    const int first = total * c.part / c.parts + 1;
    const int last = total * (c.part + 1) / c.parts;
    int swept = 0, recovered = 0;
    for (int position = first; position <= last; ++position) {
        SCOPED_TRACE("pulled after " + std::to_string(position) + " of " + std::to_string(total) +
                     " bus bytes");
        const std::string dest = Numbered(c, position);
        bench.AddDevice(dest, "FAULT=pull-after-bytes " + std::to_string(position) + "\n");
        simbus::ResetCounters();
        const Outcome got = Copy(dest, c.backAfterMs);
        ++swept;
        // Every position inside the copy is reached, so every one pulls.
        EXPECT_TRUE(got.pulled);
        ASSERT_TRUE(got.finished) << "the copy never came back to rest; mode " << ModeNumber(core.Mode)
                                  << ", shown " << ::testing::PrintToString(got.events);
        EXPECT_EQ(got.events, complete);
        ExpectCopyOf(c.source, dest);
        EXPECT_EQ(FilesOf(dest).size(), 1u) << ::testing::PrintToString(FilesOf(dest));
        if (c.eeprom) {
            EXPECT_NE(SimBench::ReadFile(simbus::DeviceFile(dest)).find("LOCKED=1\n"), std::string::npos);
        }
        for (int page = 0; eprom && simbus::PageData(dest, page); ++page)
            for (int b = 0; b < 32; ++b)
                EXPECT_LE(simbus::ProgramCount(dest, 0, page * 32 + b), 1)
                    << "data address " << page * 32 + b;
        if (got.pulled && got.events == complete && !::testing::Test::HasFailure()) ++recovered;
        std::filesystem::remove(simbus::DeviceFile(dest));
        if (::testing::Test::HasFailure()) break;  // one position's story is enough to read
    }
    std::printf("%s: %d bus bytes per copy; positions %d..%d swept %d, recovered %d\n", c.name, total, first,
                last, swept, recovered);
    EXPECT_EQ(swept, last - first + 1);
}

std::vector<SweepCase> Shares(SweepCase c, int parts) {
    std::vector<SweepCase> all;
    for (const int back : {-1, 5, 50})
        for (int part = 0; part < parts; ++part) {
            c.part = part;
            c.parts = parts;
            c.backAfterMs = back;
            all.push_back(c);
        }
    return all;
}

std::vector<SweepCase> AllShares() {
    std::vector<SweepCase> all;
    for (const auto& [c, parts] : std::vector<std::pair<SweepCase, int>>{
             {{"ReadWrite", Source16, false, "3100000000BEEF0A", 3, 0, 1, -1}, 2},
             {{"Counters", Source16, false, "3200000000BEEF1A", 3, 0, 1, -1}, 2},
             {{"Eeprom", SourceEeprom, true, "3400000000BEEF14", -1, 0, 1, -1}, 1},
             {{"Eprom4", Source16, false, "3500000000BEEF09", 3, 0, 1, -1}, 2},
             {{"Eprom64", Source16, false, "3600000000BEEF0B", 3, 0, 1, -1}, 3},
         }) {
        const auto shares = Shares(c, parts);
        all.insert(all.end(), shares.begin(), shares.end());
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Destinations, PullSweepTest, ::testing::ValuesIn(AllShares()), [](const auto& info) {
    const int back = info.param.backAfterMs;
    return std::string(info.param.name) + "_part" + std::to_string(info.param.part + 1) + "of" +
           std::to_string(info.param.parts) +
           (back < 0 ? std::string() : "_back" + std::to_string(back) + "ms");
});

}  // namespace
