// Read/write memory through the scratchpad: memory types 1 and 4.
#include <algorithm>

#include "BusFixture.h"

namespace {

// The same tests run on both memory types, and the status byte is the one answer expected to
// differ between them: 0x00 for ReadWrite, 0xAA for Counters. The name also becomes part of the
// gtest name, so a new row needs a unique one made of letters, digits and underscores.
struct RamKind {
    const char* name;
    std::string rom;
    int okStatus;  // status byte after a copy that happened
};

// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const RamKind& c, std::ostream* os) {
    *os << c.name;
}

// Both helpers address the device that the state buffer names, so a test must have selected its
// device before it calls them.
class RamTest : public BusFixture, public ::testing::WithParamInterface<RamKind> {
protected:
    // The writer's three steps for one page, each with its own selection.
    std::vector<int> WriteAndReadBack(int lo, int hi, const std::vector<uint8_t>& data) {
        EXPECT_EQ(OvStrongAccess(handle, state.data()), 1);
        std::vector<int> write = {0x0F, lo, hi};
        write.insert(write.end(), data.begin(), data.end());
        Send(write);
        EXPECT_EQ(OvAccess(handle, state.data()), 1);
        Send({0xAA});
        // Three bytes come ahead of the data: the two target address bytes and the offset in the
        // page where the write ended. A full page therefore reads back as 35 bytes.
        return Read(3 + static_cast<int>(data.size()));
    }
    // Repeats the target address and ending offset that the read-back reported; they authorise the
    // copy. Returns the status byte, which is okStatus if the copy happened and 0xFF if it was
    // refused.
    int Copy(int lo, int hi, int ending) {
        EXPECT_EQ(OvStrongAccess(handle, state.data()), 1);
        Send({0x55, lo, hi, ending});
        return Read(1)[0];
    }
};

TEST_P(RamTest, PageFiveGoesThroughScratchpadIntoMemory) {
    const std::string rom = GetParam().rom;
    bench.AddDevice(rom, "");
    Open();
    ASSERT_TRUE(Select(rom));
    const auto data = Ramp(0x40);
    // Page 5 starts at 5 * 32 = 160 = 0xA0, and 32 bytes written from offset 0 end at offset 31 =
    // 0x1F.
    std::vector<int> expected = {0xA0, 0x00, 0x1F};
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(WriteAndReadBack(0xA0, 0x00, data), expected);
    // The scratchpad alone changes nothing in memory.
    EXPECT_EQ(simbus::PageData(rom, 5), std::vector<uint8_t>(32, 0));
    EXPECT_EQ(Copy(0xA0, 0x00, 0x1F), GetParam().okStatus);
    EXPECT_EQ(simbus::PageData(rom, 5), data);
    EXPECT_EQ(simbus::PageData(rom, 4), std::vector<uint8_t>(32, 0));
    // The session has to end before the file is looked at, because a changed device is written
    // back at that point. PageData above sees the new bytes while the session is still open.
    Close();
    EXPECT_NE(SimBench::ReadFile(simbus::DeviceFile(rom)).find(SimBench::PageLine(5, data)),
              std::string::npos);
}

TEST_P(RamTest, PartialScratchpadCopiesOnlyTheBytesWritten) {
    const std::string rom = GetParam().rom;
    bench.AddDevice(rom, SimBench::PageLine(2, std::vector<uint8_t>(32, 0x11)));
    Open();
    ASSERT_TRUE(Select(rom));
    // Target 0x0045: page 2, offset 5; three bytes end at offset 7.
    EXPECT_EQ(WriteAndReadBack(0x45, 0x00, {0xA1, 0xA2, 0xA3}),
              (std::vector<int>{0x45, 0x00, 0x07, 0xA1, 0xA2, 0xA3}));
    EXPECT_EQ(Copy(0x45, 0x00, 0x07), GetParam().okStatus);
    // The other 29 bytes must keep the 0x11 they were loaded with, so a copy that moved the whole
    // scratchpad would fail here.
    std::vector<uint8_t> page(32, 0x11);
    page[5] = 0xA1, page[6] = 0xA2, page[7] = 0xA3;
    EXPECT_EQ(simbus::PageData(rom, 2), page);
}

TEST_P(RamTest, CopyWithWrongAuthorisationLeavesMemoryAndFileAlone) {
    const std::string rom = GetParam().rom;
    const auto file = bench.AddDevice(rom, "");
    const std::string before = SimBench::ReadFile(file);
    struct Auth {
        int lo, hi, ending;
    };
    // The right authorisation is A0 00 1F. Each row gets exactly one of the three bytes wrong, so
    // a device that ignored that byte would be caught by its row.
    for (const Auth& a : {Auth{0xA1, 0x00, 0x1F}, Auth{0xA0, 0x01, 0x1F}, Auth{0xA0, 0x00, 0x1E}}) {
        Open();
        ASSERT_TRUE(Select(rom));
        WriteAndReadBack(0xA0, 0x00, Ramp(1));
        EXPECT_EQ(Copy(a.lo, a.hi, a.ending), 0xFF);
        EXPECT_EQ(simbus::PageData(rom, 5), std::vector<uint8_t>(32, 0));
        // Closing first gives a wrongly changed device the chance to be written back, without
        // which the file comparison would prove nothing.
        Close();
        EXPECT_EQ(SimBench::ReadFile(file), before);
    }
}

