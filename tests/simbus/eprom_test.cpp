// EPROM programming and page reads (memory type 2), memory that is only read
// (6), and the devices whose memory the bus never gives out (0 and 5).
#include <algorithm>

#include "BusFixture.h"

namespace {

// Tests what the driver's page read and byte programming do on EPROM devices and on types that
// refuse one or both. Each test adds a device, opens the session and calls Current, which puts the
// ROM into the shared state; Program and ReadPage then act on that device. Results are checked
// through return values, through the simulator's own view of the memory and, after Close, in the
// device file.
class EpromTest : public BusFixture {
protected:
    void Current(const std::string& rom) {
        auto entries = RomEntries(rom);
        OvRom(handle, state.data(), entries.data());
    }
    // Area 0 addresses data bytes and area 1 status bytes. Success gives 1 and a refusal a
    // negative code, such as -5 where a bit would have to be set again or the page is protected.
    int16_t Program(int value, int address, int area) {
        int16_t work = 8;
        return OvProgramByte(handle, state.data(), static_cast<int16_t>(value), static_cast<int16_t>(address),
                             static_cast<int16_t>(area), &work, static_cast<int16_t>(area));
    }
    // A good read returns 32 and fills buf[0] to buf[31] with the page and buf[32] with its
    // redirection entry.
    int16_t ReadPage(int page, std::array<unsigned char, 36>& buf) {
        return OvExtendedReadPage(handle, state.data(), static_cast<int16_t>(page), buf.data(), 0);
    }
};

TEST_F(EpromTest, BlankPageReadsAllOnesWithItsRedirection) {
    bench.AddDevice(kEprom, SimBench::PageLine(1, Ramp(0)) + "REDIRECT 002=7\n");
    Open();
    Current(kEprom);
    std::array<unsigned char, 36> buf;
    // 0x5C is neither blank memory nor an empty redirection, so a byte the driver did not write
    // can be told apart.
    buf.fill(0x5C);
    EXPECT_EQ(ReadPage(0, buf), 32);
    EXPECT_TRUE(std::all_of(buf.begin(), buf.begin() + 32, [](unsigned char b) { return b == 0xFF; }));
    EXPECT_EQ(buf[32], 0);
    EXPECT_EQ(buf[33], 0x5C);  // nothing beyond the redirection entry
    EXPECT_EQ(ReadPage(1, buf), 32);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 32), Ramp(0));
    EXPECT_EQ(ReadPage(2, buf), 32);
    EXPECT_EQ(buf[32], 7);
    EXPECT_LT(ReadPage(64, buf), 0);
}

TEST_F(EpromTest, ProgrammingClearsBitsOnlyAndCountsEachByte) {
    bench.AddDevice(kEprom, "");
    Open();
    Current(kEprom);
    // Page 10: data from 0x0140.
    EXPECT_EQ(Program(0x3C, 0x0140, 0), 1);
    EXPECT_EQ(Program(0x3C, 0x0140, 0), 1);   // the same value again changes nothing
    EXPECT_EQ(Program(0x3D, 0x0140, 0), -5);  // a cleared bit cannot be set again
    EXPECT_EQ(simbus::PageData(kEprom, 10)->at(0), 0x3C);
    // Both accepted calls count, even the one that changed nothing; the refused 0x3D does not.
    EXPECT_EQ(simbus::ProgramCount(kEprom, 0, 0x0140), 2);
    EXPECT_EQ(simbus::ProgramCountTotal(kEprom), 2);
    EXPECT_LT(Program(0x00, 64 * 32, 0), 0);  // past the last page
    Close();
    const std::string file = SimBench::ReadFile(simbus::DeviceFile(kEprom));
    // Page numbers in the file are decimal: address 0x0140 is 320, and 320 / 32 is page 10.
    EXPECT_NE(file.find("Page 010=3C FF FF"), std::string::npos);
}

