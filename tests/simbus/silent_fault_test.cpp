// Faults that every write-time check passes and only a later read of the
// memory shows: a stuck bit and a lost write, on each type that can be
// written. Each test drives the bus as the program's writers do, checks that
// the device's answers look healthy, then reads the page the way the page
// reader does.
#include <algorithm>
#include <bit>

#include "BusFixture.h"

namespace {

struct Writable {
    const char* name;
    std::string rom;
    std::string twin;  // the same part with another serial number, without the fault
    int memType;
    int page;  // a page the device has; the EEPROM has page 0 only
};

[[maybe_unused]] void PrintTo(const Writable& c, std::ostream* os) {
    *os << c.name;
}

const Writable kWritables[] = {
    {"ReadWrite", kRam, "5B00000000001204", 1, 2},
    {"Counters", kCounter, "620000000000071A", 4, 2},
    {"Eeprom", kEeprom, "7800000000000114", 3, 0},
    {"Eprom", kEprom, "340000000000020B", 2, 2},
};

class SilentFaultTest : public BusFixture, public ::testing::WithParamInterface<Writable> {
protected:
    const Writable& W() const { return GetParam(); }

    // Writes a whole page as the program's writers do and checks every
    // answer the program looks at on the way: the scratchpad read-back and
    // the copy status, or each programming call's result.
    void WritePage(const std::string& rom, int page, const std::vector<uint8_t>& data) {
        const int lo = (page * 32) & 0xFF, hi = (page * 32) >> 8;
        switch (W().memType) {
            case 1:
            case 4: {
                ASSERT_TRUE(Select(rom));
                std::vector<int> write = {0x0F, lo, hi};
                write.insert(write.end(), data.begin(), data.end());
                Send(write);
                ASSERT_TRUE(Select(rom));
                Send({0xAA});
                std::vector<int> expected = {lo, hi, 0x1F};
                expected.insert(expected.end(), data.begin(), data.end());
                EXPECT_EQ(Read(35), expected) << rom << " scratchpad read-back, page " << page;
                ASSERT_TRUE(Select(rom));
                Send({0x55, lo, hi, 0x1F});
                const int status = Read(1)[0];
                const int upper = status & 0xF0;
                const bool accepted = W().memType == 1 ? upper == 0 : upper == 0xA0 || upper == 0x50;
                EXPECT_TRUE(accepted) << rom << " copy status " << status;
                break;
            }
            case 3: {
                ASSERT_TRUE(Select(rom));
                std::vector<int> write = {0x0F, 0x00};
                write.insert(write.end(), data.begin(), data.end());
                Send(write);
                ASSERT_TRUE(Select(rom));
                EXPECT_EQ(Send({0xAA, 0x00})[1], 0x00) << rom << " read-back address echo";
                EXPECT_EQ(Read(32), Ints(data)) << rom << " scratchpad read-back";
                ASSERT_TRUE(Select(rom));
                Send({0x55, 0xA5});
                simbus::AdvanceMs(2);
                break;
            }
            case 2: {
                auto entries = RomEntries(rom);
                OvRom(handle, state.data(), entries.data());
                int16_t work = 8;
                std::vector<int> results;
                for (int i = 0; i < 32; ++i)
                    results.push_back(OvProgramByte(handle, state.data(), data[static_cast<size_t>(i)],
                                                    static_cast<int16_t>(page * 32 + i), 0, &work, 0));
                EXPECT_EQ(results, std::vector<int>(32, 1)) << rom << " programming results, page " << page;
                break;
            }
        }
    }

    // Reads a page back as the page reader does for this memory type.
    std::vector<uint8_t> ReadPage(const std::string& rom, int page) {
        std::vector<int> seen;
        if (W().memType == 1 || W().memType == 3) {
            EXPECT_TRUE(Select(rom));
            if (W().memType == 1)
                Send({0xF0, (page * 32) & 0xFF, (page * 32) >> 8});
            else
                Send({0xF0, 0x00});
            seen = Read(32);
        } else {
            auto entries = RomEntries(rom);
            OvRom(handle, state.data(), entries.data());
            std::array<unsigned char, 40> buf{};
            EXPECT_EQ(OvExtendedReadPage(handle, state.data(), static_cast<int16_t>(page), buf.data(), 0),
                      32);
            seen.assign(buf.begin(), buf.begin() + 32);
        }
        return {seen.begin(), seen.end()};
    }

