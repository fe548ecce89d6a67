#include "read/Packets.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

uint16_t CrcOf(uint16_t seed, const std::vector<uint8_t>& bytes) {
    CrcAcc = seed;
    for (uint8_t b : bytes) Crc16Update(b);
    return CrcAcc;
}

TEST(Crc16, KnownCrc16ArcValues) {
    const std::string check = "123456789";
    EXPECT_EQ(CrcOf(0, std::vector<uint8_t>(check.begin(), check.end())), 0xBB3D);
    // Entries of the published CRC-16/ARC table: one byte from a zero start.
    EXPECT_EQ(CrcOf(0, {0x01}), 0xC0C1);
    EXPECT_EQ(CrcOf(0, {0x80}), 0xA001);
    EXPECT_EQ(CrcOf(0, {0xFF}), 0x4040);
    // The seed is the starting accumulator: seed 1 and byte 0 index the same
    // table entry as seed 0 and byte 1.
    EXPECT_EQ(CrcOf(1, {0x00}), 0xC0C1);
}

TEST(Crc16, ComplementedCrcLowByteFirstLeavesTheResidue) {
    const std::vector<uint8_t> data = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    for (const uint16_t seed : {0, 1, 4, 255, 0xFFFF}) {
        const auto check = static_cast<uint16_t>(~CrcOf(seed, data));
        std::vector<uint8_t> packet = data;
        packet.push_back(static_cast<uint8_t>(check & 0xFF));
        packet.push_back(static_cast<uint8_t>(check >> 8));
        EXPECT_EQ(CrcOf(seed, packet), CrcResidue) << "seed " << seed;
        packet[3] ^= 0x10;
        EXPECT_NE(CrcOf(seed, packet), CrcResidue) << "seed " << seed;
    }
}

TEST(Crc16, AppendPacketCrcGivesTheComplementLowByteFirst) {
    std::vector<uint8_t> bytes = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    CrcAcc = 0x1234;
    AppendPacketCrc(bytes, 0);
    // ~0xBB3D = 0x44C2
    ASSERT_EQ(bytes.size(), 11u);
    EXPECT_EQ(bytes[9], 0xC2);
    EXPECT_EQ(bytes[10], 0x44);
    EXPECT_EQ(CrcAcc, 0x1234);
}

// Data bytes whose classes are known: 0x1F and 0x7F lie just outside the
// printable range, 0x20 and 0x7E just inside.
const uint8_t Pattern[] = {0x1F, 0x20, 0x41, 0x7E, 0x7F, 0xFF};
const int16_t PatternClass[] = {2, 1, 1, 1, 2, 2};

std::vector<uint8_t> PatternData(size_t n, size_t from = 0) {
    std::vector<uint8_t> bytes;
    for (size_t i = from; i < from + n; ++i) bytes.push_back(Pattern[i % std::size(Pattern)]);
    return bytes;
}

std::vector<int16_t> PatternClasses(size_t n, size_t from = 0) {
    std::vector<int16_t> classes;
    for (size_t i = from; i < from + n; ++i) classes.push_back(PatternClass[i % std::size(Pattern)]);
    return classes;
}

std::vector<int16_t> Runs(std::initializer_list<std::pair<int, int16_t>> runs) {
    std::vector<int16_t> classes;
    for (const auto& [count, value] : runs) classes.insert(classes.end(), static_cast<size_t>(count), value);
    return classes;
}

template <class T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> Packet(std::vector<uint8_t> bytes, uint16_t seed) {
    AppendPacketCrc(bytes, seed);
    return bytes;
}

class PacketPages : public ::testing::Test {
protected:
    PageList list;

    // Adds a row as the reader does and checks it.
    int16_t AddRow(int16_t page, const std::vector<uint8_t>& bytes, int16_t length = 32,
                   int16_t kind = KindPage) {
        auto info = std::make_unique<PageInfo>();
        info->PageNum = page;
        info->Kind = kind;
        info->Length = length;
        for (size_t i = 0; i < bytes.size() && i < info->Data.size(); ++i) info->Data[i] = bytes[i];
        info->Caption = "Page " + Format2d(page);
        const int16_t row = list.Add(std::move(info));
        PageFormatCheck(list, row);
        return row;
    }

