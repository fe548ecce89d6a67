// Stepping through the bus, choosing the current device, plugging and
// pulling devices by moving their files.
#include <filesystem>

#include "BusFixture.h"

namespace {

namespace fs = std::filesystem;
using SearchTest = BusFixture;

TEST_F(SearchTest, NextMeetsDevicesInFileNameOrderAndWrapsAfterOneNone) {
    // File names, not ROM numbers, decide the order.
    SimBench::WriteFile(bench.BusFolder() / "b.pkd", "ROM=" + kEeprom + "\n");
    SimBench::WriteFile(bench.BusFolder() / "a.pkd", "ROM=" + kRam + "\n");
    SimBench::WriteFile(bench.BusFolder() / "c.pkd", "ROM=" + kEprom + "\n");
    bench.AddDevice(kSecure, "", /*onBus=*/false);
    Open();
    EXPECT_EQ(Next(), kRam);
    EXPECT_EQ(Next(), kEeprom);
    Close();
    // The position lives in the state buffer, not in the session.
    Open();
    EXPECT_EQ(Next(), kEprom);
    EXPECT_EQ(Next(), "");
    EXPECT_EQ(Next(), kRam);
}

TEST_F(SearchTest, EmptyBusNeverMeetsAnything) {
    Open();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(OvNext(handle, state.data()), 0);
}

TEST_F(SearchTest, RomReadsTheCurrentDeviceOrMakesAnotherCurrent) {
    bench.AddDevice(kRam, "");
    bench.AddDevice(kEeprom, "");
    Open();
    std::array<int16_t, 8> rom{};
    EXPECT_EQ(OvRom(handle, state.data(), rom.data()), 0);  // nothing current yet
    EXPECT_EQ(OvAccess(handle, state.data()), 0);

    ASSERT_EQ(Next(), kRam);
    EXPECT_EQ(OvAccess(handle, state.data()), 1);
    // Naming a ROM makes that device current without searching...
    rom = RomEntries(kEeprom);
    EXPECT_EQ(OvRom(handle, state.data(), rom.data()), 1);
    rom.fill(0);
    OvRom(handle, state.data(), rom.data());
    EXPECT_EQ(rom, RomEntries(kEeprom));
    // ...and a later session addresses it through the state buffer alone.
    Close();
    Open();
    EXPECT_EQ(OvStrongAccess(handle, state.data()), 1);
    EXPECT_EQ(Send({0xC3, 0x00}), (std::vector<int>{0xC3, 0x00}));
    EXPECT_EQ(simbus::CommandCount(kEeprom, 0xC3), 1);
    EXPECT_EQ(simbus::CommandCount(kRam, 0xC3), 0);
}

TEST_F(SearchTest, AccessFailsForADeviceOffTheBusOrUnknown) {
    bench.AddDevice(kRam, "", /*onBus=*/false);
    Open();
    EXPECT_FALSE(Select(kRam));
    EXPECT_FALSE(Select("0000000000000099"));
    // Nothing selected: the bus reads all ones and no device hears a thing.
    EXPECT_EQ(Send({0xF0, 0x00, 0x00, 0xFF}), (std::vector<int>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(simbus::CommandCount(kRam, 0xF0), 0);
}

TEST_F(SearchTest, MovingFilesPlugsAndPullsDevicesAtTheNextSession) {
    const fs::path onBus = bench.AddDevice(kRam, SimBench::PageLine(0, Ramp(1)));
    const fs::path spare = bench.Folder() / "spare" / onBus.filename();
    Open();
    ASSERT_TRUE(Select(kRam));
    Close();

    fs::rename(onBus, spare);
    Open();
    EXPECT_FALSE(Select(kRam));
    EXPECT_EQ(Next(), "");
    EXPECT_EQ(OvTouchReset(handle), 0);
    Close();

    fs::rename(spare, onBus);
    Open();
    ASSERT_TRUE(Select(kRam));
    EXPECT_EQ(Send({0xF0, 0x00, 0x00}).size(), 3u);
    EXPECT_EQ(Read(2), (std::vector<int>{1, 2}));
}

TEST_F(SearchTest, PlugAndPullMoveTheFileAndActAtOnce) {
    bench.AddDevice(kRam, "");
    Open();
    ASSERT_TRUE(Select(kRam));
    ASSERT_TRUE(simbus::Pull(kRam));
    EXPECT_FALSE(simbus::OnBus(kRam));
    EXPECT_EQ(fs::path(simbus::DeviceFile(kRam)).parent_path().filename(), "spare");
    // A pulled device no longer answers, even inside the session that had it.
    EXPECT_EQ(Send({0xF0, 0x00, 0x00, 0xFF}), (std::vector<int>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_FALSE(Select(kRam));

    ASSERT_TRUE(simbus::Plug(kRam));
    EXPECT_TRUE(simbus::OnBus(kRam));
    EXPECT_EQ(fs::path(simbus::DeviceFile(kRam)).parent_path(), bench.BusFolder());
    EXPECT_TRUE(Select(kRam));
    EXPECT_FALSE(simbus::Plug("0000000000000099"));
}

TEST_F(SearchTest, ResetEndsTheSelection) {
    bench.AddDevice(kRam, SimBench::PageLine(0, Ramp(1)));
    Open();
    ASSERT_TRUE(Select(kRam));
    EXPECT_EQ(OvTouchReset(handle), 1);
    EXPECT_EQ(Send({0xF0, 0x00, 0x00, 0xFF}), (std::vector<int>{0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
