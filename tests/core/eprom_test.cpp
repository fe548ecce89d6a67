// The EPROM blank check and programmer on the simulated bus: status bit
// layouts, write protection, and resuming a page after an interruption.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simbus/SimControl.h"
#include "support/BusTap.h"
#include "support/CurrentDevice.h"
#include "support/SimBench.h"
#include "write/EpromProgrammer.h"

namespace {

// Drives ProgramPage and Empty against simulated devices and compares three records: the calls a
// BusTap sees, the result and row.Written handed back, and the memory simbus holds afterwards. A
// device is put on the bus and made current before the function under test is called. The order
// held to is used-page bit, data bytes from row.Written on, write-protect bit last, and
// row.Written carries progress from a failed attempt into the next. Status bits are set by
// clearing them, so a status byte of 0xFF marks nothing used or protected.
const std::string Eprom2 = "F900000000123411";   // PK11: 2 pages
const std::string Eprom4 = "FA00000000123409";   // PK09: 4 pages
const std::string Eprom64 = "FB0000000012340B";  // PK0B: 64 pages

// Bytes rise by 3 from seed * 11, so page 3 starts 21 24 27 in hex and the 32 bytes of one page
// all differ. A byte that lands at the wrong offset of its page shows up in the comparison.
std::vector<uint8_t> Pattern(int seed) {
    std::vector<uint8_t> bytes(32);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(seed * 11 + static_cast<int>(i) * 3);
    return bytes;
}

// Written keeps its initial value, from which ProgramPage starts at the first byte. Tests that
// resume a page pass the same row again, and the one that skips the data sets Written itself.
PageInfo Row(int16_t page) {
    PageInfo row;
    row.PageNum = page;
    row.Length = 32;
    row.Kind = KindPage;
    const auto data = Pattern(page);
    std::copy(data.begin(), data.end(), row.Data.begin());
    return row;
}

// With the first field true the range 0 to 3 has no say: page 10 in the layout test lies outside
// it and still gets its protect bit.
const ProtectChoice ProtectEvery{true, 0, 3};

// The arguments of one OvProgramByte call that the tests compare. Status bits go out with area 1
// and flag 1, data bytes with 0 and 0.
struct Call {
    int value, address, area, flag;
    bool operator==(const Call&) const = default;
};

// GoogleTest uses this to print calls that differ; in hex a value such as ffbf shows which bit is
// cleared.
std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << "{" << std::hex << c.value << " @" << c.address << " area " << c.area << " flag " << c.flag
              << "}";
}

// Calls stay in bus order. The masks undo sign extension: 0xFFBF travels as the int16_t -65 and
// would not equal the expected value without them.
std::vector<Call> Programmed(const BusTap& tap) {
    std::vector<Call> calls;
    for (const auto& e : tap.Of("OvProgramByte"))
        calls.push_back({e.Args[1] & 0xFFFF, e.Args[2] & 0xFFFF, e.Args[3], e.Args[4]});
    return calls;
}

class EpromTest : public CurrentDeviceTest {
protected:
    std::string status;
};

// On the two small devices both bits share address 0, the used bit four places above the protect
// bit: page 2 of 4 clears bit 6 (0xFFBF) and bit 2 (0xFFFB). With 64 pages they sit in separate
// bytes, at 0x40 + page / 8 and at page / 8, so page 10 clears bit 2 at 0x41 and at 0x01. Data
// start at page * 32, for page 10 at 320 or 0x140.
TEST(EpromLayout, StatusBitsAndDataAddresses) {
    struct LayoutCase {
        const char* name;
        std::string rom;
        int16_t pageCount, page;
        int usedAddress, usedValue, wpAddress, wpValue, dataStart;
    };
    const LayoutCase cases[] = {
        {"four pages", Eprom4, 4, 2, 0x00, 0xFFBF, 0x00, 0xFFFB, 0x40},
        {"two pages", Eprom2, 2, 1, 0x00, 0xFFDF, 0x00, 0xFFFD, 0x20},
        {"64 pages", Eprom64, 64, 10, 0x41, 0xFFFB, 0x01, 0xFFFB, 0x140},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimBench bench;
        GenGlob& g = bench.Glob();
        bench.AddDevice(c.rom, "");
        bench.Reload();
        MakeCurrent(g, c.rom);
        PageInfo row = Row(c.page);
        std::string status;
        BusTap tap(g);
        EXPECT_EQ(ProgramPage(g, row, c.pageCount, ProtectEvery, status), 1);
        EXPECT_EQ(status, "Writing EPROM page " + std::to_string(c.page));

        // The order is part of the check: 34 calls, with the protect bit after the last data byte.
        // A page cut short is then marked used but not yet protected against the rest of its data.
        std::vector<Call> expected{{c.usedValue, c.usedAddress, 1, 1}};
        for (int i = 0; i < 32; ++i)
            expected.push_back({row.Data[static_cast<size_t>(i)], c.dataStart + i, 0, 0});
        expected.push_back({c.wpValue, c.wpAddress, 1, 1});
        EXPECT_EQ(Programmed(tap), expected);
        for (const auto& e : tap.Of("OvProgramByte")) EXPECT_EQ(e.Work, 8);

        EXPECT_EQ(row.Written, 32);
        EXPECT_EQ(*simbus::PageData(c.rom, c.page), Pattern(c.page));
        // Both bits cleared, nothing else.
        const auto expectedStatus = [&](int address) {
            // The values sent have their high byte set, so masking 0xFF with them keeps just the
            // low byte. With four pages both masks apply at address 0: 0xFF & 0xBF & 0xFB gives
            // 0xBB.
            int byte = 0xFF;
            if (address == c.usedAddress) byte &= c.usedValue;
            if (address == c.wpAddress) byte &= c.wpValue;
            return byte;
        };
        EXPECT_EQ(*simbus::StatusByte(c.rom, c.usedAddress), expectedStatus(c.usedAddress));
        EXPECT_EQ(*simbus::StatusByte(c.rom, c.wpAddress), expectedStatus(c.wpAddress));
    }
}

