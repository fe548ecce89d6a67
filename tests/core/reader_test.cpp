// The page reader on the simulated bus: every readable memory type, raw reads
// confirmed by a second read, the copy range, devices that come and go.
#include "read/Reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simbus/SimControl.h"
#include "support/BusTap.h"
#include "support/SimBench.h"

namespace {

const std::string Ram4 = "E100000000123408";     // PK08: memory type 1, 4 pages
const std::string Ram16 = "E200000000123404";    // PK04: memory type 1, 16 pages
const std::string Eeprom = "E300000000123414";   // PK14: memory type 3, 1 page and the register
const std::string Counter = "E400000000123418";  // PK18: memory type 4, 4 pages
const std::string Eprom16 = "E500000000123413";  // PK13: memory type 2, 16 pages
const std::string Rom4 = "E600000000123420";     // PK20: memory type 6, 4 pages

std::vector<uint8_t> Pattern(int seed, size_t size = 32) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed * 37 + static_cast<int>(i) * 5 + 1);
    return bytes;
}

std::string Pages(int count) {
    std::string body;
    for (int p = 0; p < count; ++p) body += SimBench::PageLine(p, Pattern(p));
    return body;
}

ReaderInputs Inputs(const std::string& rom, int16_t memType, int16_t pageCount) {
    ReaderInputs in;
    in.MemType = memType;
    in.PageCount = pageCount;
    in.CopyAll = true;
    in.StartSpin = 0;
    in.EndSpin = 3;
    in.Rom = RomFromText(rom);
    return in;
}

// Steps the reader until it reports the whole source read; every other
// result on the way must be 2.
int ReadAll(PageReader& reader, GenGlob& g, PageList& list, const ReaderInputs& in,
            const std::function<void(int16_t)>& stored = {}) {
    for (int steps = 1; steps < 3000; ++steps) {
        const int16_t r = reader.ReadMemory(g, list, in, stored);
        if (r == 4) return steps;
        if (r != 2) {
            ADD_FAILURE() << "step " << steps << " returned " << r;
            return steps;
        }
    }
    ADD_FAILURE() << "the read never finished";
    return -1;
}

std::vector<uint8_t> RowBytes(const PageInfo& info) {
    return std::vector<uint8_t>(info.Data.begin(), info.Data.begin() + info.Length);
}

std::vector<int> PageNumbers(const PageList& list) {
    std::vector<int> pages;
    for (int16_t i = 0; i < list.Count(); ++i) pages.push_back(list.Row(i).PageNum);
    return pages;
}

std::vector<std::string> Accesses(const BusTap& tap) {
    std::vector<std::string> names;
    for (const auto& e : tap.Events)
        if (e.Name == "OvAccess" || e.Name == "OvStrongAccess") names.push_back(e.Name);
    return names;
}

struct TypeCase {
    const char* name;
    std::string rom;
    int16_t memType;
    int16_t pageCount;
    std::string body;
    bool raw;
    std::vector<std::string> captions;
};

