/*
 * Checks how image file text becomes page rows, how rows become text again, and how that text
 * reaches the disk. Loads go through one shared target that ties together the row list, the page
 * count, a scripted operator that records messages as strings, and a callback counter, so a test
 * can tell a finished load from a refused one. Disk tests work in a scratch folder and count its
 * entries afterwards, which exposes leftover temporary files. Saves are tried both by replacing
 * the target and by writing into it, the second forced by a switch that makes temporary files fail
 * and that has to be turned off again after the test.
 */
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

#include "read/Packets.h"
#include "store/CopyImageFile.h"
#include "store/SourceRom.h"
#include "support/ScratchFolder.h"
#include "support/ScriptedOperator.h"

namespace fs = std::filesystem;

namespace {

const char* const FormatError = "plain:ERROR, reading file, incorrect format.";

// Blanks separate tokens. A one-character token gives its character code, so "A" is 0x41 and the
// tab in "00 \t" is a second token, 0x09. In a two-character token a bad first digit counts as
// zero ("-5" gives 0x05, "zF" gives 0x0F), but a bad second digit rejects the whole value, as does
// a token of three characters. The result is the number of bytes, 0 for blanks alone and -1 for a
// rejected value.
TEST(ConvertToBin, TokensGiveOneByteEachOrRejectTheValue) {
    const struct {
        const char* value;
        int16_t result;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"0a", 1, {0x0A}},
        {"A", 1, {0x41}},
        {"7", 1, {0x37}},
        {"-5", 1, {0x05}},
        {"g", 1, {0x67}},
        {"zF", 1, {0x0F}},
        {"123", -1, {}},
        {"5Z", -1, {}},
        {"zz", -1, {}},
        {"  0a   FF ff  ", 3, {0x0A, 0xFF, 0xFF}},
        {"", 0, {}},
        {"    ", 0, {}},
        {"00 \t", 2, {0x00, 0x09}},
    };
    for (const auto& c : cases) {
        std::array<unsigned char, 8> buffer{};
        EXPECT_EQ(ConvertToBin(c.value, buffer.data(), 8), c.result) << '"' << c.value << '"';
        // Bytes are compared only when the count is positive; for 0 and -1 there is nothing to
        // compare.
        if (c.result > 0) {
            EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + c.result), c.bytes) << c.value;
        }
    }
}

TEST(ConvertToBin, NeverWritesPastItsCapacity) {
    std::array<unsigned char, 6> buffer;
    // The fill value makes a stray write visible: with a capacity of 3, buffer[3] is the first
    // byte that must stay 0xEE.
    buffer.fill(0xEE);
    // Four tokens do not fit in three bytes, so the value is rejected rather than cut short.
    // Exactly three are accepted below.
    EXPECT_EQ(ConvertToBin("01 02 03 04", buffer.data(), 3), -1);
    EXPECT_EQ(buffer[3], 0xEE);
    EXPECT_EQ(ConvertToBin("01 02 03", buffer.data(), 3), 3);
    EXPECT_EQ(buffer[3], 0xEE);
    // A one-character token is converted differently from a hex pair, so its bound is checked
    // separately.
    EXPECT_EQ(ConvertToBin("01 02 03 A", buffer.data(), 3), -1);
    EXPECT_EQ(buffer[3], 0xEE);
}

// Writes bytes the way a saved line holds them: two capital hex digits and a blank after each, the
// last included. 0x0A and 0xFF become "0A FF ". The saved text is compared exactly, so the
// trailing blank matters.
std::string Groups(const std::vector<uint8_t>& bytes) {
    std::string text;
    // Room for two digits, the blank and the terminating zero.
    char hex[4];
    for (uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "%.2X ", b);
        text += hex;
    }
    return text;
}

// Makes a rising run that shows where each byte belongs: Bytes(8, 0xF0) is F0 to F7. The cast
// keeps the low eight bits, so a run going past 0xFF would go on from 0.
std::vector<uint8_t> Bytes(size_t n, uint8_t first) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

// Holds the state a load changes and the target that gives the loader access to it. Loads write
// through the target into list and PageCount, so tests check those members directly after a call.
class ImageFile : public ::testing::Test {
protected:
    PageList list;
    // No load here yields 99, since a successful one gives at least 255. A test that still finds
    // 99 knows the count was left alone.
    int16_t PageCount = 99;
    ScriptedOperator op;
    // Counts how often a load reports that earlier rows were removed: once when it replaces rows,
    // not at all when the list was empty or the load failed.
    int removedCalls = 0;
    // Declared after the members it is built from, because members are initialized in order of
    // declaration. The callback captures this, so the target must not outlive the fixture.
    ImageLoadTarget target{list, PageCount, op, [this] { ++removedCalls; }};
    fs::path dir;