// The tap notes Work as it stands on entry, before the hook adds one. The 34 calls of a page
// therefore see 8 up to 41, and call 34, the first of the second page, sees 8 again. A count reset
// between bytes or carried over between pages would break the sequence.
TEST_F(EpromTest, WorkValueStartsAtEightForEveryPageAndIsPassedOn) {
    Use(Eprom64);
    BusTap tap(g);
    // A driver that keeps its own count in the work value.
    tap.ProgramByte = [&tap](int32_t s, void* state, int16_t value, int16_t address, int16_t area,
                             int16_t* work, int16_t flag) {
        ++*work;
        return tap.Real.OvProgramByte(s, state, value, address, area, work, flag);
    };
    PageInfo first = Row(0), second = Row(1);
    ASSERT_EQ(ProgramPage(g, first, 64, ProtectEvery, status), 1);
    ASSERT_EQ(ProgramPage(g, second, 64, ProtectEvery, status), 1);

    const auto calls = tap.Of("OvProgramByte");
    ASSERT_EQ(calls.size(), 2u * 34);
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].Work, 8 + static_cast<int>(i % 34)) << "call " << i;
}

// Blank, written and redirected pages give 1, -3 and -4, while a read that returns 0 or less has
// its own result handed back. Page 2 is redirected but blank and page 3 is both redirected and
// written, which pins down that redirection is decided first.
TEST_F(EpromTest, BlankCheck) {
    auto nonBlankEnd = std::vector<uint8_t>(32, 0xFF);
    // A single cleared bit in the last byte catches a scan that stops one byte short, which would
    // report the page as blank.
    nonBlankEnd[31] = 0xFE;
    Use(Eprom64, SimBench::PageLine(1, nonBlankEnd) + SimBench::PageLine(3, Pattern(3)) +
                     "REDIRECT 002=9\nREDIRECT 003=9\n");
    struct BlankCase {
        const char* name;
        int16_t page;
        std::string fault;
        int16_t expected;
    };
    const BlankCase cases[] = {
        {"blank", 0, "", 1},
        {"last byte programmed", 1, "", -3},
        {"redirected", 2, "", -4},
        {"redirected wins over not blank", 3, "", -4},
        {"failing read", 0, "extended-read 1", -9},
        {"read of nothing", 0, "extended-read 1 0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.fault.empty()) {
            ASSERT_EQ(simbus::SetDeviceFault(Eprom64, c.fault), "");
        }
        EXPECT_EQ(Empty(g, c.page), c.expected);
        EXPECT_EQ(simbus::OpenSessionCount(), 0);
        // Keeps a fault set for one case from reaching the read of the next.
        simbus::ClearFaults();
    }
}

// The hook lets the real read fill the buffer, then claims 8 bytes. The written byte is at offset
// 20, past that count, so a scan that trusted the count would answer 1 instead of -3.
TEST_F(EpromTest, BlankCheckLooksAtTheWholePageWhateverTheCount) {
    auto nonBlank = std::vector<uint8_t>(32, 0xFF);
    nonBlank[20] = 0x00;
    Use(Eprom64, SimBench::PageLine(5, nonBlank));
    BusTap tap(g);
    tap.ExtendedReadPage = [&tap](int32_t s, void* state, int16_t page, unsigned char* buffer,
                                  int16_t options) {
        tap.Real.OvExtendedReadPage(s, state, page, buffer, options);
        return int16_t{8};
    };
    EXPECT_EQ(Empty(g, 5), -3);
}

