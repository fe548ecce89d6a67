// Reads and read-backs on a bus that flips bits: the careful source read
// holds the master exactly where two agreeing reads let wrong pages in, and
// the read-back takes one read per page on a quiet bus yet never calls a
// copy with a stuck bit good, nor fails a good one, under noise.
#include <gtest/gtest.h>

#include "support/BusTap.h"
#include "support/CopyBench.h"

namespace {

constexpr const char* Source64 = "1300000000005A0A";  // PK0A: read/write, 64 pages

class NoisyCopyTest : public CopyBench {
protected:
    // Reads the source on the bus with the careful read on or off and
    // returns the rows that differ from what the device holds.
    int WrongRowsOfARead(const std::string& rom, bool careful) {
        core.CarefulSourceRead = careful;
        core.ReadButtonClick();
        EXPECT_TRUE(RunUntil([&] { return core.Mode == CycleMode::Idle; }, 400000));
        int wrong = 0;
        for (int16_t i = 0; i < core.Pages.Count(); ++i) {
            const PageInfo& row = core.Pages.Row(i);
            const auto page = simbus::PageData(rom, row.PageNum);
            if (!page || !std::equal(page->begin(), page->end(), row.Data.begin())) ++wrong;
        }
        EXPECT_EQ(core.Pages.Count(), 64);
        return wrong;
    }

    // Device reads of the tap: each raw read opens with one access.
    static int Reads(const BusTap& tap) {
        int n = 0;
        for (const auto& e : tap.Events) n += e.Name == "OvAccess" || e.Name == "OvStrongAccess";
        return n;
    }

