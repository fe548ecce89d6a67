// The noise fault over several sessions: each raw read draws noise of its
// own, so two reads never agree just because a session began in between,
// yet a bench loaded afresh with the same seed repeats every flip.
#include <filesystem>

#include "BusFixture.h"

namespace {

const std::string kNoisyBody = SimBench::PageLine(0, Ramp(0)) + "FAULT=noise 20 42\n";

class NoiseTest : public BusFixture {
protected:
    // Page 0 read raw, `count` times; each read in a session of its own
    // unless `oneSession`.
    std::vector<std::vector<int>> Reads(int count, bool oneSession = false) {
        std::vector<std::vector<int>> reads;
        if (oneSession) Open();
        for (int i = 0; i < count; ++i) {
            if (!oneSession) Open();
            EXPECT_TRUE(Select(kRam));
            Send({0xF0, 0x00, 0x00});
            reads.push_back(Read(32));
            if (!oneSession) Close();
        }
        if (oneSession) Close();
        return reads;
    }
};

// Sessions split a run of reads without changing what it draws: the flips
// carry on where the previous session left them.
TEST_F(NoiseTest, EachSessionDrawsFreshNoiseAndSessionsDoNotRestartIt) {
    bench.AddDevice(kRam, kNoisyBody);
    bench.Reload();
    const auto inOne = Reads(4, /*oneSession=*/true);
    bench.Reload();
    const auto perSession = Reads(4);
    EXPECT_EQ(perSession, inOne);
    for (size_t i = 1; i < perSession.size(); ++i)
        EXPECT_NE(perSession[i], perSession[i - 1]) << "read " << i << " repeats the one before";
    EXPECT_EQ(simbus::PageData(kRam, 0), Ramp(0));
}

// Moving the file out of bus/ and back, as pulling and plugging does, is no
// change to the device: its noise goes on. Editing the file is one, and the
// device starts again from its seed.
TEST_F(NoiseTest, OnlyAChangedDeviceFileRestartsTheNoise) {
    bench.AddDevice(kRam, kNoisyBody);
    bench.Reload();
    const auto fresh = Reads(3);
    ASSERT_NE(fresh[1], fresh[0]);

    bench.Reload();
    const auto first = Reads(1);
    ASSERT_TRUE(simbus::Pull(kRam));
    ASSERT_TRUE(simbus::Plug(kRam));
    const auto afterReplug = Reads(1);
    EXPECT_EQ(first[0], fresh[0]);
    EXPECT_EQ(afterReplug[0], fresh[1]);

    SimBench::WriteFile(simbus::DeviceFile(kRam), "# edited\nROM=" + kRam + "\n" + kNoisyBody);
    const auto afterEdit = Reads(2);
    EXPECT_EQ(afterEdit[0], fresh[0]);
    EXPECT_EQ(afterEdit[1], fresh[1]);
}

// A device that a session changed is written back at its end; that write is
// the device's own doing and does not restart its noise either.
TEST_F(NoiseTest, WriteBackOfAChangedDeviceDoesNotRestartTheNoise) {
    bench.AddDevice(kRam, kNoisyBody);
    bench.Reload();
    const auto fresh = Reads(2);
    ASSERT_NE(fresh[1], fresh[0]);

    bench.Reload();
    const auto first = Reads(1);
    Open();
    ASSERT_TRUE(Select(kRam));
    Send({0x0F, 0x20, 0x00, 0x5A});  // scratchpad into page 1
    ASSERT_TRUE(Select(kRam));
    Send({0x55, 0x20, 0x00, 0x00});
    Close();
    ASSERT_EQ(simbus::PageData(kRam, 1).value()[0], 0x5A);
    const auto second = Reads(1);
    EXPECT_EQ(first[0], fresh[0]);
    EXPECT_EQ(second[0], fresh[1]);
}

}  // namespace