    // Cuts `stream` into the pages from `firstPage` on; the last page is
    // filled up with 0xAA, which starts no packet.
    void AddStream(int16_t firstPage, std::vector<uint8_t> stream) {
        while (stream.size() % 32 != 0) stream.push_back(0xAA);
        for (size_t at = 0; at < stream.size(); at += 32) {
            AddRow(static_cast<int16_t>(firstPage + at / 32),
                   std::vector<uint8_t>(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                        stream.begin() + static_cast<std::ptrdiff_t>(at + 32)));
        }
    }

    std::vector<int16_t> Classes(int16_t row) const {
        const PageInfo& info = list.Row(row);
        return {info.ByteClass.begin(), info.ByteClass.begin() + info.Length};
    }
    const std::string& Caption(int16_t row) const { return list.Row(row).Caption; }
};

// A packet without data is the length byte 0 and the complement of the CRC
// of that byte: 0x0000 on page 0 and 0xC0C1 on page 1 by the table above.
TEST_F(PacketPages, EmptyPacketIsRecognisedOnlyOnItsOwnPage) {
    const struct {
        int16_t page;
        std::vector<uint8_t> bytes;
        bool recognised;
    } cases[] = {
        {0, {0x00, 0xFF, 0xFF}, true},
        {1, {0x00, 0x3E, 0x3F}, true},
        {1, {0x00, 0xFF, 0xFF}, false},
        {0, {0x00, 0x3E, 0x3F}, false},
    };
    for (const auto& c : cases) {
        const int16_t row = AddRow(c.page, c.bytes);
        const auto expected = c.recognised ? Runs({{1, 0}, {2, 3}, {29, 4}}) : Runs({{32, 4}});
        EXPECT_EQ(Classes(row), expected) << "page " << c.page;
        EXPECT_EQ(Caption(row), "Page " + Format2d(c.page));
    }
}

TEST_F(PacketPages, LongestSinglePageAndTheFirstLengthThatIsNot) {
    const int16_t full = AddRow(3, Packet(std::vector<uint8_t>{29} + PatternData(29), 3));
    EXPECT_EQ(Classes(full), Runs({{1, 0}}) + PatternClasses(29) + Runs({{2, 3}}));
    EXPECT_EQ(Caption(full), "Page  3");

    // A length byte of 30 puts the second CRC byte behind the page; the
    // record's spare byte there must not make it a packet.
    const auto spilled = Packet(std::vector<uint8_t>{30} + PatternData(30), 3);
    ASSERT_EQ(spilled.size(), 33u);
    const int16_t over = AddRow(3, spilled);
    EXPECT_EQ(Classes(over), Runs({{32, 4}}));
}

TEST_F(PacketPages, LockTestPageGetsItsClassesAndCaption) {
    const uint64_t before = list.Version();
    const int16_t row = AddRow(7, Packet(PatternData(30), 7));
    EXPECT_EQ(Classes(row), PatternClasses(30) + Runs({{2, 3}}));
    EXPECT_EQ(Caption(row), "Page  7    Lock-Test Mode Packet (no length byte)");
    EXPECT_GT(list.Version(), before + 1);  // the add, and the caption

    // On another page the CRC does not hold.
    const int16_t elsewhere = AddRow(8, Packet(PatternData(30), 7));
    EXPECT_EQ(Classes(elsewhere), Runs({{32, 4}}));
    EXPECT_EQ(Caption(elsewhere), "Page  8");
}

TEST_F(PacketPages, OnlyFullPagesAreTestedForLockTest) {
    const auto bytes = Packet(PatternData(30), 0);
    for (const auto& [length, kind] : {std::pair<int16_t, int16_t>{8, KindAppRegister}, {31, KindPage}}) {
        const int16_t row = AddRow(0, bytes, length, kind);
        EXPECT_EQ(Classes(row), Runs({{length, 4}})) << "length " << length;
        EXPECT_EQ(Caption(row), "Page  0");
    }
}

