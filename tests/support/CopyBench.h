// A simulated bench with the program's core on it, its port verified, for
// tests of whole copies: a source read into the page list, destinations
// written, and what they hold compared with the source.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/PkGenCore.h"
#include "simbus/SimControl.h"
#include "support/ScriptedOperator.h"
#include "support/SimBench.h"
#include "support/TempSettings.h"

// 32 bytes of page `page` of a source made with `seed`: every page and every
// seed different.
inline std::vector<uint8_t> Pattern(int page, int seed) {
    std::vector<uint8_t> bytes(32);
    for (int i = 0; i < 32; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>((page * 37 + i * 11 + seed * 5) & 0xFF);
    return bytes;
}

// Device file lines of pages 0..count-1 with Pattern(page, seed).
inline std::string Pages(int count, int seed) {
    std::string body;
    for (int p = 0; p < count; ++p) body += SimBench::PageLine(p, Pattern(p, seed));
    return body;
}

inline constexpr const char* Source16 = "1100000000005A04";      // PK04: read/write, 16 pages
inline constexpr const char* SourceEeprom = "1200000000005A14";  // PK14: register and one page

class CopyBench : public ::testing::Test {
protected:
    void SetUp() override {
        core.FormCreate({}, 1920, 1080);
        GenGlob& g = bench.Glob();
        g.PortType = 1;
        g.PortNum = 0;
        g.PortState = 3;
        ASSERT_TRUE(core.Port.FormCreate());
        ASSERT_TRUE(RunUntil([&] { return core.Mode != CycleMode::VerifyPort; }));
        ASSERT_EQ(core.Mode, CycleMode::Idle);
        op.Clear();
    }

    bool RunUntil(const std::function<bool()>& done, int maxTicks = 20000) {
        for (int i = 0; i < maxTicks && !core.Terminated(); ++i) {
            if (done()) return true;
            core.IdleTimerTimer();
        }
        return done();
    }

    // Reads the source on the bus into the page list, then pulls it.
    void ReadSource(const std::string& rom) {
        core.ReadButtonClick();
        ASSERT_TRUE(RunUntil([&] { return core.Mode == CycleMode::Idle; }));
        ASSERT_FALSE(core.Pages.Empty());
        ASSERT_EQ(core.ROMLabel, "ROM: " + rom);
        ASSERT_TRUE(simbus::Pull(rom));
        op.Clear();
    }

    // The destination holds every row of the page list as the source does.
    void ExpectCopyOf(const std::string& source, const std::string& dest) {
        for (int16_t i = 0; i < core.Pages.Count(); ++i) {
            const PageInfo& row = core.Pages.Row(i);
            if (row.Kind == KindAppRegister) {
                EXPECT_EQ(simbus::AppRegister(dest), simbus::AppRegister(source));
                EXPECT_TRUE(simbus::AppRegisterLocked(dest));
                continue;
            }
            EXPECT_EQ(simbus::PageData(dest, row.PageNum), simbus::PageData(source, row.PageNum))
                << "page " << row.PageNum;
            // The device file says the same, line for line.
            const std::string line = SimBench::PageLine(row.PageNum, *simbus::PageData(source, row.PageNum));
            EXPECT_NE(SimBench::ReadFile(simbus::DeviceFile(dest)).find(line), std::string::npos) << line;
        }
    }

    TempSettings settings_{"copy"};
    SimBench bench;
    ScriptedOperator op;
    PkGenCore core{bench.Glob(), op};
};