TEST_P(RamTest, RawReadRunsOnAcrossPagesToTheEndOfMemory) {
    const std::string rom = GetParam().rom;
    bench.AddDevice(rom, SimBench::PageLine(0, Ramp(0)) + SimBench::PageLine(1, Ramp(32)) +
                             SimBench::PageLine(15, Ramp(0xC0)));
    Open();
    ASSERT_TRUE(Select(rom));
    Send({0xF0, 0x10, 0x00});
    // Pages 0 and 1 are filled so that each byte equals its own address. Reading 48 bytes from
    // address 16 must give 16 to 63, crossing from page 0 into page 1 at 32.
    std::vector<int> expected;
    for (int i = 16; i < 64; ++i) expected.push_back(i);
    EXPECT_EQ(Read(48), expected);
    ASSERT_TRUE(Select(rom));
    Send({0xF0, 0xFE, 0x01});  // the last two bytes of page 15, then nothing
    // Address 0x01FE is 510, offset 30 of page 15, where Ramp(0xC0) holds 0xC0 + 30 = 0xDE. Past
    // the end of memory the read gives 0xFF and does not wrap round to page 0.
    EXPECT_EQ(Read(4), (std::vector<int>{0xDE, 0xDF, 0xFF, 0xFF}));
    // Two reads were sent, and running on into the next page does not count as another command.
    EXPECT_EQ(simbus::CommandCount(rom, 0xF0), 2);
}

INSTANTIATE_TEST_SUITE_P(Types, RamTest,
                         ::testing::Values(RamKind{"ReadWrite", kRam, 0x00},
                                           RamKind{"Counters", kCounter, 0xAA}),
                         [](const auto& info) { return std::string(info.param.name); });

using CounterTest = BusFixture;

TEST_F(CounterTest, PageReadDeliversCounterAndTamperAfterTheData) {
    bench.AddDevice(kCounter, SimBench::PageLine(3, Ramp(7)) + "COUNTER 003=16909060\nTAMPER=DE AD BE EF\n");
    Open();
    auto rom = RomEntries(kCounter);
    OvRom(handle, state.data(), rom.data());
    std::array<unsigned char, 51> buf;
    // The filler shows how far the driver writes: 32 data bytes, 4 of counter and 4 of tamper make
    // 40, and the remaining 11 must still be 0x5C. The return value counts the data alone.
    buf.fill(0x5C);
    EXPECT_EQ(OvExtendedReadPage(handle, state.data(), 3, buf.data(), 0), 32);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 32, Ramp(7).begin()));
    // The counter arrives low byte first: 16909060 is 0x01020304, so it reads 04 03 02 01. The
    // tamper bytes keep the order they have in the file.
    EXPECT_EQ(std::vector<int>(buf.begin() + 32, buf.begin() + 40),
              (std::vector<int>{0x04, 0x03, 0x02, 0x01, 0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_TRUE(std::all_of(buf.begin() + 40, buf.end(), [](unsigned char b) { return b == 0x5C; }));
    // Pages run from 0 to 15, so 16 is the first one refused.
    EXPECT_LT(OvExtendedReadPage(handle, state.data(), 16, buf.data(), 0), 0);
}

TEST_F(CounterTest, EachCopyCountsAWriteCycleOfItsPage) {
    bench.AddDevice(kCounter, "COUNTER 001=41\n");
    Open();
    ASSERT_TRUE(Select(kCounter));
    // Address 0x20 is the start of page 1, and a copy of a single byte counts as a full write
    // cycle. Two rounds take the counter from 41 to 43 while page 0 stays at 0. The selection that
    // ends a round serves the scratchpad write that begins the next.
    for (int i = 0; i < 2; ++i) {
        Send({0x0F, 0x20, 0x00, 0x99});
        ASSERT_TRUE(Select(kCounter));
        Send({0x55, 0x20, 0x00, 0x00});
        EXPECT_EQ(Read(1)[0], 0xAA);
        ASSERT_TRUE(Select(kCounter));
    }
    EXPECT_EQ(simbus::CopyCounter(kCounter, 1), 43u);
    EXPECT_EQ(simbus::CopyCounter(kCounter, 0), 0u);
    Close();
    EXPECT_NE(SimBench::ReadFile(simbus::DeviceFile(kCounter)).find("COUNTER 001=43\n"), std::string::npos);
}

}  // namespace