    void SetUp() override {
        // The folder name contains the test's own name, so tests with different names do not meet
        // in one folder.
        dir = ScratchFolder("pkf-" +
                            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    void TearDown() override { fs::remove_all(dir); }

    bool Load(const std::string& text) { return LoadPuckletText(text, target); }

    // A row as the page reader makes it.
    void AddRead(int16_t page, int16_t kind, const std::vector<uint8_t>& bytes) {
        // Redirect 7 and the caption "read caption" differ on purpose from what a load sets (-1
        // and a caption made from the key), so a round trip shows that rows were really rebuilt.
        auto info = std::make_unique<PageInfo>();
        info->PageNum = page;
        info->NextPage = static_cast<int16_t>(page + 1);
        info->Redirect = 7;
        info->Kind = kind;
        info->Length = static_cast<int16_t>(bytes.size());
        // The copy checks no bound, so callers must not pass more bytes than Data holds. The tests
        // here pass 8 or 32.
        std::copy(bytes.begin(), bytes.end(), info->Data.begin());
        info->Caption = "read caption";
        const int16_t row = list.Add(std::move(info));
        // The check needs the row to be in the list already, as it is addressed by the index that
        // Add returned.
        PageFormatCheck(list, row);
    }

    // Lists page numbers in row order, so one comparison covers both which rows exist and how they
    // are sorted. A loaded register shows up as -1.
    std::vector<int16_t> PageNums() const {
        std::vector<int16_t> nums;
        for (int16_t r = 0; r < list.Count(); ++r) nums.push_back(list.Row(r).PageNum);
        return nums;
    }
    // Takes only the first Length bytes, so a wrong length fails the comparison just as wrong data
    // does.
    std::vector<uint8_t> DataOf(int16_t row) const {
        const PageInfo& info = list.Row(row);
        return {info.Data.begin(), info.Data.begin() + info.Length};
    }
    static std::string ReadAll(const fs::path& path) {
        // Binary mode keeps "\r\n" as two characters on Windows, where text mode would turn it
        // into one.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(ImageFile, SavedTextHasOneLinePerRowInRowOrder) {
    EXPECT_EQ(ImageFileText(list), "");
    // The register row has page number 0 here, yet its line carries no number: the kind of the row
    // decides the key. Page numbers are padded to three digits, so 12 becomes "Page 012".
    AddRead(0, KindAppRegister, Bytes(8, 1));
    AddRead(12, KindPage, std::vector<uint8_t>(32, 0xAB));
    const std::string expected =
        "APPLICATION REGISTER=01 02 03 04 05 06 07 08 \r\n"
        "Page 012=" +
        Groups(std::vector<uint8_t>(32, 0xAB)) + "\r\n";
    EXPECT_EQ(ImageFileText(list), expected);
}

TEST_F(ImageFile, SavedFileLoadsBackIntoTheSameRows) {
    // Builds a packet: a length byte of 3, three data bytes, then the check bytes from index 4 on.
    // AppendPacketCrc is given 1, the page the packet is stored on below, and the rest of the 32
    // bytes is filler.
    auto packet = std::vector<uint8_t>{3, 'a', 'b', 'c'};
    AppendPacketCrc(packet, 1);
    packet.resize(32, 0x55);
    // Stored with page number 0, but it comes back as -1, which sorts the register ahead of page
    // 0.
    AddRead(0, KindAppRegister, Bytes(8, 0xF0));
    AddRead(0, KindPage, Bytes(32, 0));
    AddRead(1, KindPage, packet);
    AddRead(2, KindPage, Bytes(32, 0x80));
    const std::string text = ImageFileText(list);
    const fs::path path = dir / "image.pkf";
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path.string(), text, error)) << error;

    ASSERT_TRUE(LoadPuckletFileMap(path.string(), target));
    // The rows added above were replaced by the load, so removal is reported once.
    EXPECT_EQ(removedCalls, 1);
    EXPECT_TRUE(op.events.empty());
    // With no line for page 255, the count stays at its lower bound of 255, however few pages the
    // file holds.
    EXPECT_EQ(PageCount, 255);
    EXPECT_EQ(PageNums(), (std::vector<int16_t>{-1, 0, 1, 2}));
    // Saving the loaded rows gives the same text, so nothing the file format holds was lost on the
    // way.
    EXPECT_EQ(ImageFileText(list), text);

    const PageInfo& reg = list.Row(0);
    EXPECT_EQ(reg.Kind, KindAppRegister);
    EXPECT_EQ(reg.Length, 8);
    EXPECT_EQ(reg.Caption, "Application Register ");
    for (int16_t r = 0; r < list.Count(); ++r) {
        const PageInfo& info = list.Row(r);
        EXPECT_EQ(info.Redirect, -1);
        EXPECT_TRUE(info.Strong);
        // Row 0 is the register, so page r - 1 sits in row r.
        if (r > 0) {
            EXPECT_EQ(info.Kind, KindPage);
            EXPECT_EQ(info.Length, 32);
            EXPECT_EQ(info.Caption, "Page " + Format2d(r - 1));
        }
    }
    EXPECT_EQ(DataOf(2), packet);
    // Each row went through the packet check as it was added.
    EXPECT_EQ(list.Row(2).ByteClass[0], 0);
    // Index 5 lies in the check bytes behind the four bytes of length and data. Row 3 starts with
    // 0x80, holds no such packet, and its first byte gets a different class.
    EXPECT_EQ(list.Row(2).ByteClass[5], 3);
    EXPECT_EQ(list.Row(3).ByteClass[0], 4);
}

// Keys match in any case and a bare line feed ends a line. Rows follow the order of the keys,
// register first, not the order of the lines.
TEST_F(ImageFile, RowsComeOutInKeyOrderWhateverTheFileOrderAndCase) {
    const std::string text = "page 005=" + Groups(Bytes(32, 5)) + "\n" + "Page 000=" + Groups(Bytes(32, 0)) +
                             "\n" + "application Register=" + Groups(Bytes(8, 9)) + "\n";
    ASSERT_TRUE(Load(text));
    EXPECT_EQ(PageNums(), (std::vector<int16_t>{-1, 0, 5}));
    // The caption pads the number with a blank to two places, while the key in the file pads it
    // with zeros to three.
    EXPECT_EQ(list.Row(2).Caption, "Page  5");
    EXPECT_EQ(DataOf(2), Bytes(32, 5));
    EXPECT_EQ(PageCount, 255);
    // The list was empty before the load, so there was nothing to report as removed.
    EXPECT_EQ(removedCalls, 0);
}

// Keys must match exactly apart from case. The second "PAGE 001" loses to the first; a byte-order
// mark in mid-file, "Page 2" without padding, a blank before the equals sign and a leading blank
// each make a different key. Such lines do not fail the load.
TEST_F(ImageFile, FirstLineOfAKeyCountsAndOtherLinesAreIgnored) {
    const std::string text =
        "Page 001=" + Groups(Bytes(32, 1)) + "\r\n" + "PAGE 001=" + Groups(Bytes(32, 2)) + "\r\n" +
        "\xEF\xBB\xBFPage 000=" + Groups(Bytes(32, 3)) + "\r\n" + "Page 2=" + Groups(Bytes(32, 4)) + "\r\n" +
        "Page 003 =" + Groups(Bytes(32, 5)) + "\r\n" + " Page 004=" + Groups(Bytes(32, 6)) + "\r\n" +
        "no equals sign here\r\n";
    ASSERT_TRUE(Load(text));
    EXPECT_EQ(PageNums(), (std::vector<int16_t>{1}));
    EXPECT_EQ(DataOf(0), Bytes(32, 1));
    EXPECT_TRUE(op.events.empty());
}

// A lone CR, a lone LF and CRLF each end a line, and the last line before the zero byte needs no
// line end at all. Page 004 stands behind the zero byte and is not loaded.
TEST_F(ImageFile, EveryLineEndCountsAndAZeroByteEndsTheText) {
    std::string text = "Page 000=" + Groups(Bytes(32, 0)) + "\r" + "Page 001=" + Groups(Bytes(32, 1)) + "\n" +
                       "Page 002=" + Groups(Bytes(32, 2)) + "\r\n\r\n" + "Page 003=" + Groups(Bytes(32, 3));
    // The zero byte is added as a counted string, because appending it inside a literal would stop
    // at that byte.
    text += std::string(1, '\0') + "\nPage 004=" + Groups(Bytes(32, 4)) + "\n";
    ASSERT_TRUE(Load(text));
    EXPECT_EQ(PageNums(), (std::vector<int16_t>{0, 1, 2, 3}));
    EXPECT_EQ(DataOf(3), Bytes(32, 3));
}

// Pages up to 254 may be missing, but from 255 on the first missing page ends the scan and becomes
// the page count. Pages 254, 255 and 256 give 257; 255 and 257 give 256, and page 257 is dropped.
// In the last case page 257 is missing, so page 1000 is not reached.
TEST_F(ImageFile, ScanGoesOnPastPage255OnlyWithoutAGap) {
    const struct {
        std::vector<int> pages;
        std::vector<int16_t> rows;
        int16_t pageCount;
    } cases[] = {
        {{254, 255, 256}, {254, 255, 256}, 257},
        {{255, 257}, {255}, 256},
        {{3}, {3}, 255},
        {{1000, 256, 255}, {255, 256}, 257},
    };
    for (const auto& c : cases) {
        std::string text;
        for (int page : c.pages) {
            char key[16];
            std::snprintf(key, sizeof key, "Page %.3d=", page);
            text += key + Groups(Bytes(32, 0)) + "\n";
        }
        // Each load replaces the rows of the case before, so the list needs no clearing in
        // between.
        Load(text);
        EXPECT_EQ(PageNums(), c.rows) << text.substr(0, 9);
        EXPECT_EQ(PageCount, c.pageCount);
    }
}

// A load that fails keeps the image in hand whole, with its page count, and
// its message names the line that stopped it (a text has no file name).
TEST_F(ImageFile, FailedLoadKeepsTheImageInHand) {
    const std::string page0 = "Page 000=" + Groups(Bytes(32, 0)) + "\r\n";
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> events;
    } cases[] = {
        {"only blanks after the equals sign",
         page0 + "Page 001=\r\nPage 002=   \r\n",
         {"beep:exclamation", FormatError + std::string("\nline 3: Page 002")}},
        {"a short register line",
         "APPLICATION REGISTER=" + Groups(Bytes(7, 0)) + "\r\n" + page0,
         {"beep:exclamation", FormatError + std::string("\nline 1: APPLICATION REGISTER")}},
        {"a short page, as a device with short pages saves it",
         page0 + "Page 001=" + Groups(Bytes(16, 1)) + "\r\nPage 002=" + Groups(Bytes(32, 2)) + "\r\n",
         {"beep:exclamation", FormatError + std::string("\nline 2: Page 001")}},
        {"no usable line", "just some text\r\nPage=01\r\n", {}},
        {"nothing at all", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same two rows and a count of 16, which no successful load
        // gives, so any change a failed load made would show.
        list.Clear();
        AddRead(-1, KindAppRegister, Bytes(8, 0xA0));
        AddRead(4, KindPage, Bytes(32, 0xB0));
        PageCount = 16;
        removedCalls = 0;
        op.events.clear();
        EXPECT_FALSE(Load(c.text));
        EXPECT_EQ(PageNums(), (std::vector<int16_t>{-1, 4}));
        EXPECT_EQ(DataOf(0), Bytes(8, 0xA0));
        EXPECT_EQ(DataOf(1), Bytes(32, 0xB0));
        EXPECT_EQ(PageCount, 16);
        EXPECT_EQ(removedCalls, 0);
        EXPECT_EQ(op.events, c.events);
    }
}

TEST_F(ImageFile, FormatErrorNamesTheFileAndTheLine) {
    AddRead(0, KindPage, Bytes(32, 0));
    const fs::path path = dir / "bad.pkf";
    std::ofstream(path, std::ios::binary) << "Page 000=" + Groups(Bytes(32, 0)) + "\r\nPage 001=00 11 zz\r\n";
    EXPECT_FALSE(LoadPuckletFileMap(path.string(), target));
    EXPECT_EQ(op.events,
              (std::vector<std::string>{"beep:exclamation", FormatError + std::string("\n") + path.string() +
                                                                ", line 2: Page 001"}));
    EXPECT_EQ(list.Count(), 1);
    // The file could be read and only its contents were wrong, so the flag for unreadable files
    // stays false.
    EXPECT_FALSE(target.unreadable);
}

TEST_F(ImageFile, FileThatCannotBeOpenedLeavesTheList) {
    AddRead(0, KindPage, Bytes(32, 0));
    const std::string path = (dir / "missing.pkf").string();
    EXPECT_FALSE(LoadPuckletFileMap(path, target));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(removedCalls, 0);
    EXPECT_EQ(PageCount, 99);
    ASSERT_EQ(op.events.size(), 1u);
    // rfind with position 0 tests for a prefix. The system's own reason follows it and differs
    // between platforms, so it is not compared.
    EXPECT_EQ(op.events[0].rfind("error:Duplicon:Cannot open file \"" + path + "\". ", 0), 0u)
        << op.events[0];
}

TEST_F(ImageFile, AtomicWriteReplacesTheFileAndLeavesNothingBehind) {
    const fs::path path = dir / "image.pkf";
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path.string(), "first", error));
    // Empty contents are a valid save and must cut the file to nothing, not leave the earlier
    // text.
    ASSERT_TRUE(WriteFileAtomically(path.string(), "", error));
    EXPECT_EQ(ReadAll(path), "");
    ASSERT_TRUE(WriteFileAtomically(path.string(), "second\r\n", error));
    EXPECT_EQ(ReadAll(path), "second\r\n");
    // One entry in the folder means that no temporary file was left by the three saves.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);
}