TEST_F(PacketPages, SinglePagePacketIsNeverTakenForLockTest) {
    // Bytes 30 and 31 also make the whole page a lock-test packet.
    auto bytes = Packet({0x00}, 2);
    const auto tail = PatternData(27);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    AppendPacketCrc(bytes, 2);
    ASSERT_EQ(bytes.size(), 32u);
    ASSERT_EQ(CrcOf(2, bytes), CrcResidue);

    const int16_t row = AddRow(2, bytes);
    EXPECT_EQ(Classes(row), Runs({{1, 0}, {2, 3}, {29, 4}}));
    EXPECT_EQ(Caption(row), "Page  2");
}

TEST_F(PacketPages, RegisterPacketReadsPastItsEightBytes) {
    // Length 6: data at 1..6, CRC at 7 and 8, one byte behind the record.
    const int16_t row = AddRow(0, Packet(std::vector<uint8_t>{6} + PatternData(6), 0), 8, KindAppRegister);
    EXPECT_EQ(Classes(row), Runs({{1, 0}}) + PatternClasses(6) + Runs({{1, 3}}));
    EXPECT_EQ(list.Row(row).ByteClass[8], 3);
}

TEST_F(PacketPages, CheckStartsFromScratchAndIgnoresRowsOutsideTheList) {
    AddRow(0, Packet(std::vector<uint8_t>{2} + PatternData(2), 0));
    PageInfo& info = list.Row(0);
    info.Data[1] ^= 0x01;  // the packet no longer holds
    PageFormatCheck(list, 0);
    EXPECT_EQ(Classes(0), Runs({{32, 4}}));

    info.ByteClass.fill(1);
    const uint64_t version = list.Version();
    PageFormatCheck(list, -1);
    PageFormatCheck(list, 1);
    EXPECT_EQ(Classes(0), Runs({{32, 1}}));
    EXPECT_EQ(list.Version(), version);
}

// A 40-byte packet on page 4: length and 31 data bytes on page 4, 9 data
// bytes and the CRC at positions 9 and 10 of the next row.
TEST_F(PacketPages, PacketOverTwoRows) {
    const struct {
        int16_t secondPage;
        int16_t pageCount;
    } cases[] = {
        {5, 16},
        // Pages are counted from the first row; the next row's own number
        // is not consulted.
        {9, 6},
    };
    for (const auto& c : cases) {
        list.Clear();
        const auto stream = Packet(std::vector<uint8_t>{40} + PatternData(40), 4);
        AddRow(4, std::vector<uint8_t>(stream.begin(), stream.begin() + 32));
        auto rest = std::vector<uint8_t>(stream.begin() + 32, stream.end());
        rest.resize(32, 0xAA);
        AddRow(c.secondPage, rest);
        ReCalPackets(list, c.pageCount);

        EXPECT_EQ(Classes(0), Runs({{1, 0}}) + PatternClasses(31));
        EXPECT_EQ(Classes(1), PatternClasses(9, 31) + Runs({{2, 3}, {21, 4}}));
        EXPECT_EQ(Caption(0), "Page  4    Mult-page CRC packet ( 1 of  2)");
        EXPECT_EQ(Caption(1), "Page " + Format2d(c.secondPage) + "    Mult-page CRC packet ( 2 of  2)");
    }
}

// A second walk with fewer pages cannot find the packet the first walk
// found: the rows' captions follow their colours back to plain pages.
TEST_F(PacketPages, CaptionsFollowTheClassesOfTheLastWalk) {
    const auto stream = Packet(std::vector<uint8_t>{40} + PatternData(40), 4);
    AddRow(4, std::vector<uint8_t>(stream.begin(), stream.begin() + 32));
    auto rest = std::vector<uint8_t>(stream.begin() + 32, stream.end());
    rest.resize(32, 0xAA);
    AddRow(5, rest);
    ReCalPackets(list, 16);
    ASSERT_EQ(Caption(1), "Page  5    Mult-page CRC packet ( 2 of  2)");
    ReCalPackets(list, 5);  // page 5 is past the device's last page
    EXPECT_EQ(Classes(1), Runs({{32, ClassNone}}));
    EXPECT_EQ(Caption(0), "Page  4");
    EXPECT_EQ(Caption(1), "Page  5");
    ReCalPackets(list, 16);
    EXPECT_EQ(Caption(1), "Page  5    Mult-page CRC packet ( 2 of  2)");
}