TEST_F(EpromTest, StatusLayoutFollowsThePageCount) {
    struct Case {
        std::string rom;
        int page;
        int usedAddress, usedValue;
        int protectAddress, protectValue;
        std::vector<std::pair<int, int>> statusAfter;
    };
    // A cleared bit marks the page. On the small device page 2 is protected by bit 2 and marked
    // used by bit 4 + 2 = 6, so 0xFF loses 0x04 and 0x40 and becomes 0xBB. On the large one page
    // 10 is bit 10 % 8 = 2 of byte 10 / 8 = 1, with the used bits starting at 0x40, hence 0x41.
    const Case cases[] = {
        {kSmallEprom, 2, 0, 0xFFBF, 0, 0xFFFB, {{0, 0xBB}}},  // four pages: both bits in byte 0
        {kEprom, 10, 0x41, 0xFFFB, 1, 0xFFFB, {{0x41, 0xFB}, {1, 0xFB}, {0, 0xFF}, {0x40, 0xFF}}},
    };
    for (const Case& c : cases) {
        bench.AddDevice(c.rom, "");
        Open();
        Current(c.rom);
        const int data = c.page * 32;
        EXPECT_EQ(Program(c.usedValue, c.usedAddress, 1), 1);
        EXPECT_EQ(Program(0x55, data, 0), 1);
        // Protection comes last, because the data byte above could not be programmed after it.
        EXPECT_EQ(Program(c.protectValue, c.protectAddress, 1), 1);
        // Protected now: its bytes can no longer be programmed, a
        // neighbour's still can.
        EXPECT_EQ(Program(0x00, data + 1, 0), -5);
        EXPECT_EQ(Program(0x00, data - 1, 0), 1);
        for (const auto& [address, value] : c.statusAfter)
            EXPECT_EQ(simbus::StatusByte(c.rom, address), value) << c.rom << " status " << address;
        EXPECT_EQ(simbus::PageData(c.rom, c.page)->at(1), 0xFF);
        Close();
    }
}

TEST_F(EpromTest, ProtectedPageFromTheFileRefusesEveryByte) {
    bench.AddDevice(kSmallEprom, "STATUS 000=FD\n");  // page 1 protected
    Open();
    Current(kSmallEprom);
    // Addresses 32 and 63 are the first and last bytes of page 1; 64 already belongs to page 2.
    EXPECT_EQ(Program(0x00, 32, 0), -5);
    EXPECT_EQ(Program(0x00, 63, 0), -5);
    EXPECT_EQ(Program(0x00, 64, 0), 1);
    EXPECT_EQ(simbus::ProgramCount(kSmallEprom, 0, 32), 0);
}

TEST_F(EpromTest, DevicesWithoutWritableMemoryRefuseAndStayUntouched) {
    struct Case {
        std::string rom;
        bool pageRead;  // the driver's page read gives the page
    };
    const Case cases[] = {{kReadOnly, true}, {kSecure, false}, {kRomOnly, false}, {kRam, true}};
    for (const Case& c : cases) {
        const auto file = bench.AddDevice(c.rom, "");
        const std::string before = SimBench::ReadFile(file);
        Open();
        Current(c.rom);
        std::array<unsigned char, 36> buf{};
        // Compares only success with failure, as the error code is not part of this test.
        EXPECT_EQ(ReadPage(0, buf) == 32, c.pageRead) << c.rom;
        EXPECT_LT(Program(0x00, 0, 0), 0) << c.rom;
        EXPECT_LT(Program(0xFFFE, 0, 1), 0) << c.rom;
        EXPECT_EQ(simbus::ProgramCountTotal(c.rom), 0);
        Close();
        EXPECT_EQ(SimBench::ReadFile(file), before) << c.rom;
    }
}

TEST_F(EpromTest, SecureAndRomOnlyDevicesHearCommandsButAnswerOnlyOnes) {
    // The first two never give out their memory; the EPROM is blank, so its 0xFF bytes are real
    // contents.
    for (const std::string& rom : {kSecure, kRomOnly, kEprom}) {
        bench.AddDevice(rom, "");
        Open();
        ASSERT_TRUE(Select(rom));
        EXPECT_EQ(Send({0xF0, 0x00, 0x00}), (std::vector<int>{0xF0, 0x00, 0x00}));
        EXPECT_EQ(Read(4), (std::vector<int>{0xFF, 0xFF, 0xFF, 0xFF}));
        EXPECT_EQ(simbus::CommandCount(rom, 0xF0), 1);
        Close();
    }
}

TEST_F(EpromTest, ProgrammingNeedsTheDeviceOnTheBus) {
    bench.AddDevice(kEprom, "", /*onBus=*/false);
    Open();
    // Setting the ROM does not need the device to be present; the calls below notice that it is
    // missing and return -1.
    Current(kEprom);
    EXPECT_EQ(Program(0x00, 0, 0), -1);
    std::array<unsigned char, 36> buf{};
    EXPECT_EQ(ReadPage(0, buf), -1);
}

}  // namespace