TEST_F(ImageFile, FailedAtomicWriteNamesTheFileAndKeepsWhatWasThere) {
    std::string error;
    const fs::path missingFolder = dir / "nowhere" / "image.pkf";
    EXPECT_FALSE(WriteFileAtomically(missingFolder.string(), "data", error));
    EXPECT_NE(error.find("\"" + missingFolder.string() + "\""), std::string::npos) << error;

    // A folder in the way cannot be replaced by a file.
    const fs::path taken = dir / "taken.pkf";
    // The folder is not empty, so no system call that replaces a name can put a file in its place.
    fs::create_directories(taken / "inside");
    error.clear();
    EXPECT_FALSE(WriteFileAtomically(taken.string(), "data", error));
    EXPECT_NE(error.find("\"" + taken.string() + "\""), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(taken / "inside"));
    // Only taken.pkf is there: the first failure did not create the missing folder, and the second
    // left no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);

#ifndef _WIN32
    // A disk that fills up halfway through the new contents.
    const fs::path path = dir / "image.pkf";
    ASSERT_TRUE(WriteFileAtomically(path.string(), "old contents", error));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error that the function can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again afterwards.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    error.clear();
    const bool written = WriteFileAtomically(path.string(), std::string(100000, 'x'), error);
    // Limit and signal handling are restored before any check, so that a failing check cannot
    // leave them in force for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_NE(error.find("\"" + path.string() + "\""), std::string::npos) << error;
    EXPECT_EQ(ReadAll(path), "old contents");
    // The two entries are taken.pkf and image.pkf; the half-written contents are gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 2);
#endif
}

