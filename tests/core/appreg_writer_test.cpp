// Writing and locking the EEPROM type's application register on the
// simulated bus, with the read-back retries and the lock's burn time.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "simbus/SimControl.h"
#include "support/BusTap.h"
#include "support/SimBench.h"
#include "write/AppRegWriter.h"

namespace {

const std::string Eeprom = "F700000000123414";  // PK14: memory type 3
// Eight different bytes, none of them 0xFF, so a shifted, swapped or merely echoed read-back
// cannot pass for the register.
const std::array<unsigned char, 8> Register{0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};

// Starts each test with one blank device on the bus and already chosen as the current one, since
// the register functions take no ROM and work on whatever device the shared state holds.
class AppRegTest : public ::testing::Test {
protected:
    void SetUp() override {
        bench.AddDevice(Eeprom, "");
        bench.Reload();
        MakeCurrent(g, Eeprom);
    }

    std::vector<uint8_t> DeviceRegister() { return *simbus::AppRegister(Eeprom); }

    SimBench bench;
    // Bound to the bench's own state, so bench has to stay declared above it.
    GenGlob& g = bench.Glob();
};

TEST_F(AppRegTest, WritesReadsBackAndLocksWithWholeBlocks) {
    // The tap goes on before the first call so that the log holds the complete traffic of both
    // operations.
    BusTap tap(g);
    EXPECT_EQ(WriteApplicationReg(g, Register.data()), 1);
    EXPECT_EQ(LockApplicationReg(g), 1);

    const auto blocks = tap.Of("OvBlockStream");
    // One block for the write, one for its read-back and one for the lock.
    ASSERT_EQ(blocks.size(), 3u);
    std::vector<uint8_t> write{0x99, 0x00};
    write.insert(write.end(), Register.begin(), Register.end());
    EXPECT_EQ(blocks[0].In, write);
    std::vector<uint8_t> readBack{0xC3, 0x00};
    // The host sends 0xFF in the eight places where the device answers; the register then comes
    // back in the same buffer behind the two leading bytes, which is why the comparison of Out
    // starts at offset 2.
    readBack.insert(readBack.end(), 8, 0xFF);
    EXPECT_EQ(blocks[1].In, readBack);
    EXPECT_EQ(std::vector<uint8_t>(blocks[1].Out.begin() + 2, blocks[1].Out.end()),
              std::vector<uint8_t>(Register.begin(), Register.end()));
    EXPECT_EQ(blocks[2].In, (std::vector<uint8_t>{0x5A, ValidationCode}));

    // Every block right after its own selection.
    std::vector<std::string> names;
    // OvAccess is collected although it is not expected: a plain selection in place of a strong
    // one would then show up in the list.
    for (const auto& n : tap.Names())
        if (n == "OvStrongAccess" || n == "OvBlockStream" || n == "OvAccess") names.push_back(n);
    EXPECT_EQ(names, (std::vector<std::string>{"OvStrongAccess", "OvBlockStream", "OvStrongAccess",
                                               "OvBlockStream", "OvStrongAccess", "OvBlockStream"}));
    EXPECT_EQ(DeviceRegister(), std::vector<uint8_t>(Register.begin(), Register.end()));
    EXPECT_TRUE(simbus::AppRegisterLocked(Eeprom));
    // Each operation opens its own session and must have closed it by now.
    EXPECT_EQ(simbus::OpenSessionCount(), 0);
}

TEST(AppRegWriter, ReadBackIsTriedSixTimesAndOnlyARegisterReadBackIsLocked) {
    struct RetryCase {
        int wrongReads;
        int16_t expected;
        size_t readBacks;
    };
    // Five wrong reads leave the sixth attempt to succeed with 1; six wrong reads use up all the
    // attempts and give -2.
    const RetryCase cases[] = {{0, 1, 1}, {5, 1, 6}, {6, -2, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.wrongReads) + " wrong reads");
        // A new bench for each case keeps the fault and the lock of one case out of the next.
        SimBench bench;
        GenGlob& g = bench.Glob();
        bench.AddDevice(Eeprom, "");
        bench.Reload();
        MakeCurrent(g, Eeprom);
        const std::string fault = "register-readback " + std::to_string(c.wrongReads);
        if (c.wrongReads > 0) {
            ASSERT_EQ(simbus::SetDeviceFault(Eeprom, fault), "");
        }
        BusTap tap(g);
        const int16_t r = WriteApplicationReg(g, Register.data());
        EXPECT_EQ(r, c.expected);
        // The 1 is the write block, which is not repeated when a read-back is wrong: five wrong
        // reads give 1 + 6 = 7 blocks.
        EXPECT_EQ(tap.Of("OvBlockStream").size(), 1 + c.readBacks);
        // As the write cycle does: the lock follows a register that read back.
        if (r == 1) {
            EXPECT_EQ(LockApplicationReg(g), 1);
        }
        EXPECT_EQ(simbus::AppRegisterLocked(Eeprom), c.expected == 1);
    }
}

TEST_F(AppRegTest, WriteFailsWhenTheDeviceIsGoneOrTheBlockIsCut) {
    {
        ASSERT_TRUE(simbus::Pull(Eeprom));
        BusTap tap(g);
        EXPECT_EQ(WriteApplicationReg(g, Register.data()), -1);
        // The failed selection ends the write before any data goes out.
        EXPECT_TRUE(tap.Of("OvBlockStream").empty());
        ASSERT_TRUE(simbus::Plug(Eeprom));
    }
    {
        BusTap tap(g);
        tap.BlockStream = [&tap](int32_t s, unsigned char* buffer, int16_t count) {
            // The whole block does reach the device; only the reported count is one short, 9
            // instead of 10, and that alone must fail the write.
            tap.Real.OvBlockStream(s, buffer, count);
            return static_cast<int16_t>(count - 1);
        };
        EXPECT_EQ(WriteApplicationReg(g, Register.data()), -1);
        // A write block cut short is not read back.
        EXPECT_EQ(tap.Of("OvBlockStream").size(), 1u);
    }
}