    // Writes the page list to `dest` (plugged) and runs until the copy ends;
    // true for "Copy Complete!".
    bool Copy(const std::string& dest) {
        EXPECT_TRUE(simbus::Plug(dest));
        core.WriteButtonClick();
        EXPECT_TRUE(RunUntil([&] { return !op.events.empty(); }, 400000));
        const bool complete = op.Matching("info:").size() == 1;
        if (core.WriteButtonCaption == CancelWriteCaption) core.WriteButtonClick();
        simbus::Pull(dest);
        op.Clear();
        return complete;
    }
};

// At 10% noise two agreeing reads take a wrong page some 4.7% of the time:
// a 64-page master comes out with wrong rows. The careful read of the same
// device, on the same seeded noise, holds every page.
TEST_F(NoisyCopyTest, CarefulReadHoldsANoisyMasterWhereTwoAgreeingReadsFail) {
    bench.AddDevice(Source64, Pages(64, 7) + "FAULT=noise 10 4242\n");
    const int plain = WrongRowsOfARead(Source64, false);
    EXPECT_GT(plain, 0) << "the two-read rule should let some flips through at 10%";
    EXPECT_EQ(WrongRowsOfARead(Source64, true), 0);
    EXPECT_EQ(WrongRowsOfARead(Source64, true), 0) << "a second careful read of the same master";
}

// A bus so noisy that no byte leads: the careful read gives up with the
// failure rule's message after twelve rounds of unsettled votes on the first
// page, instead of reading for ever.
TEST_F(NoisyCopyTest, CarefulReadGivesUpWhereNoByteLeads) {
    bench.AddDevice(Source64, Pages(64, 7) + "FAULT=noise 100 17\n");
    bench.Reload();
    core.CarefulSourceRead = true;
    BusTap tap(bench.Glob());
    core.ReadButtonClick();
    ASSERT_TRUE(
        RunUntil([&] { return core.Mode != CycleMode::FindSource && core.Mode != CycleMode::ReadSource; },
                 20 * kVoteReads));
    EXPECT_EQ(core.Mode, CycleMode::ReadGivenUp);
    EXPECT_EQ(op.Matching("warning:"),
              std::vector<std::string>{"warning:Duplicon:Could not read the device!"});
    EXPECT_EQ(core.LastError, VotesUnsettled);
    EXPECT_EQ(core.Pages.Count(), 0);
    EXPECT_EQ(Reads(tap), 12 * kVoteReads);
}

// On a quiet bus the careful read costs one read more per page of data; a
// page of zeros, which two agreeing reads take on a single read, takes three.
TEST_F(NoisyCopyTest, CarefulReadTakesThreeReadsAPageOnAQuietBus) {
    struct Case {
        const char* what;
        std::string body;
        bool careful;
        int reads;
    };
    const Case cases[] = {
        {"data, two agreeing reads", Pages(64, 3), false, 128},
        {"data, careful", Pages(64, 3), true, 192},
        {"zeros, two agreeing reads", "", false, 64},
        {"zeros, careful", "", true, 192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bench.AddDevice(Source64, c.body);
        bench.Reload();
        BusTap tap(bench.Glob());
        EXPECT_EQ(WrongRowsOfARead(Source64, c.careful), 0);
        EXPECT_EQ(Reads(tap), c.reads);
    }
}

// A bit stuck at the level the image does not have, on a bus that flips
// bits: noise now and then turns the bit back for a read, yet no seed makes
// the copy good; with the fault gone, no seed makes a good copy fail.
TEST_F(NoisyCopyTest, StuckBitUnderNoiseNeverPassesAndNoiseNeverFailsAGoodCopy) {
    bench.AddDevice(Source64, Pages(64, 5));
    ReadSource(Source64);
    const int expected = Pattern(9, 5)[12];
    const int level = ((expected >> 6) & 1) ^ 1;
    for (const int noise : {1, 10}) {
        for (int seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE("noise " + std::to_string(noise) + "%, seed " + std::to_string(seed));
            const std::string stuck =
                "5" + std::to_string(noise % 10) + "000000" + std::to_string(seed) + "0BEEF0A";
            const std::string good =
                "6" + std::to_string(noise % 10) + "000000" + std::to_string(seed) + "0BEEF0A";
            const std::string noisy =
                "FAULT=noise " + std::to_string(noise) + " " + std::to_string(seed) + "\n";
            bench.AddDevice(
                stuck, noisy + "FAULT=stuck-bit value=" + std::to_string(level) + " page=9 byte=12 bit=6\n",
                false);
            bench.AddDevice(good, noisy, false);
            bench.Reload();
            simbus::Pull(Source64);
            EXPECT_FALSE(Copy(stuck));
            ASSERT_TRUE(core.LastDifference.has_value());
            EXPECT_EQ(core.LastDifference->Page, 9);
            EXPECT_EQ(core.LastDifference->Byte, 12);
            EXPECT_TRUE(Copy(good));
            ExpectCopyOf(Source64, good);
        }
    }
}

// Read-backs a copy takes on a quiet bus: a 64-page image is read once a
// page, since 2048 clean bytes leave no room for noise; a 16-page one has
// read too little to tell and reads each page right a second time.
TEST_F(NoisyCopyTest, QuietReadBackTakesOneReadPerPageOnceEnoughHasReadClean) {
    bench.AddDevice(Source64, Pages(64, 2));
    for (const int pages : {64, 16}) {
        SCOPED_TRACE(std::to_string(pages) + " pages");
        const std::string dest = "7" + std::to_string(pages) + "0000000BEEF0A";
        bench.AddDevice(dest, "", false);
        bench.Reload();
        core.Setup.PagesRadioClick(1);
        core.Setup.SetStartSpin(0);
        core.Setup.SetEndSpin(pages - 1);
        ReadSource(Source64);
        ASSERT_EQ(core.Pages.Count(), pages);
        simbus::Plug(dest);
        core.WriteButtonClick();
        ASSERT_TRUE(RunUntil([&] { return core.Mode == CycleMode::ReadBack; }));
        BusTap tap(bench.Glob());
        ASSERT_TRUE(RunUntil([&] { return core.Mode != CycleMode::ReadBack; }));
        EXPECT_EQ(op.Matching("info:").size(), 1u);
        EXPECT_EQ(Reads(tap), pages == 64 ? 64 : 32);
        ExpectCopyOf(Source64, dest);
        simbus::Pull(dest);
        simbus::Plug(Source64);
        op.Clear();
    }
}

}  // namespace