TEST_F(ImageFile, AtomicWriteRespectsReadOnlyFilesAndLinks) {
    std::string error;
    // A master made read-only stays as it is.
    const fs::path master = dir / "master.pkf";
    ASSERT_TRUE(WriteFileAtomically(master.string(), "master", error));
    // Replacing a file by renaming needs rights on the folder only, so the refusal has to come
    // from a look at the target's own rights.
    fs::permissions(master, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(WriteFileAtomically(master.string(), "other", error));
    EXPECT_NE(error.find("\"" + master.string() + "\""), std::string::npos) << error;
    EXPECT_EQ(ReadAll(master), "master");

    // A replaced file keeps its access rights.
    const fs::path shared = dir / "shared.pkf";
    ASSERT_TRUE(WriteFileAtomically(shared.string(), "one", error));
    // A usual umask would take group write from a newly made file, so finding it afterwards shows
    // that the rights were carried over.
    const auto rights =
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write;
    fs::permissions(shared, rights);
    ASSERT_TRUE(WriteFileAtomically(shared.string(), "two", error)) << error;
#ifdef _WIN32
    // Windows keeps a read-only flag and no owner or group bits.
    EXPECT_NE(fs::status(shared).permissions() & fs::perms::owner_write, fs::perms::none);
#else
    EXPECT_EQ(fs::status(shared).permissions(), rights);
#endif

#ifndef _WIN32
    // Saving through a link writes the file it names; the link stays.
    const fs::path link = dir / "current.pkf";
    fs::create_symlink(shared, link);
    ASSERT_TRUE(WriteFileAtomically(link.string(), "three", error)) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(shared), "three");
#endif
    // Write rights are given back before TearDown deletes the folder, as some systems refuse to
    // delete a read-only file.
    fs::permissions(master, fs::perms::owner_all);
}