TEST_F(AppRegTest, LockWaitsAfterEveryBlockSent) {
    struct LockCase {
        const char* name;
        bool present;
        bool cutShort;
        int16_t expected;
        bool blockSent;
    };
    const LockCase cases[] = {
        {"locked", true, false, 1, true},
        {"block cut short", true, true, -1, true},
        {"device not selected", false, false, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.present) {
            ASSERT_TRUE(simbus::Pull(Eeprom));
        }
        BusTap tap(g);
        if (c.cutShort) {
            tap.BlockStream = [&tap](int32_t s, unsigned char* buffer, int16_t) {
                // Sends just the first byte and reports it, so the lock sees a count below the one
                // it asked for.
                tap.Real.OvBlockStream(s, buffer, 1);
                return int16_t{1};
            };
        }
        const uint32_t start = simbus::NowMs();
        EXPECT_EQ(LockApplicationReg(g), c.expected);
        const auto blocks = tap.Of("OvBlockStream");
        ASSERT_EQ(blocks.size(), c.blockSent ? 1u : 0u);
        const auto end = tap.Of("OvEndSession");
        // The session is ended exactly once on each path, including the one where the device could
        // not be selected.
        ASSERT_EQ(end.size(), 1u);
        if (c.blockSent) {
            // The wait has to lie between the block and the end of the session. It is due after a
            // cut block too, because by then bytes have already gone to the device.
            EXPECT_GE(end[0].At - blocks[0].At, 100u);
        } else {
            // Nothing was sent, so the simulated clock must not have moved at all.
            EXPECT_EQ(simbus::NowMs(), start);
        }
        if (!c.present) {
            ASSERT_TRUE(simbus::Plug(Eeprom));
        }
    }
}

TEST_F(AppRegTest, NoSessionMeansNoOtherCall) {
    g.PortNum = 7;  // no adapter there
    BusTap tap(g);
    EXPECT_EQ(WriteApplicationReg(g, Register.data()), -200);
    EXPECT_EQ(LockApplicationReg(g), -200);
    // One failed start for each of the two calls, and no OvEndSession, since there is no session
    // to end.
    EXPECT_EQ(tap.Names(), (std::vector<std::string>{"OvExtendedStartSession", "OvExtendedStartSession"}));
}

// However the earlier read-backs went, the last one made decides the
// write's result.
TEST_F(AppRegTest, LastReadBackAttemptDecides) {
    // What each of the six read-back attempts meets.
    enum Outcome { Wrong, NotSelected, CutShort, Right };
    // Each list needs six entries, because the fakes below index it by attempt without a check.
    struct LastCase {
        const char* name;
        std::vector<Outcome> attempts;
        int16_t expected;
    };
    const LastCase cases[] = {
        {"wrong five times, then not selected", {Wrong, Wrong, Wrong, Wrong, Wrong, NotSelected}, -1},
        {"wrong five times, then cut short", {Wrong, Wrong, Wrong, Wrong, Wrong, CutShort}, -1},
        {"not selected five times, then wrong",
         {NotSelected, NotSelected, NotSelected, NotSelected, NotSelected, Wrong},
         -2},
        {"mixed, then right", {NotSelected, Wrong, CutShort, Wrong, NotSelected, Right}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BusTap tap(g);
        int selections = 0;  // the first is the write's
        tap.StrongAccess = [&](int32_t s, void* state) -> int16_t {
            ++selections;
            // Selection 1 belongs to the write, so selection 2 is attempt 0 and selection 7 is
            // attempt 5. Returning 0 reports the device as not selected, and no block follows for
            // that attempt.
            if (selections > 1 && c.attempts[static_cast<size_t>(selections - 2)] == NotSelected) return 0;
            return tap.Real.OvStrongAccess(s, state);
        };
        tap.BlockStream = [&](int32_t s, unsigned char* buffer, int16_t count) -> int16_t {
            const int16_t r = tap.Real.OvBlockStream(s, buffer, count);
            // The write's own block passes through unchanged; only read-backs are tampered with.
            if (selections < 2) return r;
            switch (c.attempts[static_cast<size_t>(selections - 2)]) {
                case Wrong:
                    // Buffer byte 5 is register byte 3 behind the two leading bytes, so 0x76
                    // arrives as 0x36 while the count stays right.
                    buffer[5] ^= 0x40;
                    return r;
                case CutShort:
                    return static_cast<int16_t>(count - 1);
                default:
                    return r;
            }
        };
        EXPECT_EQ(WriteApplicationReg(g, Register.data()), c.expected);
        // One selection for the write and six for the read-backs: an attempt that is not selected
        // or cut short uses up its turn but does not stop the retries.
        EXPECT_EQ(selections, 7);
        size_t blocksSent = 1;
        // An attempt that was not selected sends no block. The mixed case has two of those, which
        // leaves 1 + 4 = 5 blocks.
        for (const Outcome o : c.attempts) blocksSent += o == NotSelected ? 0 : 1;
        EXPECT_EQ(tap.Of("OvBlockStream").size(), blocksSent);
        EXPECT_EQ(tap.Names().back(), "OvEndSession");
    }
}

}  // namespace