TEST(Reader, ReadsEveryReadableMemoryTypeWithItsCaptions) {
    std::vector<std::string> eprom16;
    for (int p = 0; p < 16; ++p) eprom16.push_back("Page " + Format2d(p));
    eprom16[3] = "Page  3-> Redirected to Page 7";

    const TypeCase cases[] = {
        {"scratchpad memory", Ram4, 1, 4, Pages(4), true, {"Page  0", "Page  1", "Page  2", "Page  3"}},
        {"EEPROM with register",
         Eeprom,
         3,
         1,
         "APPLICATION REGISTER=01 02 03 04 05 06 07 08\n" + Pages(1),
         true,
         {"Application Register ", "Page  0"}},
        {"counter memory",
         Counter,
         4,
         4,
         Pages(4) + "COUNTER 001=258\nTAMPER=11 22 33 44\n",
         false,
         {"Page  0   Counter:00000000   Tamper:11223344", "Page  1   Counter:02010000   Tamper:11223344",
          "Page  2   Counter:00000000   Tamper:11223344", "Page  3   Counter:00000000   Tamper:11223344"}},
        {"EPROM", Eprom16, 2, 16, Pages(16) + "REDIRECT 003=7\n", false, eprom16},
        {"read-only memory", Rom4, 6, 4, Pages(4), false, {"Page  0", "Page  1", "Page  2", "Page  3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimBench bench;
        bench.AddDevice(c.rom, c.body);
        bench.Reload();
        PageList list;
        PageReader reader;
        simbus::ResetCounters();
        ReadAll(reader, bench.Glob(), list, Inputs(c.rom, c.memType, c.pageCount));

        ASSERT_EQ(list.Count(), static_cast<int16_t>(c.captions.size()));
        for (int16_t i = 0; i < list.Count(); ++i) {
            const PageInfo& row = list.Row(i);
            SCOPED_TRACE(row.Caption);
            EXPECT_EQ(row.Caption, c.captions[static_cast<size_t>(i)]);
            if (row.Kind == KindAppRegister) {
                EXPECT_EQ(row.Length, 8);
                EXPECT_EQ(row.PageNum, 0);  // the device's echo of the register address
                EXPECT_EQ(row.NextPage, 0);
                EXPECT_EQ(RowBytes(row), *simbus::AppRegister(c.rom));
                continue;
            }
            EXPECT_EQ(row.Kind, KindPage);
            EXPECT_EQ(row.Length, 32);
            EXPECT_EQ(RowBytes(row), *simbus::PageData(c.rom, row.PageNum));
            const bool redirected = c.memType == 2 && row.PageNum == 3;
            EXPECT_EQ(row.Redirect, redirected ? 7 : -1);
            EXPECT_EQ(row.NextPage, redirected ? 7 : row.PageNum + 1);
            EXPECT_EQ(row.Written, 0);
        }
        // Raw types talk to the device byte by byte; the others take the
        // driver's page read once per page, accepted at once.
        if (c.raw) {
            EXPECT_EQ(simbus::CallCount("OvExtendedReadPage"), 0);
            EXPECT_GT(simbus::CommandCount(c.rom, 0xF0), 0);
        } else {
            EXPECT_EQ(simbus::CallCount("OvExtendedReadPage"), c.pageCount);
            EXPECT_EQ(simbus::CommandCount(c.rom, 0xF0), 0);
        }
        EXPECT_EQ(simbus::OpenSessionCount(), 0);
    }
}

TEST(Reader, NoisyRawPagesAreReadUntilTwoReadsAgree) {
    SimBench bench;
    bench.AddDevice(Ram4, Pages(4) + "FAULT=noise 3 11\n");
    bench.Reload();
    PageList list;
    PageReader reader;
    simbus::ResetCounters();
    ReadAll(reader, bench.Glob(), list, Inputs(Ram4, 1, 4));

    ASSERT_EQ(list.Count(), 4);
    for (int16_t i = 0; i < 4; ++i) EXPECT_EQ(RowBytes(list.Row(i)), Pattern(i)) << "page " << i;
    // Two reads per page when nothing disturbs them; the noise forced more.
    EXPECT_GT(simbus::CommandCount(Ram4, 0xF0), 8);
}

// Where no byte leads, the careful read says so every kVoteReads reads of
// the page instead of reading it for ever; the page is not stored.
TEST(Reader, UnsettledVotesCountAsAFailedReadEveryFewReads) {
    SimBench bench;
    bench.AddDevice(Ram4, Pages(4) + "FAULT=noise 100 3\n");
    bench.Reload();
    PageList list;
    PageReader reader;
    ReaderInputs in = Inputs(Ram4, 1, 4);
    in.Careful = true;
    std::vector<int> failedAt;
    for (int step = 1; step <= 3 * kVoteReads + 1; ++step) {
        const int16_t r = reader.ReadMemory(bench.Glob(), list, in);
        if (r == VotesUnsettled) {
            failedAt.push_back(step);
        } else {
            ASSERT_EQ(r, 2) << "step " << step;
        }
    }
    // Step 1 prepares the page; every read after it is one vote.
    EXPECT_EQ(failedAt, (std::vector<int>{1 + kVoteReads, 1 + 2 * kVoteReads, 1 + 3 * kVoteReads}));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(reader.ReadStep, 1) << "the same page is read again, its votes kept";
    EXPECT_EQ(reader.Votes.Reads(), 3 * kVoteReads);
}

TEST(Reader, ZeroPageIsAcceptedAtItsFirstReadAndAccessesAlternate) {
    SimBench bench;
    bench.AddDevice(Ram4, SimBench::PageLine(1, Pattern(1)));
    bench.Reload();
    PageList list;
    PageReader reader;
    simbus::ResetCounters();
    BusTap tap(bench.Glob());
    std::vector<int> stored;
    const int steps = ReadAll(reader, bench.Glob(), list, Inputs(Ram4, 1, 4), [&](int16_t row) {
        stored.push_back(row);
        EXPECT_EQ(row, list.Count() - 1);
        // The packet check has run: a page without packets is all class 4.
        EXPECT_EQ(list.Row(row).ByteClass[31], 4);
    });

    EXPECT_EQ(stored, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(simbus::CommandCount(Ram4, 0xF0), 5);
    // Prepare, read, store for a zero page; one read more for page 1; the
    // last store reports the end.
    EXPECT_EQ(steps, 13);
    EXPECT_EQ(Accesses(tap), (std::vector<std::string>{"OvStrongAccess", "OvStrongAccess", "OvAccess",
                                                       "OvStrongAccess", "OvStrongAccess"}));
    EXPECT_EQ(RowBytes(list.Row(1)), Pattern(1));
    EXPECT_EQ(RowBytes(list.Row(2)), std::vector<uint8_t>(32, 0));
}

TEST(Reader, CopyRangeChoosesThePages) {
    struct RangeCase {
        const char* name;
        std::string rom;
        int16_t pageCount;
        bool copyAll;
        int start, end;
        std::vector<int> pages;
    };
    const RangeCase cases[] = {
        {"copy all ignores the spins",
         Ram16,
         16,
         true,
         5,
         7,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"start at the page count starts at 0", Ram4, 4, false, 4, 7, {0, 1, 2, 3}},
        {"start above the page count starts at 0", Ram4, 4, false, 5, 7, {0, 1, 2, 3}},
        {"end below start reads the start page", Ram16, 16, false, 3, 1, {3}},
        {"the end page is read", Ram16, 16, false, 2, 5, {2, 3, 4, 5}},
        {"the last page ends the range", Ram16, 16, false, 14, 40, {14, 15}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimBench bench;
        bench.AddDevice(c.rom, "");
        bench.Reload();
        PageList list;
        PageReader reader;
        simbus::ResetCounters();
        ReaderInputs in = Inputs(c.rom, 1, c.pageCount);
        in.CopyAll = c.copyAll;
        in.StartSpin = c.start;
        in.EndSpin = c.end;
        ReadAll(reader, bench.Glob(), list, in);

        EXPECT_EQ(PageNumbers(list), c.pages);
        // Blank pages are accepted at their first read: nothing outside the
        // range was read.
        EXPECT_EQ(simbus::CommandCount(c.rom, 0xF0), static_cast<int>(c.pages.size()));
    }
}

TEST(Reader, EepromRegisterComesFirstWithItsOwnCommand) {
    SimBench bench;
    bench.AddDevice(Eeprom, "APPLICATION REGISTER=11 22 33 44 55 66 77 88\n" + Pages(1));
    bench.Reload();
    PageList list;
    PageReader reader;
    BusTap tap(bench.Glob());
    // A range set for some other device does not move the page.
    ReaderInputs in = Inputs(Eeprom, 3, 1);
    in.CopyAll = false;
    in.StartSpin = 5;
    in.EndSpin = 5;
    ReadAll(reader, bench.Glob(), list, in);

    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Row(0).Kind, KindAppRegister);
    EXPECT_EQ(list.Row(1).PageNum, 0);

    // Register: C3 00 and eight reads, twelve times, since it is always read
    // carefully and must outlast a misread repeated eleven times; page: F0
    // with its one address byte and 32 reads, twice.
    std::vector<int> expected;
    for (int read = 0; read < 12; ++read) {
        expected.insert(expected.end(), {0xC3, 0x00});
        expected.insert(expected.end(), 8, 0xFF);
    }
    for (int read = 0; read < 2; ++read) {
        expected.insert(expected.end(), {0xF0, 0x00});
        expected.insert(expected.end(), 32, 0xFF);
    }
    EXPECT_EQ(tap.TouchedBytes(), expected);
}

// A register that reads back the same wrong value up to eleven times in a
// row is not taken: agreeing misreads are no proof, and the register is
// locked into every copy. In the careful read and where pages are read by
// two agreeing reads alike.
TEST(Reader, RegisterMisreadUpToElevenTimesInARowIsNotTaken) {
    for (const bool careful : {true, false})
        for (const int times : {1, 2, 3, 4, 5, 11}) {
            SCOPED_TRACE(std::to_string(times) + (careful ? " careful" : " plain"));
            SimBench bench;
            bench.AddDevice(Eeprom, "APPLICATION REGISTER=11 22 33 44 55 66 77 88\n" + Pages(1) +
                                        "FAULT=register-readback " + std::to_string(times) + "\n");
            bench.Reload();
            PageList list;
            PageReader reader;
            ReaderInputs in = Inputs(Eeprom, 3, 1);
            in.Careful = careful;
            ReadAll(reader, bench.Glob(), list, in);
            ASSERT_EQ(list.Count(), 2);
            EXPECT_EQ(RowBytes(list.Row(0)),
                      (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
        }
}

TEST(Reader, ResetStartsAFreshReadAtTheRegister) {
    SimBench bench;
    bench.AddDevice(Eeprom, "APPLICATION REGISTER=11 22 33 44 55 66 77 88\n");
    bench.Reload();
    PageList list;
    PageReader reader;
    const ReaderInputs in = Inputs(Eeprom, 3, 1);
    // Register prepared, read twelve times and stored; page 0 prepared and
    // read once.
    for (int i = 0; i < 16; ++i) ASSERT_EQ(reader.ReadMemory(bench.Glob(), list, in), 2);
    ASSERT_EQ(list.Count(), 1);
    ASSERT_NE(reader.CurInfo, nullptr);

    reader.Reset();
    list.Clear();
    EXPECT_EQ(reader.CurInfo, nullptr);
    ReadAll(reader, bench.Glob(), list, in);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Row(0).Kind, KindAppRegister);
    EXPECT_EQ(list.Row(1).Kind, KindPage);
}

TEST(Reader, DevicePulledMidReadIsReadAgainOnceBack) {
    SimBench bench;
    bench.AddDevice(Ram4, Pages(4));
    bench.Reload();
    // Gone after 50 bus bytes: during the confirming read of page 0.
    ASSERT_EQ(simbus::SetDeviceFault(Ram4, "pull-after-bytes 50"), "");
    PageList list;
    PageReader reader;
    const ReaderInputs in = Inputs(Ram4, 1, 4);
    GenGlob& g = bench.Glob();

    ASSERT_EQ(reader.ReadMemory(g, list, in), 2);  // prepare
    ASSERT_EQ(reader.ReadMemory(g, list, in), 2);  // first read
    ASSERT_EQ(reader.ReadMemory(g, list, in), 2);  // cut short: differs
    ASSERT_FALSE(simbus::OnBus(Ram4));
    PageInfo* record = reader.CurInfo.get();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reader.ReadMemory(g, list, in), -1);
        EXPECT_EQ(reader.CurInfo.get(), record);
        EXPECT_TRUE(record->Strong);
    }
    EXPECT_EQ(list.Count(), 0);

    ASSERT_TRUE(simbus::Plug(Ram4));
    BusTap tap(g);
    ReadAll(reader, g, list, in);
    ASSERT_FALSE(Accesses(tap).empty());
    EXPECT_EQ(Accesses(tap).front(), "OvStrongAccess");
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(&list.Row(0), record);
    for (int16_t i = 0; i < 4; ++i) EXPECT_EQ(RowBytes(list.Row(i)), Pattern(i)) << "page " << i;
}

TEST(Reader, NoSessionMeansNoOtherCall) {
    SimBench bench;
    bench.AddDevice(Ram4, Pages(4));
    bench.Reload();
    bench.Glob().PortNum = 7;  // no adapter there
    PageList list;
    PageReader reader;
    const ReaderInputs in = Inputs(Ram4, 1, 4);
    ASSERT_EQ(reader.ReadMemory(bench.Glob(), list, in), 2);  // prepare: no bus work

    BusTap tap(bench.Glob());
    EXPECT_EQ(reader.ReadMemory(bench.Glob(), list, in), -200);
    EXPECT_EQ(reader.ReadMemory(bench.Glob(), list, in), -200);
    EXPECT_EQ(tap.Names(), (std::vector<std::string>{"OvExtendedStartSession", "OvExtendedStartSession"}));
    EXPECT_EQ(reader.ReadStep, 1);
}

TEST(Reader, ExtendedReadFailuresAndOversizedCounts) {
    SimBench bench;
    bench.AddDevice(Eprom16, Pages(1) + "REDIRECT 000=7\nFAULT=extended-read 1 -9\n");
    bench.Reload();
    PageList list;
    PageReader reader;
    ReaderInputs in = Inputs(Eprom16, 2, 16);
    in.CopyAll = false;
    in.StartSpin = 0;
    in.EndSpin = 0;
    GenGlob& g = bench.Glob();

    ASSERT_EQ(reader.ReadMemory(g, list, in), 2);
    // The failing read's own result comes up, and the same record is retried.
    EXPECT_EQ(reader.ReadMemory(g, list, in), -9);
    EXPECT_EQ(reader.ReadStep, 1);

    // A driver that claims more than a page must not spill the bytes after
    // the page (here the redirection entry) into the record.
    BusTap tap(g);
    tap.ExtendedReadPage = [&tap](int32_t s, void* state, int16_t page, unsigned char* buffer,
                                  int16_t options) {
        tap.Real.OvExtendedReadPage(s, state, page, buffer, options);
        return int16_t{40};
    };
    ReadAll(reader, g, list, in);
    ASSERT_EQ(list.Count(), 1);
    const PageInfo& row = list.Row(0);
    EXPECT_EQ(row.Length, 32);
    EXPECT_EQ(RowBytes(row), Pattern(0));
    EXPECT_EQ(row.Data[32], 0);
    EXPECT_EQ(row.Data[33], 0);
    EXPECT_EQ(row.Redirect, 7);
}

// The driver's count sets the record's length for EPROM and read-only
// pages; a counter page is always a full page, whatever the count says.
TEST(Reader, ExtendedReadCountSetsTheLengthExceptOnCounterPages) {
    struct CountCase {
        const char* name;
        std::string rom;
        int16_t memType;
        int16_t count;
        int16_t length;
    };
    const CountCase cases[] = {
        {"counter page, short count", Counter, 4, 20, 32}, {"counter page, long count", Counter, 4, 40, 32},
        {"EPROM page, short count", Eprom16, 2, 20, 20},   {"read-only page, short count", Rom4, 6, 20, 20},
        {"read-only page, one byte", Rom4, 6, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimBench bench;
        bench.AddDevice(c.rom, Pages(1) + (c.memType == 4 ? "TAMPER=11 22 33 44\n" : ""));
        bench.Reload();
        PageList list;
        PageReader reader;
        ReaderInputs in = Inputs(c.rom, c.memType, 4);
        in.CopyAll = false;
        in.EndSpin = 0;
        BusTap tap(bench.Glob());
        // The whole page (and what follows it) lands in the buffer; only the
        // count is changed.
        tap.ExtendedReadPage = [&tap, &c](int32_t s, void* state, int16_t page, unsigned char* buffer,
                                          int16_t options) {
            tap.Real.OvExtendedReadPage(s, state, page, buffer, options);
            return c.count;
        };
        ReadAll(reader, bench.Glob(), list, in);

        ASSERT_EQ(list.Count(), 1);
        const PageInfo& row = list.Row(0);
        EXPECT_EQ(row.Length, c.length);
        auto expected = Pattern(0);
        expected.resize(static_cast<size_t>(c.length));
        EXPECT_EQ(RowBytes(row), expected);
        // Nothing beyond the count is taken into the record.
        for (size_t i = static_cast<size_t>(c.length); i < row.Data.size(); ++i)
            EXPECT_EQ(row.Data[i], 0) << "byte " << i;
        if (c.memType == 4) {
            EXPECT_EQ(row.Caption, "Page  0   Counter:00000000   Tamper:11223344");
        }
    }
}

// A read that delivers nothing is a failure like a negative one: the record
// keeps what it had and is read again on the next call.
TEST(Reader, ExtendedReadOfNothingIsPassedUpAndTheRecordReadAgain) {
    SimBench bench;
    bench.AddDevice(Eprom16, Pages(1) + "REDIRECT 000=7\n");
    bench.Reload();
    PageList list;
    PageReader reader;
    ReaderInputs in = Inputs(Eprom16, 2, 16);
    in.CopyAll = false;
    in.EndSpin = 0;
    GenGlob& g = bench.Glob();
    ASSERT_EQ(reader.ReadMemory(g, list, in), 2);  // prepare
    PageInfo* record = reader.CurInfo.get();
    ASSERT_NE(record, nullptr);
    {
        BusTap tap(g);
        // The driver fills the buffer and still reports nothing read.
        tap.ExtendedReadPage = [&tap](int32_t s, void* state, int16_t page, unsigned char* buffer,
                                      int16_t options) {
            tap.Real.OvExtendedReadPage(s, state, page, buffer, options);
            return int16_t{0};
        };
        EXPECT_EQ(reader.ReadMemory(g, list, in), 0);
        EXPECT_EQ(tap.Names().back(), "OvEndSession");
    }
    EXPECT_EQ(simbus::OpenSessionCount(), 0);
    EXPECT_EQ(reader.ReadStep, 1);
    EXPECT_EQ(reader.CurInfo.get(), record);
    EXPECT_EQ(record->Length, 32);
    EXPECT_EQ(record->Redirect, -1);
    EXPECT_EQ(record->NextPage, 0);
    EXPECT_EQ(record->Caption, "");
    EXPECT_EQ(RowBytes(*record), std::vector<uint8_t>(32, 0));
    EXPECT_EQ(list.Count(), 0);

    BusTap tap(g);
    EXPECT_EQ(reader.ReadMemory(g, list, in), 2);
    EXPECT_EQ(tap.Of("OvExtendedReadPage").size(), 1u);
    EXPECT_EQ(reader.ReadMemory(g, list, in), 4);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(&list.Row(0), record);
    EXPECT_EQ(RowBytes(list.Row(0)), Pattern(0));
    EXPECT_EQ(list.Row(0).Redirect, 7);
}

}  // namespace