// The key counter is signed 16-bit: it looks at pages up to 32766 and stops
// at 32767, the last value it holds. Page lines from 255 on run without a gap
// so the scan gets that far.
TEST_F(ImageFile, ScanGoesAsFarAsItsSixteenBitCounter) {
    const struct {
        const char* name;
        bool withRegister;
        int firstPage;
        int lastPage;
        int badPage;  // a line with 31 bytes; -1: none
        int16_t lastRowPage;
        int16_t pageCount;
        int errorLine;  // the line a format error names; 0: none, the load succeeds
    } cases[] = {
        {"pages up to 32766 all load", false, 255, 32766, -1, 32766, 32767, 0},
        {"a bad line at page 32766 is reported", false, 255, 32766, 32766, 0, 0, 32512},
        {"page 32767 lies beyond the counter", false, 255, 32767, -1, 32766, 32767, 0},
        {"a bad page 32767 is never read", false, 255, 32767, 32767, 32766, 32767, 0},
        {"the register and every page are one row too many", true, 0, 32766, -1, 0, 0, 32768},
    };
    // Both values are made once, because the loop below writes them into more than 32000 lines per
    // case.
    const std::string good = Groups(Bytes(32, 0x30));
    const std::string bad = Groups(Bytes(31, 0x30));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        op.events.clear();
        std::string text;
        if (c.withRegister) text += "APPLICATION REGISTER=" + Groups(Bytes(8, 1)) + "\r\n";
        char key[24];
        for (int page = c.firstPage; page <= c.lastPage; ++page) {
            std::snprintf(key, sizeof key, "Page %.3d=", page);
            text += key + (page == c.badPage ? bad : good) + "\r\n";
        }
        if (c.errorLine > 0) {
            // Refused whole: the rows of the case before stay.
            const int16_t rowsBefore = list.Count();
            const int16_t countBefore = PageCount;
            EXPECT_FALSE(Load(text));
            EXPECT_EQ(list.Count(), rowsBefore);
            EXPECT_EQ(PageCount, countBefore);
            EXPECT_EQ(op.events, (std::vector<std::string>{
                                     "beep:exclamation", FormatError + std::string("\nline ") +
                                                             std::to_string(c.errorLine) + ": Page 32766"}));
            continue;
        }
        EXPECT_TRUE(Load(text));
        ASSERT_FALSE(list.Empty());
        EXPECT_EQ(list.Last().PageNum, c.lastRowPage);
        // For pages 255 to 32766 this is 32766 - 255 + 1 = 32512 rows. Page 32767 adds none even
        // when its line is present.
        EXPECT_EQ(list.Count(), (c.withRegister ? 1 : 0) + c.lastRowPage - c.firstPage + 1);
        EXPECT_EQ(list.Row(list.Count() - 1).Caption, "Page " + Format2d(c.lastRowPage));
        EXPECT_EQ(PageCount, c.pageCount);
        EXPECT_TRUE(op.events.empty());
    }
}

// Where the folder holds no room for a temporary file, the file is written
// where it is: a hard link to it sees the new contents, so it was not
// replaced. A process with every right cannot be shown such a folder, so the
// refusal comes through the seam.
class SaveInPlace : public ImageFile {
protected:
    void TearDown() override {
        // The switch lies outside the fixture and would otherwise make later tests in this process
        // fail to get temporary files.
        RefuseTemporaryFiles(0);
        ImageFile::TearDown();
    }
    size_t Entries() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}));
    }
};

TEST_F(SaveInPlace, WritableFileIsWrittenWhereItIs) {
    const fs::path path = dir / "image.pkf";
    const fs::path alias = dir / "alias.pkf";
    std::string error;
    // Longer than the text that follows, so writing in place must also cut off the old tail.
    ASSERT_TRUE(WriteFileAtomically(path.string(), "old contents, longer than the new", error)) << error;
    fs::create_hard_link(path, alias);

    RefuseTemporaryFiles(EACCES);
    // If the file had been replaced, the alias would still show the old contents.
    EXPECT_TRUE(WriteFileAtomically(path.string(), "new", error)) << error;
    EXPECT_EQ(ReadAll(path), "new");
    EXPECT_EQ(ReadAll(alias), "new");
    // The entries are the two names of the one file, with no temporary file beside them.
    EXPECT_EQ(Entries(), 2u);

    // No file to write in place: the folder's refusal is the answer.
    const fs::path fresh = dir / "fresh.pkf";
    error.clear();
    EXPECT_FALSE(WriteFileAtomically(fresh.string(), "data", error));
    EXPECT_EQ(error, "Cannot create file \"" + fresh.string() + "\". " + std::strerror(EACCES));
    EXPECT_FALSE(fs::exists(fresh));

    // A read-only file is refused before anything is tried.
    fs::permissions(path, fs::perms::owner_read);
    error.clear();
    EXPECT_FALSE(WriteFileAtomically(path.string(), "other", error));
    EXPECT_EQ(ReadAll(path), "new");
    fs::permissions(path, fs::perms::owner_all);
}