// Two length bytes: 255 plus the second. 508 fills 16 pages exactly with the
// length and CRC bytes; 509 is never walked, whatever its CRC.
TEST_F(PacketPages, TwoLengthBytesUpTo508) {
    for (const int second : {253, 254}) {
        list.Clear();
        const int length = 255 + second;
        AddStream(0, Packet(std::vector<uint8_t>{255, static_cast<uint8_t>(second)} +
                                PatternData(static_cast<size_t>(length)),
                            0));
        AddRow(static_cast<int16_t>(list.Count()), PatternData(32));
        const int16_t rows = list.Count();
        ReCalPackets(list, 256);

        SCOPED_TRACE("length " + std::to_string(length));
        if (length == 508) {
            ASSERT_EQ(rows, 17);
            EXPECT_EQ(Classes(0), Runs({{2, 0}}) + PatternClasses(30));
            EXPECT_EQ(Classes(7), PatternClasses(32, 30 + 6 * 32));
            EXPECT_EQ(Classes(15), PatternClasses(30, 30 + 14 * 32) + Runs({{2, 3}}));
            for (int16_t r = 0; r < 16; ++r) {
                EXPECT_EQ(Caption(r),
                          "Page " + Format2d(r) + "    Mult-page CRC packet (" + Format2d(r + 1) + " of 16)");
            }
            EXPECT_EQ(Caption(16), "Page 16");
            EXPECT_EQ(Classes(16), Runs({{32, 4}}));
        } else {
            for (int16_t r = 0; r < rows; ++r) {
                EXPECT_EQ(Classes(r), Runs({{32, 4}})) << "row " << r;
                EXPECT_EQ(Caption(r), "Page " + Format2d(r));
            }
        }
    }
}

// A walk that cannot go on ends at the end of its page: the device has no
// further page, or the list has no further row.
TEST_F(PacketPages, WalkStopsAtTheLastPageOrTheLastRow) {
    const auto stream = Packet(std::vector<uint8_t>{40} + PatternData(40), 4);
    const std::vector<uint8_t> first(stream.begin(), stream.begin() + 32);
    auto second = std::vector<uint8_t>(stream.begin() + 32, stream.end());
    second.resize(32, 0xAA);

    AddRow(4, first);
    AddRow(5, second);
    ReCalPackets(list, 5);
    EXPECT_EQ(Classes(0), Runs({{32, 4}}));
    EXPECT_EQ(Classes(1), Runs({{32, 4}}));
    EXPECT_EQ(Caption(0), "Page  4");
    EXPECT_EQ(Caption(1), "Page  5");

    list.Clear();
    AddRow(4, first);
    ReCalPackets(list, 256);
    EXPECT_EQ(Classes(0), Runs({{32, 4}}));
    EXPECT_EQ(Caption(0), "Page  4");
}