// Both ends of the range are included: 2 to 3 protects those two pages and leaves 1 and 4 open.
// The second case keeps the same range but sets the first field, and pages outside the range are
// protected too.
TEST(EpromProtect, WriteProtectFollowsTheChoice) {
    struct ProtectCase {
        const char* name;
        ProtectChoice choice;
        std::vector<bool> protectedPages;  // pages 0 to 4
    };
    const ProtectCase cases[] = {
        {"range 2 to 3", {false, 2, 3}, {false, false, true, true, false}},
        {"all copied pages", {true, 2, 3}, {true, true, true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimBench bench;
        bench.AddDevice(Eprom64, "");
        bench.Reload();
        GenGlob& glob = bench.Glob();
        MakeCurrent(glob, Eprom64);
        std::string status;
        for (int16_t page = 0; page < 5; ++page) {
            PageInfo row = Row(page);
            ASSERT_EQ(ProgramPage(glob, row, 64, c.choice, status), 1) << "page " << page;
            EXPECT_EQ(*simbus::PageData(Eprom64, page), Pattern(page));
        }
        // Pages 0 to 7 share one byte for each kind of bit. A cleared bit means protected, so the
        // range 2 to 3 leaves 0xF3 here, while the used byte is 0xE0 under either choice.
        const uint8_t wp = *simbus::StatusByte(Eprom64, 0);
        const uint8_t used = *simbus::StatusByte(Eprom64, 0x40);
        EXPECT_EQ(used, 0xE0);  // pages 0 to 4 used
        for (int page = 0; page < 5; ++page)
            EXPECT_EQ((wp >> page & 1) == 0, c.protectedPages[static_cast<size_t>(page)]) << "page " << page;
    }
}

// Both attempts get the same row, since its Written count of 17 tells the second where to go on.
// Page 3 starts at 3 * 32 = 0x60, so the call that fails and the first data call after plugging in
// are both at 0x71.
TEST_F(EpromTest, PulledWhileProgrammingResumesWithoutProgrammingTwice) {
    Use(Eprom64);
    // The used-page bit and bytes 0 to 16 get through; byte 17 finds the
    // device gone.
    ASSERT_EQ(simbus::SetDeviceFault(Eprom64, "pull-after-bytes 18"), "");
    PageInfo row = Row(3);
    {
        BusTap tap(g);
        const int16_t r = ProgramPage(g, row, 64, ProtectEvery, status);
        const auto calls = tap.Of("OvProgramByte");
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(r, calls.back().Result);
        EXPECT_NE(r, 1);
        EXPECT_EQ(calls.back().Args[2], 0x60 + 17);
        EXPECT_EQ(row.Written, 17);
        EXPECT_EQ(simbus::OpenSessionCount(), 0);
    }
    EXPECT_EQ(*simbus::StatusByte(Eprom64, 0), 0xFF);  // not protected yet

    ASSERT_TRUE(simbus::Plug(Eprom64));
    BusTap tap(g);
    EXPECT_EQ(ProgramPage(g, row, 64, ProtectEvery, status), 1);
    const auto calls = Programmed(tap);
    ASSERT_GE(calls.size(), 2u);
    // The used-page bit is sent again as calls[0], so the first data byte of the new attempt is
    // calls[1].
    EXPECT_EQ(calls[1].address, 0x60 + 17);
    EXPECT_EQ(row.Written, 32);

    // The counts span both attempts. Byte 17 was tried twice but counts once, as the try on the
    // absent device programmed nothing.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(simbus::ProgramCount(Eprom64, 0, 0x60 + i), 1) << "byte " << i;
    EXPECT_EQ(simbus::ProgramCount(Eprom64, 1, 0x40), 2);  // used-page bit on every attempt
    EXPECT_EQ(simbus::ProgramCount(Eprom64, 1, 0x00), 1);
    EXPECT_EQ(*simbus::PageData(Eprom64, 3), Pattern(3));
    EXPECT_EQ(*simbus::StatusByte(Eprom64, 0), 0xF7);
}

// Written equal to Length on entry stands for finished data. The device is in fact blank, and its
// page staying at 0xFF shows that no data byte was sent.
TEST_F(EpromTest, PageWhoseDataAreAllProgrammedGetsOnlyItsStatusBits) {
    struct DoneCase {
        const char* name;
        ProtectChoice choice;
        std::vector<Call> calls;
    };
    const DoneCase cases[] = {
        {"protected", {false, 6, 6}, {{0xFFBF, 0x40, 1, 1}, {0xFFBF, 0x00, 1, 1}}},
        {"not protected", {false, 0, 3}, {{0xFFBF, 0x40, 1, 1}}},
    };
    Use(Eprom64);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageInfo row = Row(6);
        row.Written = row.Length;
        BusTap tap(g);
        EXPECT_EQ(ProgramPage(g, row, 64, c.choice, status), 1);
        EXPECT_EQ(Programmed(tap), c.calls);
        EXPECT_EQ(row.Written, 32);
        EXPECT_EQ(*simbus::PageData(Eprom64, 6), std::vector<uint8_t>(32, 0xFF));
    }
}

TEST_F(EpromTest, FailuresBeforeAnyData) {
    Use(Eprom64);
    {
        // The used-page bit fails: no data byte is tried.
        ASSERT_EQ(simbus::SetDeviceFault(Eprom64, "program-fail 1 -8"), "");
        PageInfo row = Row(1);
        BusTap tap(g);
        EXPECT_EQ(ProgramPage(g, row, 64, ProtectEvery, status), -8);
        EXPECT_EQ(tap.Of("OvProgramByte").size(), 1u);
        EXPECT_EQ(row.Written, 0);
    }
    {
        // A row with no status bits on this device never reaches the bus.
        PageInfo row = Row(1);
        row.PageNum = -1;
        BusTap tap(g);
        EXPECT_EQ(ProgramPage(g, row, 64, ProtectEvery, status), NoSuchEpromPage);
        EXPECT_TRUE(tap.Events.empty());
    }
    {
        // The failed session start gives -200, which both functions return as it is. The tap must
        // show two starts and no OvEndSession, because a session that did not open must not be
        // closed.
        g.PortNum = 7;  // no adapter there
        PageInfo row = Row(1);
        BusTap tap(g);
        EXPECT_EQ(Empty(g, 1), -200);
        EXPECT_EQ(ProgramPage(g, row, 64, ProtectEvery, status), -200);
        EXPECT_EQ(tap.Names(),
                  (std::vector<std::string>{"OvExtendedStartSession", "OvExtendedStartSession"}));
    }
}

// The write-protect bit is the last call of a page; when it fails, its
// result is the page's, and since every data byte is already programmed the
// next attempt only sets the two status bits again.
TEST_F(EpromTest, FailedWriteProtectBitIsThePagesResultAndOnlyStatusBitsFollow) {
    Use(Eprom64);
    // A failure the cycle counts, and one it only retries.
    for (const int16_t failure : {int16_t{-8}, int16_t{0}}) {
        SCOPED_TRACE(failure);
        // The two rounds use different status bytes, page 6 in 0x00 and page 9 in 0x01. Repeating
        // page 6 would find its protect bit already cleared by the first round's second attempt,
        // and the check for 0xFF would fail.
        const int16_t page = failure < 0 ? 6 : 9;
        const int wpAddress = page / 8, usedAddress = 0x40 + page / 8;
        // Page 6 gives 0xFFBF and page 9 gives 0xFFFD. The used and protect bits take the same
        // value and differ in address alone.
        const int bitValue = 0xFFFF & ~(1 << (page % 8));
        PageInfo row = Row(page);
        {
            BusTap tap(g);
            tap.ProgramByte = [&](int32_t s, void* state, int16_t value, int16_t address, int16_t area,
                                  int16_t* work, int16_t flag) -> int16_t {
                // Answers in the driver's place, so this bit stays unprogrammed while the 33 calls
                // before it go through.
                if (area == 1 && address == wpAddress) return failure;
                return tap.Real.OvProgramByte(s, state, value, address, area, work, flag);
            };
            EXPECT_EQ(ProgramPage(g, row, 64, ProtectEvery, status), failure);
            EXPECT_EQ(tap.Of("OvProgramByte").size(), 34u);
        }
        EXPECT_EQ(row.Written, 32);
        EXPECT_EQ(*simbus::PageData(Eprom64, page), Pattern(page));
        EXPECT_EQ(*simbus::StatusByte(Eprom64, wpAddress), 0xFF);

        BusTap tap(g);
        EXPECT_EQ(ProgramPage(g, row, 64, ProtectEvery, status), 1);
        EXPECT_EQ(Programmed(tap),
                  (std::vector<Call>{{bitValue, usedAddress, 1, 1}, {bitValue, wpAddress, 1, 1}}));
        EXPECT_EQ((*simbus::StatusByte(Eprom64, wpAddress) >> (page % 8)) & 1, 0);
    }
}

}  // namespace