#ifndef _WIN32
// The real folder case, for a process that permissions apply to.
TEST_F(SaveInPlace, FolderWithoutWriteRightsStillTakesTheFile) {
    if (geteuid() == 0) GTEST_SKIP() << "folder rights do not bind a privileged process; the seam covers it";
    const fs::path path = dir / "image.pkf";
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path.string(), "old", error)) << error;
    // Read and search rights let the file be found and opened, but no new entry can be made in the
    // folder.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    const bool written = WriteFileAtomically(path.string(), "new", error);
    // Restored before the checks, so that TearDown can empty the folder even when one of them
    // fails.
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_TRUE(written) << error;
    EXPECT_EQ(ReadAll(path), "new");
    EXPECT_EQ(Entries(), 1u);
}

// Runs `body` in a child process under a file-size limit of 1024 bytes,
// with the system's own handling of SIGXFSZ (which ends the process): the
// save must not die there. `body` returns "" or what went wrong.
void UnderFileSizeLimit(const std::function<std::string()>& body) {
    // Signal handling and limit are changed in the child alone, so the test process keeps its own.
    // The failure text goes to stderr and is flushed by hand, because _Exit does not promise to
    // flush streams; exit code 0 stands for success.
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_DFL);
            rlimit small{};
            getrlimit(RLIMIT_FSIZE, &small);
            small.rlim_cur = 1024;
            setrlimit(RLIMIT_FSIZE, &small);
            const std::string failure = body();
            std::fprintf(stderr, "%s", failure.c_str());
            std::fflush(stderr);
            std::_Exit(failure.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(SaveInPlace, FileSizeLimitGivesAMessageAndLeavesNothingBehind) {
    const fs::path path = dir / "image.pkf";
    std::string error;
    // Written by the parent without a limit, so the child starts from a complete file.
    ASSERT_TRUE(WriteFileAtomically(path.string(), "old contents", error)) << error;
    const std::string big(100000, 'x');
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "written in place" : "through a temporary file");
        UnderFileSizeLimit([&]() -> std::string {
            // Set inside the child, so the parent's switch is not touched and each round chooses
            // its own way of saving.
            RefuseTemporaryFiles(refuse ? EACCES : 0);
            std::string message;
            if (WriteFileAtomically(path.string(), big, message)) return "the save succeeded";
            if (message.find("\"" + path.string() + "\". ") == std::string::npos)
                return "message: " + message;
            if (message.find(std::strerror(EFBIG)) == std::string::npos) return "no reason: " + message;
            // Writing in place has already overwritten the old contents when the limit strikes.
            // They are 12 bytes long and fit under 1024, so they can be put back, and the message
            // must say so.
            if (refuse && message.find("earlier contents were put back") == std::string::npos)
                return "restore not told: " + message;
            if (ReadAll(path) != "old contents") return "old contents lost";
            if (Entries() != 1) return "files left behind";
            return "";
        });
    }
    // Checked again by the parent, after the child has ended.
    EXPECT_EQ(ReadAll(path), "old contents");
    EXPECT_EQ(Entries(), 1u);
}

// The temporary name is our own, short one: a target whose name takes all
// the room the system allows still saves.
TEST_F(ImageFile, LongestLegalFileNamesSave) {
    for (const size_t length : {254u, 255u}) {
        SCOPED_TRACE(std::to_string(length) + " characters");
        // The folder is emptied for each length, so that the count of one entry below holds both
        // times.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The suffix takes four characters, so 255 means 251 letters and ".pkf". That is the
        // longest name common file systems allow, and anything added to it would be refused.
        const fs::path path = dir / (std::string(length - 4, 'n') + ".pkf");
        std::string error;
        ASSERT_TRUE(WriteFileAtomically(path.string(), "first", error)) << error;
        ASSERT_TRUE(WriteFileAtomically(path.string(), "second", error)) << error;
        EXPECT_EQ(ReadAll(path), "second");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);
    }
}