// A failing walk that ran into a recognised packet resets that row too; the
// loop then walks it as a start of its own.
TEST_F(PacketPages, FailedWalkIntoARecognisedRow) {
    AddRow(0, std::vector<uint8_t>{40} + PatternData(31));
    AddRow(1, Packet(std::vector<uint8_t>{5} + PatternData(5), 1));
    const auto singleClasses = Classes(1);
    ASSERT_EQ(singleClasses[0], 0);
    ReCalPackets(list, 16);
    EXPECT_EQ(Classes(0), Runs({{32, 4}}));
    EXPECT_EQ(Classes(1), singleClasses);
    EXPECT_EQ(Caption(1), "Page  1");

    // A lock-test page keeps its caption; its own walk reads byte 0 as a
    // length and runs on into the next row, so its classes are lost.
    list.Clear();
    AddRow(0, std::vector<uint8_t>{40} + PatternData(31));
    AddRow(1, Packet(PatternData(30), 1));
    AddRow(2, PatternData(32, 3));
    ASSERT_EQ(Classes(1)[30], 3);
    ReCalPackets(list, 16);
    EXPECT_EQ(Classes(1), Runs({{32, 4}}));
    EXPECT_EQ(Caption(1), "Page  1    Lock-Test Mode Packet (no length byte)");

    // As the last row the walk from its byte 0 (0x1F, 31 bytes) covers just
    // the page, and the page's CRC recognises it.
    list.Clear();
    AddRow(0, std::vector<uint8_t>{40} + PatternData(31));
    AddRow(1, Packet(PatternData(30), 1));
    ReCalPackets(list, 16);
    const auto walked = Classes(1);
    EXPECT_EQ(std::vector<int16_t>(walked.begin(), walked.begin() + 30),
              Runs({{1, 0}}) + PatternClasses(29, 1));
    // The page's CRC bytes count as data of the walked packet.
    for (const int16_t c : {walked[30], walked[31]}) EXPECT_TRUE(c == 1 || c == 2) << c;
    EXPECT_EQ(Caption(1), "Page  1    Lock-Test Mode Packet (no length byte)");
}

// The tail of a good two-row packet that is itself a single-page packet
// ends the walk, so the longer packet is never seen.
TEST_F(PacketPages, WalkDoesNotRunThroughARecognisedRow) {
    const auto single = Packet(std::vector<uint8_t>{5} + PatternData(5), 1);
    auto data = PatternData(31);
    data.insert(data.end(), single.begin(), single.end());
    data.push_back(0x41);
    ASSERT_EQ(data.size(), 40u);
    const auto stream = Packet(std::vector<uint8_t>{40} + data, 0);
    AddRow(0, std::vector<uint8_t>(stream.begin(), stream.begin() + 32));
    AddRow(1, std::vector<uint8_t>(stream.begin() + 32, stream.end()));
    const auto singleClasses = Classes(1);
    ASSERT_EQ(singleClasses[0], 0);

    ReCalPackets(list, 16);
    EXPECT_EQ(Classes(0), Runs({{32, 4}}));
    EXPECT_EQ(Classes(1), singleClasses);
    EXPECT_EQ(Caption(0), "Page  0");
    EXPECT_EQ(Caption(1), "Page  1");
}

// The register's record holds more bytes than its eight; walked, they and
// the next row would make a packet of 40 bytes seeded with its -1. Only a
// memory page starts a walk.
TEST_F(PacketPages, RegisterRowNeverStartsAWalk) {
    const auto stream = Packet(std::vector<uint8_t>{40} + PatternData(40), 0xFFFF);
    for (const int16_t kind : {KindAppRegister, KindPage}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        list.Clear();
        AddRow(-1, std::vector<uint8_t>(stream.begin(), stream.begin() + 32), kind == KindPage ? 32 : 8,
               kind);
        AddRow(0, std::vector<uint8_t>(stream.begin() + 32, stream.end()) + std::vector<uint8_t>(21, 0xAA));
        ReCalPackets(list, 16);
        if (kind == KindAppRegister) {
            EXPECT_EQ(Classes(0), Runs({{8, 4}}));
            EXPECT_EQ(Caption(0), "Page -1");
            EXPECT_EQ(Caption(1), "Page  0");
        } else {
            EXPECT_EQ(Classes(0), Runs({{1, 0}}) + PatternClasses(31));
            EXPECT_EQ(Caption(0), "Page -1    Mult-page CRC packet ( 1 of  2)");
            EXPECT_EQ(Caption(1), "Page  0    Mult-page CRC packet ( 2 of  2)");
        }
    }
}