    // What a page holds before anything is written: old data on memory
    // that can be rewritten, blank cells on the EPROM.
    std::vector<uint8_t> Before() const {
        return W().memType == 2 ? std::vector<uint8_t>(32, 0xFF) : Ramp(0x10);
    }
    std::string BeforeLines(int page) const {
        return W().memType == 2 ? "" : SimBench::PageLine(page, Before());
    }
};

// ---- stuck bit ----------------------------------------------------------------

TEST_P(SilentFaultTest, StuckBitPassesEveryWriteCheckAndShowsOnTheNextRead) {
    struct Stuck {
        int byte, bit, value;
    };
    // Ramp(0x40) holds 0x45 at byte 5: bit 3 clear, bit 2 set, so each level
    // shows against the data.
    for (const Stuck s : {Stuck{5, 3, 1}, Stuck{5, 2, 0}}) {
        SCOPED_TRACE("bit " + std::to_string(s.bit) + " stuck at " + std::to_string(s.value));
        const std::string fault = "stuck-bit page=" + std::to_string(W().page) +
                                  " byte=" + std::to_string(s.byte) + " bit=" + std::to_string(s.bit) +
                                  " value=" + std::to_string(s.value);
        bench.AddDevice(W().rom, BeforeLines(W().page) + "FAULT=" + fault + "\n");
        bench.AddDevice(W().twin, BeforeLines(W().page));
        bench.Reload();
        Open();
        const std::vector<uint8_t> data = Ramp(0x40);
        std::vector<uint8_t> wrong = data;
        wrong[static_cast<size_t>(s.byte)] ^= static_cast<uint8_t>(1u << s.bit);

        WritePage(W().rom, W().page, data);
        WritePage(W().twin, W().page, data);
        EXPECT_EQ(ReadPage(W().rom, W().page), wrong);
        EXPECT_EQ(ReadPage(W().twin, W().page), data);
        // Writing the page again, as a retry would, looks just as healthy
        // and the cell still keeps its level.
        WritePage(W().rom, W().page, data);
        EXPECT_EQ(ReadPage(W().rom, W().page), wrong);
        Close();

        // The file holds what the cell keeps, and reads back into the same.
        char key[16];
        std::snprintf(key, sizeof key, "Page %.3d=", W().page);
        const std::string file = SimBench::ReadFile(simbus::DeviceFile(W().rom));
        EXPECT_NE(file.find(std::string(key) + SimBench::PageLine(0, wrong).substr(9)), std::string::npos)
            << file;
        EXPECT_NE(file.find("FAULT=" + fault + "\n"), std::string::npos);
        bench.Reload();
        EXPECT_EQ(simbus::PageData(W().rom, W().page), wrong);
        EXPECT_EQ(simbus::PageData(W().twin, W().page), data);
    }
}

// ---- lost write ---------------------------------------------------------------

TEST_P(SilentFaultTest, LostWriteLeavesThePageAsItWasAndOthersTakeTheirs) {
    const int other = W().page == 0 ? -1 : W().page + 1;  // the EEPROM has no other page
    std::string lines = BeforeLines(W().page);
    if (other >= 0) lines += BeforeLines(other);
    bench.AddDevice(W().rom, lines + "FAULT=lost-write page=" + std::to_string(W().page) + "\n");
    bench.AddDevice(W().twin, BeforeLines(W().page));
    bench.Reload();
    Open();
    const std::vector<uint8_t> data = Ramp(0x40);

    WritePage(W().rom, W().page, data);
    if (other >= 0) WritePage(W().rom, other, Ramp(0x80));
    WritePage(W().twin, W().page, data);
    EXPECT_EQ(ReadPage(W().rom, W().page), Before());
    if (other >= 0) {
        EXPECT_EQ(ReadPage(W().rom, other), Ramp(0x80));
    }
    EXPECT_EQ(ReadPage(W().twin, W().page), data);
    Close();
    bench.Reload();
    EXPECT_EQ(simbus::PageData(W().rom, W().page), Before());
}

INSTANTIATE_TEST_SUITE_P(Types, SilentFaultTest, ::testing::ValuesIn(kWritables),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- counting, seeding, wording -------------------------------------------------

class SilentFaultDetailTest : public SilentFaultTest {};

TEST_P(SilentFaultDetailTest, LostWriteCountsItsTimes) {
    // Memory type 1: each copy into the page is one occasion.
    bench.AddDevice(W().rom, "");
    ASSERT_EQ(simbus::SetDeviceFault(W().rom, "lost-write page=2 times=2"), "");
    Open();
    std::vector<std::vector<uint8_t>> seen;
    for (uint8_t first : {0x10, 0x20, 0x30, 0x40}) {
        WritePage(W().rom, 2, Ramp(first));
        seen.push_back(ReadPage(W().rom, 2));
    }
    const std::vector<uint8_t> blank(32, 0);
    EXPECT_EQ(seen, (std::vector<std::vector<uint8_t>>{blank, blank, Ramp(0x30), Ramp(0x40)}));
}

TEST_P(SilentFaultDetailTest, UnnamedPlaceIsDrawnFromTheSeed) {
    // Writes zeros everywhere with a bit stuck at 1 and finds the one bit
    // that differs: (page, byte, bit).
    auto locate = [&](const std::string& fault) {
        bench.AddDevice(W().rom, "FAULT=" + fault + "\n");
        bench.Reload();
        Open();
        std::vector<std::array<int, 3>> found;
        for (int p = 0; p < 16; ++p) {
            WritePage(W().rom, p, std::vector<uint8_t>(32, 0));
            const auto page = ReadPage(W().rom, p);
            for (int i = 0; i < 32; ++i)
                if (page[static_cast<size_t>(i)] != 0)
                    found.push_back(
                        {p, i, std::countr_zero(static_cast<unsigned>(page[static_cast<size_t>(i)]))});
        }
        Close();
        EXPECT_EQ(found.size(), 1u) << fault;
        return found.empty() ? std::array<int, 3>{-1, -1, -1} : found[0];
    };
    const auto seven = locate("stuck-bit value=1 seed=7");
    EXPECT_EQ(locate("stuck-bit value=1 seed=7"), seven);  // repeatable
    EXPECT_NE(locate("stuck-bit value=1 seed=8"), seven);
    EXPECT_EQ(locate("stuck-bit value=1"), locate("stuck-bit value=1 seed=1"));
    // Naming the page moves the bit there and leaves its byte and bit alone.
    const int page = (seven[0] + 5) % 16;
    EXPECT_EQ(locate("stuck-bit value=1 seed=7 page=" + std::to_string(page)),
              (std::array<int, 3>{page, seven[1], seven[2]}));
}

INSTANTIATE_TEST_SUITE_P(ReadWrite, SilentFaultDetailTest, ::testing::Values(kWritables[0]),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SilentFaultTextTest, BadPlacesAndWordsAreRefused) {
    SimBench bench;
    bench.AddDevice(kRam, "");
    bench.AddDevice(kEeprom, "");
    bench.AddDevice(kReadOnly, "");
    struct Case {
        std::string rom, fault;
    };
    const Case bad[] = {
        {kRam, "stuck-bit"},                        // the level is what the fault is about
        {kRam, "stuck-bit value=2"},                //
        {kRam, "stuck-bit value=1 bit=8"},          //
        {kRam, "stuck-bit value=1 byte=32"},        //
        {kRam, "stuck-bit value=1 page=1 page=2"},  // a key given twice
        {kRam, "stuck-bit value=1 3"},              // a word without a key
        {kRam, "stuck-bit value=1 times=2"},        // a key of the other fault
        {kRam, "lost-write value=1"},               //
        {kRam, "lost-write times=never"},           //
        {kRam, "stuck-bit value=0 page=16"},        // PK04 has 16 pages
        {kEeprom, "lost-write page=1"},             // one page only
        {kReadOnly, "lost-write"},                  // nothing on it can be written
    };
    for (const Case& c : bad) EXPECT_NE(simbus::SetDeviceFault(c.rom, c.fault), "") << c.fault;
    for (const char* good : {"stuck-bit value=0", "stuck-bit bit=7 value=1 byte=31 page=15 seed=3",
                             "lost-write", "lost-write times=always"})
        EXPECT_EQ(simbus::SetDeviceFault(kRam, good), "") << good;

    // A device file naming a page its part does not have is an error at its line.
    bench.AddDevice(kEeprom, "# one page\nFAULT=stuck-bit value=1 page=1\n");
    const std::string error = simbus::LoadBench(bench.Folder().string());
    EXPECT_NE(error.find(".pkd:3:"), std::string::npos) << error;
    EXPECT_NE(error.find("page 1"), std::string::npos) << error;
}

}  // namespace