// A link made before the file exists names where the file is to be: the
// file is made there and the link stays a link.
TEST_F(ImageFile, DanglingLinksAreFollowedToTheFileTheyName) {
    fs::create_directories(dir / "sub");
    // A relative link counts from the folder it lies in: "../made-b.pkf" seen from sub is
    // made-b.pkf in the test folder. In the chain, made-c.pkf is named by a link inside sub, so
    // the file is made as sub/made-c.pkf.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link, what it names
        std::string file;  // the file that must hold the contents, "" for a failure
    } cases[] = {
        {"absolute", {{"a.pkf", (dir / "made-a.pkf").string()}}, "made-a.pkf"},
        {"relative to the link's folder", {{"sub/b.pkf", "../made-b.pkf"}}, "made-b.pkf"},
        {"a chain of links", {{"c.pkf", "sub/c2.pkf"}, {"sub/c2.pkf", "made-c.pkf"}}, "sub/made-c.pkf"},
        {"into a folder that does not exist", {{"d.pkf", "missing/made-d.pkf"}}, ""},
        {"a loop", {{"e.pkf", "f.pkf"}, {"f.pkf", "e.pkf"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [link, named] : c.links) fs::create_symlink(named, dir / link);
        // The save goes through the first link of the case; any others are reached only by
        // following it.
        const fs::path link = dir / c.links.front().first;
        std::string error;
        const bool written = WriteFileAtomically(link.string(), "contents", error);
        for (const auto& l : c.links) EXPECT_TRUE(fs::is_symlink(dir / l.first)) << l.first;
        if (c.file.empty()) {
            EXPECT_FALSE(written);
            // The message names the link the caller passed, not the place it points to.
            EXPECT_EQ(error.rfind("Cannot create file \"" + link.string() + "\". ", 0), 0u) << error;
        } else {
            EXPECT_TRUE(written) << error;
            EXPECT_EQ(ReadAll(dir / c.file), "contents");
            // symlink_status does not follow links, so this tells a real file from a link to one.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / c.file)));
        }
    }
    // Nothing but the links and the files made through them.
    size_t files = 0;
    // is_regular_file looks through a link, so links are excluded first; otherwise a made file
    // would be counted again through its link.
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (!entry.is_symlink() && entry.is_regular_file()) ++files;
    // One file for each of the three cases that succeed. The missing folder and the loop leave
    // none.
    EXPECT_EQ(files, 3u);
}

// Another user's file stays theirs when the process may keep it so.
TEST_F(ImageFile, ReplacedFileKeepsItsOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "only a privileged process may give a file to another user";
    const fs::path path = dir / "shared.pkf";
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path.string(), "one", error)) << error;
    // The ids differ from the privileged user running the test, so a replacement that merely kept
    // the writer's own ids would be noticed.
    ASSERT_EQ(chown(path.c_str(), 4242, 4343), 0);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(WriteFileAtomically(path.string(), "two", error)) << error;
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 4242u);
    EXPECT_EQ(after.st_gid, 4343u);
    // The mask drops the file type and keeps the access bits; 0640 is the mode set above.
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    EXPECT_EQ(ReadAll(path), "two");
}
#endif

// A byte-order mark that an editor put at the start is no part of the first
// key: page 0 stays in the image. The writer never writes one.
TEST_F(ImageFile, ByteOrderMarkAtTheStartIsSkipped) {
    const std::string bom = "\xEF\xBB\xBF";
    // Both keys that can stand first are tried, since the mark would spoil whichever one it
    // touches.
    for (const std::string& first :
         {"Page 000=" + Groups(Bytes(32, 0)), "APPLICATION REGISTER=" + Groups(Bytes(8, 0))}) {
        SCOPED_TRACE(first.substr(0, 9));
        ASSERT_TRUE(Load(bom + first + "\r\nPage 001=" + Groups(Bytes(32, 1)) + "\r\n"));
        // Were the mark taken as part of the key, the first line would be passed over and only
        // page 1 would remain.
        EXPECT_EQ(list.Count(), 2);
        EXPECT_EQ(DataOf(0).front(), 0);
        EXPECT_TRUE(target.passedOver.empty());
        // The saved text starts with the key itself, so the mark is not written back.
        EXPECT_NE(ImageFileText(list).rfind(first.substr(0, 9), 0), std::string::npos);
    }
    // Looking up the source line must skip the mark as well.
    EXPECT_EQ(SourceRomOfText(bom + "SOURCE ROM=1100000000005A04\r\n"), "1100000000005A04");
}

// The loader's rules stay, but every line it passed over is told, with its
// line number, so a user learns that part of a file was left out.
TEST_F(ImageFile, LinesPassedOverAreToldWithTheirLine) {
    const std::string g = Groups(Bytes(32, 0));
    // A passed-over line does not make the load fail; it leaves a note with its line number and a
    // reason. Blank lines and the source line give no note, as the last case shows. After a zero
    // byte the rest of the text gets one note, on the line where the byte stands.
    const struct {
        const char* name;
        std::string text;
        std::vector<int16_t> rows;
        std::vector<int> lines;  // of the notes, in order
        const char* words;       // found in the first note
    } cases[] = {
        {"cut off inside a key", "Page 000=" + g + "\r\nPage 00", {0}, {2}, "cut off"},
        {"pages past a gap after 255",
         "Page 255=" + g + "\nPage 257=" + g + "\n",
         {255},
         {2},
         "read up to the first one missing from 255 on, here Page 256"},
        {"a page no counter reaches",
         "Page 000=" + g + "\nPage 99999=" + g + "\n",
         {0},
         {2},
         "no image has a page above 32766"},
        {"a second line for a key",
         "Page 003=" + g + "\nPage 000=" + g + "\npage 003=" + g + "\n",
         {0, 3},
         {3},
         "line 1 counts"},
        {"an empty value",
         "Page 000=" + g + "\nPage 001=\nPage 002=" + g + "\n",
         {0, 2},
         {2},
         "has no value"},
        {"keys of no image",
         "Page 1=" + g + "\nPage 000 =" + g + "\nPage 000=" + g + "\n",
         {0},
         {1, 2},
         "not a key of the image"},
        {"a line without a key", "# made by hand\nPage 000=" + g + "\n", {0}, {1}, "has no '='"},
        {"text after a zero byte",
         "Page 000=" + g + "\n" + std::string(1, '\0') + "Page 001=" + g,
         {0},
         {2},
         "zero byte"},
        {"nothing passed over",
         "Page 000=" + g + "\r\n\r\n   \r\nSOURCE ROM=1100000000005A04\r\n",
         {0},
         {},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Load(c.text));
        EXPECT_EQ(PageNums(), c.rows);
        std::vector<int> lines;
        // Each case expects only its own lines although the target is reused, so a load must start
        // its notes afresh.
        for (const ImageLineNote& note : target.passedOver) lines.push_back(note.line);
        EXPECT_EQ(lines, c.lines);
        if (!target.passedOver.empty()) {
            EXPECT_NE(target.passedOver[0].text.find(c.words), std::string::npos)
                << target.passedOver[0].text;
        }
        // The notes stay in the target for the caller; the load itself tells the operator nothing.
        EXPECT_TRUE(op.events.empty());
    }
}