// A length above 508 is never walked, but the two length bytes are still a
// CRC of their own: where they alone leave the residue, they stay length
// bytes.
TEST_F(PacketPages, OverlongLengthBytesThatAloneLeaveTheResidueStay) {
    std::vector<std::pair<int16_t, uint8_t>> found;  // page, second length byte
    for (int16_t page = 0; page < 256; ++page)
        for (const uint8_t second : {uint8_t{254}, uint8_t{255}})
            if (CrcOf(static_cast<uint16_t>(page), {255, second}) == CrcResidue)
                found.emplace_back(page, second);
    ASSERT_FALSE(found.empty());

    for (const auto& [page, second] : found) {
        SCOPED_TRACE("page " + std::to_string(page) + ", length " + std::to_string(255 + second));
        list.Clear();
        AddRow(page, std::vector<uint8_t>{255, second} + PatternData(30));
        AddRow(static_cast<int16_t>(page + 1), PatternData(32, 2));
        ASSERT_EQ(Classes(0), Runs({{32, 4}}));
        ReCalPackets(list, 256);

        EXPECT_EQ(Classes(0), Runs({{2, 0}, {30, 4}}));
        EXPECT_EQ(Caption(0), "Page " + Format2d(page));
        // The next row is no part of it.
        EXPECT_EQ(Classes(1), Runs({{32, 4}}));
        EXPECT_EQ(Caption(1), "Page " + Format2d(page + 1));
    }
}

// A packet cut off at the device's last page is judged by the bytes walked:
// when their CRC holds, the rows are a packet, whatever the length byte
// promised. Here the last two bytes of page 5 complete the CRC of a packet
// whose length byte says 100.
TEST_F(PacketPages, WalkCutOffAtTheLastPageIsRecognisedByItsCrc) {
    const auto stream = Packet(std::vector<uint8_t>{100} + PatternData(61), 4);
    ASSERT_EQ(stream.size(), 64u);
    std::vector<int16_t> walked{0};
    for (size_t i = 1; i < stream.size(); ++i)
        walked.push_back(stream[i] >= 0x20 && stream[i] <= 0x7E ? 1 : 2);

    for (const int16_t pageCount : {int16_t{6}, int16_t{16}}) {
        SCOPED_TRACE("page count " + std::to_string(pageCount));
        list.Clear();
        AddRow(4, std::vector<uint8_t>(stream.begin(), stream.begin() + 32));
        AddRow(5, std::vector<uint8_t>(stream.begin() + 32, stream.end()));
        AddRow(6, std::vector<uint8_t>(32, 0xAA));
        for (int16_t r = 0; r < 3; ++r) ASSERT_EQ(Classes(r), Runs({{32, 4}})) << "row " << r;
        ReCalPackets(list, pageCount);

        if (pageCount == 6) {
            EXPECT_EQ(Classes(0), std::vector<int16_t>(walked.begin(), walked.begin() + 32));
            EXPECT_EQ(Classes(1), std::vector<int16_t>(walked.begin() + 32, walked.end()));
            EXPECT_EQ(Caption(0), "Page  4    Mult-page CRC packet ( 1 of  2)");
            EXPECT_EQ(Caption(1), "Page  5    Mult-page CRC packet ( 2 of  2)");
        } else {
            // With pages to spare the walk goes on into page 6, and the CRC
            // over all that no longer holds.
            EXPECT_EQ(Classes(0), Runs({{32, 4}}));
            EXPECT_EQ(Classes(1), Runs({{32, 4}}));
            EXPECT_EQ(Caption(0), "Page  4");
            EXPECT_EQ(Caption(1), "Page  5");
        }
        EXPECT_EQ(Classes(2), Runs({{32, 4}}));
        EXPECT_EQ(Caption(2), "Page  6");
    }
}

// The list is walked again whenever the open dialog is left (after a read,
// after a load, after a cancel). Each run must come to the same classes and
// captions as the first: what an earlier run recognised may not steer the
// next one.
TEST_F(PacketPages, RepeatedWalksGiveTheSameClassesAndCaptions) {
    using Snapshot = std::vector<std::pair<std::vector<int16_t>, std::string>>;
    const auto snapshot = [&] {
        Snapshot rows;
        for (int16_t r = 0; r < list.Count(); ++r) rows.emplace_back(Classes(r), Caption(r));
        return rows;
    };
    // Row 0 promises 40 bytes and runs into the next row, where a good
    // packet of 40 bytes starts on page 1.
    const auto failingLead = std::vector<uint8_t>{40} + PatternData(31);
    const auto twoRows = Packet(std::vector<uint8_t>{40} + PatternData(40, 1), 1);
    const struct {
        const char* name;
        std::function<void()> build;
        int16_t pageCount;
    } cases[] = {
        {"failing walk into a two-row packet",
         [&] {
             AddRow(0, failingLead);
             AddStream(1, twoRows);
         },
         16},
        {"two-row packet, lock-test page, single-page packets",
         [&] {
             AddStream(0, Packet(std::vector<uint8_t>{40} + PatternData(40), 0));
             AddRow(2, Packet(PatternData(30, 2), 2));
             AddRow(3, Packet(std::vector<uint8_t>{5} + PatternData(5), 3));
             AddRow(4, failingLead);
             AddRow(5, Packet(std::vector<uint8_t>{7} + PatternData(7, 1), 5));
         },
         16},
        {"failing walks into a lock-test page and a long packet",
         [&] {
             AddRow(0, failingLead);
             AddRow(1, Packet(PatternData(30, 4), 1));
             AddRow(2, failingLead);
             AddStream(3, Packet(std::vector<uint8_t>{255, 45} + PatternData(300, 5), 3));
         },
         256},
        {"packet cut off at the last page",
         [&] {
             AddRow(0, failingLead);
             AddStream(1, Packet(std::vector<uint8_t>{100} + PatternData(61), 1));
         },
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list.Clear();
        c.build();
        ReCalPackets(list, c.pageCount);
        const Snapshot first = snapshot();
        for (int run = 2; run <= 3; ++run) {
            ReCalPackets(list, c.pageCount);
            const Snapshot again = snapshot();
            ASSERT_EQ(again.size(), first.size());
            for (size_t r = 0; r < first.size(); ++r) {
                EXPECT_EQ(again[r].first, first[r].first) << "run " << run << ", row " << r;
                EXPECT_EQ(again[r].second, first[r].second) << "run " << run << ", row " << r;
            }
        }
    }
}

// What the repeated runs agree on is what the first run finds.
TEST_F(PacketPages, RepeatedWalkKeepsAPacketThatTheRowBeforeRunsInto) {
    AddRow(0, std::vector<uint8_t>{40} + PatternData(31));
    const auto stream = Packet(std::vector<uint8_t>{40} + PatternData(40, 1), 1);
    AddStream(1, stream);
    AddRow(3, Packet(PatternData(30, 3), 3));
    AddRow(4, Packet(std::vector<uint8_t>{5} + PatternData(5), 4));
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ReCalPackets(list, 16);
        EXPECT_EQ(Classes(0), Runs({{32, 4}}));
        EXPECT_EQ(Classes(1), Runs({{1, 0}}) + PatternClasses(31, 1));
        EXPECT_EQ(Classes(2), PatternClasses(9, 32) + Runs({{2, 3}, {21, 4}}));
        EXPECT_EQ(Caption(0), "Page  0");
        EXPECT_EQ(Caption(1), "Page  1    Mult-page CRC packet ( 1 of  2)");
        EXPECT_EQ(Caption(2), "Page  2    Mult-page CRC packet ( 2 of  2)");
        EXPECT_EQ(Classes(3), PatternClasses(30, 3) + Runs({{2, 3}}));
        EXPECT_EQ(Caption(3), "Page  3    Lock-Test Mode Packet (no length byte)");
        EXPECT_EQ(Classes(4), Runs({{1, 0}}) + PatternClasses(5) + Runs({{2, 3}, {24, 4}}));
        EXPECT_EQ(Caption(4), "Page  4");
    }
}

}  // namespace