// Only a regular file of a sensible size is read: a folder, a pipe with no
// writer or a device that never ends is refused at once, the list untouched.
TEST_F(ImageFile, OnlyRegularFilesOfAnImagesSizeAreRead) {
    AddRead(0, KindPage, Bytes(32, 0));
    const fs::path big = dir / "big.pkf";
    std::ofstream(big, std::ios::binary) << "Page 000=" << Groups(Bytes(32, 0)) << "\r\n";
    // Growing the file fills it with zero bytes, so it still holds one valid page line and only
    // its size, one byte over the bound, is wrong.
    fs::resize_file(big, kMaxImageFileBytes + 1);
    fs::create_directory(dir / "folder.pkf");
    std::vector<std::pair<std::string, std::string>> cases = {
        {big.string(), "larger than 4 MiB"},
        {(dir / "folder.pkf").string(), "a folder"},
    };
#ifndef _WIN32
    const fs::path pipe = dir / "pipe.pkf";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opening a pipe for reading normally waits for a writer, and the zero device has no end, so
    // without a check of the file type the load would hang.
    cases.push_back({pipe.string(), "a named pipe"});
    cases.push_back({"/dev/zero", "a device"});
#endif
    for (const auto& [path, words] : cases) {
        SCOPED_TRACE(path);
        op.events.clear();
        // Cleared each time, so the flag found afterwards was set by this case.
        target.unreadable = false;
        EXPECT_FALSE(LoadPuckletFileMap(path, target));
        EXPECT_TRUE(target.unreadable);
        EXPECT_EQ(list.Count(), 1);
        ASSERT_EQ(op.events.size(), 1u);
        EXPECT_EQ(op.events[0].rfind("error:Duplicon:Cannot open file \"" + path + "\". ", 0), 0u)
            << op.events[0];
        EXPECT_NE(op.events[0].find(words), std::string::npos) << op.events[0];
    }
    // Just within the bound, an image loads.
    fs::resize_file(big, kMaxImageFileBytes);
    op.events.clear();
    EXPECT_TRUE(LoadPuckletFileMap(big.string(), target));
    EXPECT_EQ(list.Count(), 1);
}

// A file with a second name is one file: after a save both names show the
// new contents, and it is still the same file.
TEST_F(ImageFile, SaveKeepsHardLinksOneFile) {
    const fs::path path = dir / "master.pkf";
    const fs::path alias = dir / "today.pkf";
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path.string(), "old contents", error)) << error;
    fs::create_hard_link(path, alias);
    // Where the system does not count a file's names (Wine's), a second name
    // cannot be told from a file of its own.
    if (fs::hard_link_count(path) != 2) GTEST_SKIP() << "this system does not count a file's names";
    // Saves through either name in turn. Replacing one name with a new file would leave the other
    // on the old contents and bring the link count down to 1.
    for (const fs::path& saved : {path, alias}) {
        const std::string text = "saved through " + saved.filename().string();
        ASSERT_TRUE(WriteFileAtomically(saved.string(), text, error)) << error;
        EXPECT_EQ(ReadAll(path), text);
        EXPECT_EQ(ReadAll(alias), text);
        EXPECT_EQ(fs::hard_link_count(path), 2u);
        EXPECT_TRUE(fs::equivalent(path, alias));
    }
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++entries;
    // The two names are the only entries, so neither save left a temporary file.
    EXPECT_EQ(entries, 2u);
}

TEST_F(ImageFile, EmptyImageSavesAsAnEmptyFileWhateverItsSource) {
    // Without rows even a known source gives no line, so an empty image stays an empty text.
    EXPECT_EQ(ImageFileTextWithSource(list, "1100000000005A04"), "");
    AddRead(0, KindPage, Bytes(32, 0));
    // With rows present the source line comes last, after the same text that is written without a
    // source.
    EXPECT_EQ(ImageFileTextWithSource(list, "1100000000005A04"),
              ImageFileText(list) + "SOURCE ROM=1100000000005A04\r\n");
}

}  // namespace
