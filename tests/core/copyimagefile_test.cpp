#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include "read/Packets.h"
#include "store/CopyImageFile.h"
#include "support/ScriptedOperator.h"

namespace fs = std::filesystem;

namespace {

const char* const FormatError = "plain:ERROR, reading file, incorrect format.";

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
        if (c.result > 0) {
            EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + c.result), c.bytes) << c.value;
        }
    }
}

TEST(ConvertToBin, NeverWritesPastItsCapacity) {
    std::array<unsigned char, 6> buffer;
    buffer.fill(0xEE);
    EXPECT_EQ(ConvertToBin("01 02 03 04", buffer.data(), 3), -1);
    EXPECT_EQ(buffer[3], 0xEE);
    EXPECT_EQ(ConvertToBin("01 02 03", buffer.data(), 3), 3);
    EXPECT_EQ(buffer[3], 0xEE);
    EXPECT_EQ(ConvertToBin("01 02 03 A", buffer.data(), 3), -1);
    EXPECT_EQ(buffer[3], 0xEE);
}

std::string Groups(const std::vector<uint8_t>& bytes) {
    std::string text;
    char hex[4];
    for (uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "%.2X ", b);
        text += hex;
    }
    return text;
}

std::vector<uint8_t> Bytes(size_t n, uint8_t first) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

class ImageFile : public ::testing::Test {
protected:
    PageList list;
    int16_t PageCount = 99;
    ScriptedOperator op;
    int removedCalls = 0;
    ImageLoadTarget target{list, PageCount, op, [this] { ++removedCalls; }};
    fs::path dir;

    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("pkf-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    bool Load(const std::string& text) { return LoadPuckletText(text, target); }

    // A row as the page reader makes it.
    void AddRead(int16_t page, int16_t kind, const std::vector<uint8_t>& bytes) {
        auto info = std::make_unique<PageInfo>();
        info->PageNum = page;
        info->NextPage = static_cast<int16_t>(page + 1);
        info->Redirect = 7;
        info->Kind = kind;
        info->Length = static_cast<int16_t>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), info->Data.begin());
        info->Caption = "read caption";
        const int16_t row = list.Add(std::move(info));
        PageFormatCheck(list, row);
    }

    std::vector<int16_t> PageNums() const {
        std::vector<int16_t> nums;
        for (int16_t r = 0; r < list.Count(); ++r) nums.push_back(list.Row(r).PageNum);
        return nums;
    }
    std::vector<uint8_t> DataOf(int16_t row) const {
        const PageInfo& info = list.Row(row);
        return {info.Data.begin(), info.Data.begin() + info.Length};
    }
    static std::string ReadAll(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(ImageFile, SavedTextHasOneLinePerRowInRowOrder) {
    EXPECT_EQ(ImageFileText(list), "");
    AddRead(0, KindAppRegister, Bytes(8, 1));
    AddRead(12, KindPage, std::vector<uint8_t>(32, 0xAB));
    const std::string expected =
        "APPLICATION REGISTER=01 02 03 04 05 06 07 08 \r\n"
        "Page 012=" +
        Groups(std::vector<uint8_t>(32, 0xAB)) + "\r\n";
    EXPECT_EQ(ImageFileText(list), expected);
}

TEST_F(ImageFile, SavedFileLoadsBackIntoTheSameRows) {
    auto packet = std::vector<uint8_t>{3, 'a', 'b', 'c'};
    AppendPacketCrc(packet, 1);
    packet.resize(32, 0x55);
    AddRead(0, KindAppRegister, Bytes(8, 0xF0));
    AddRead(0, KindPage, Bytes(32, 0));
    AddRead(1, KindPage, packet);
    AddRead(2, KindPage, Bytes(32, 0x80));
    const std::string text = ImageFileText(list);
    const fs::path path = dir / "image.pkf";
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path.string(), text, error)) << error;

    ASSERT_TRUE(LoadPuckletFileMap(path.string(), target));
    EXPECT_EQ(removedCalls, 1);
    EXPECT_TRUE(op.events.empty());
    EXPECT_EQ(PageCount, 255);
    EXPECT_EQ(PageNums(), (std::vector<int16_t>{-1, 0, 1, 2}));
    EXPECT_EQ(ImageFileText(list), text);

    const PageInfo& reg = list.Row(0);
    EXPECT_EQ(reg.Kind, KindAppRegister);
    EXPECT_EQ(reg.Length, 8);
    EXPECT_EQ(reg.Caption, "Application Register ");
    for (int16_t r = 0; r < list.Count(); ++r) {
        const PageInfo& info = list.Row(r);
        EXPECT_EQ(info.Redirect, -1);
        EXPECT_TRUE(info.Strong);
        if (r > 0) {
            EXPECT_EQ(info.Kind, KindPage);
            EXPECT_EQ(info.Length, 32);
            EXPECT_EQ(info.Caption, "Page " + Format2d(r - 1));
        }
    }
    EXPECT_EQ(DataOf(2), packet);
    // Each row went through the packet check as it was added.
    EXPECT_EQ(list.Row(2).ByteClass[0], 0);
    EXPECT_EQ(list.Row(2).ByteClass[5], 3);
    EXPECT_EQ(list.Row(3).ByteClass[0], 4);
}

TEST_F(ImageFile, RowsComeOutInKeyOrderWhateverTheFileOrderAndCase) {
    const std::string text = "page 005=" + Groups(Bytes(32, 5)) + "\n" + "Page 000=" + Groups(Bytes(32, 0)) +
                             "\n" + "application Register=" + Groups(Bytes(8, 9)) + "\n";
    ASSERT_TRUE(Load(text));
    EXPECT_EQ(PageNums(), (std::vector<int16_t>{-1, 0, 5}));
    EXPECT_EQ(list.Row(2).Caption, "Page  5");
    EXPECT_EQ(DataOf(2), Bytes(32, 5));
    EXPECT_EQ(PageCount, 255);
    EXPECT_EQ(removedCalls, 0);
}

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

TEST_F(ImageFile, EveryLineEndCountsAndAZeroByteEndsTheText) {
    std::string text = "Page 000=" + Groups(Bytes(32, 0)) + "\r" + "Page 001=" + Groups(Bytes(32, 1)) + "\n" +
                       "Page 002=" + Groups(Bytes(32, 2)) + "\r\n\r\n" + "Page 003=" + Groups(Bytes(32, 3));
    text += std::string(1, '\0') + "\nPage 004=" + Groups(Bytes(32, 4)) + "\n";
    ASSERT_TRUE(Load(text));
    EXPECT_EQ(PageNums(), (std::vector<int16_t>{0, 1, 2, 3}));
    EXPECT_EQ(DataOf(3), Bytes(32, 3));
}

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
        Load(text);
        EXPECT_EQ(PageNums(), c.rows) << text.substr(0, 9);
        EXPECT_EQ(PageCount, c.pageCount);
    }
}

TEST_F(ImageFile, EmptyValueIsMissingButBlanksAreAFormatError) {
    const std::string text = "Page 000=" + Groups(Bytes(32, 0)) + "\n" + "Page 001=\n" + "Page 002=   \n" +
                             "Page 003=" + Groups(Bytes(32, 3)) + "\n";
    EXPECT_TRUE(Load(text));
    EXPECT_EQ(PageNums(), (std::vector<int16_t>{0}));
    EXPECT_EQ(PageCount, 2);
    EXPECT_EQ(op.events, (std::vector<std::string>{"beep:exclamation", FormatError}));
}

TEST_F(ImageFile, BadRegisterLineLeavesNoRows) {
    AddRead(0, KindPage, Bytes(32, 0));
    const std::string text =
        "APPLICATION REGISTER=" + Groups(Bytes(7, 0)) + "\r\n" + "Page 000=" + Groups(Bytes(32, 0)) + "\r\n";
    EXPECT_FALSE(Load(text));
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(PageCount, -1);
    EXPECT_EQ(removedCalls, 1);
    EXPECT_EQ(op.events, (std::vector<std::string>{"beep:exclamation", FormatError}));
}

TEST_F(ImageFile, ShortPageIsSavedAsItIsAndRejectedOnReload) {
    AddRead(0, KindPage, Bytes(32, 0));
    AddRead(1, KindPage, Bytes(16, 1));
    AddRead(2, KindPage, Bytes(32, 2));
    const std::string text = ImageFileText(list);
    EXPECT_NE(text.find("Page 001=" + Groups(Bytes(16, 1)) + "\r\n"), std::string::npos);

    EXPECT_TRUE(Load(text));
    EXPECT_EQ(PageNums(), (std::vector<int16_t>{0}));
    EXPECT_EQ(PageCount, 1);
    EXPECT_EQ(op.events, (std::vector<std::string>{"beep:exclamation", FormatError}));
}

TEST_F(ImageFile, TextWithoutUsableLinesEmptiesTheList) {
    AddRead(0, KindPage, Bytes(32, 0));
    EXPECT_FALSE(Load("just some text\r\nPage=01\r\n"));
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(removedCalls, 1);
    EXPECT_EQ(PageCount, 255);
    EXPECT_TRUE(op.events.empty());
    // Nothing left to remove the second time.
    EXPECT_FALSE(Load(""));
    EXPECT_EQ(removedCalls, 1);
}

TEST_F(ImageFile, FileThatCannotBeOpenedLeavesTheList) {
    AddRead(0, KindPage, Bytes(32, 0));
    const std::string path = (dir / "missing.pkf").string();
    EXPECT_FALSE(LoadPuckletFileMap(path, target));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(removedCalls, 0);
    EXPECT_EQ(PageCount, 99);
    ASSERT_EQ(op.events.size(), 1u);
    EXPECT_EQ(op.events[0].rfind("error:Duplicon:Cannot open file \"" + path + "\". ", 0), 0u)
        << op.events[0];
}

TEST_F(ImageFile, AtomicWriteReplacesTheFileAndLeavesNothingBehind) {
    const fs::path path = dir / "image.pkf";
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path.string(), "first", error));
    ASSERT_TRUE(WriteFileAtomically(path.string(), "", error));
    EXPECT_EQ(ReadAll(path), "");
    ASSERT_TRUE(WriteFileAtomically(path.string(), "second\r\n", error));
    EXPECT_EQ(ReadAll(path), "second\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);
}

TEST_F(ImageFile, FailedAtomicWriteNamesTheFileAndKeepsWhatWasThere) {
    std::string error;
    const fs::path missingFolder = dir / "nowhere" / "image.pkf";
    EXPECT_FALSE(WriteFileAtomically(missingFolder.string(), "data", error));
    EXPECT_NE(error.find("\"" + missingFolder.string() + "\""), std::string::npos) << error;

    // A folder in the way cannot be replaced by a file.
    const fs::path taken = dir / "taken.pkf";
    fs::create_directories(taken / "inside");
    error.clear();
    EXPECT_FALSE(WriteFileAtomically(taken.string(), "data", error));
    EXPECT_NE(error.find("\"" + taken.string() + "\""), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(taken / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);

#ifndef _WIN32
    // A disk that fills up halfway through the new contents.
    const fs::path path = dir / "image.pkf";
    ASSERT_TRUE(WriteFileAtomically(path.string(), "old contents", error));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    error.clear();
    const bool written = WriteFileAtomically(path.string(), std::string(100000, 'x'), error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_NE(error.find("\"" + path.string() + "\""), std::string::npos) << error;
    EXPECT_EQ(ReadAll(path), "old contents");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 2);
#endif
}

TEST_F(ImageFile, AtomicWriteRespectsReadOnlyFilesAndLinks) {
    std::string error;
    // A master made read-only stays as it is.
    const fs::path master = dir / "master.pkf";
    ASSERT_TRUE(WriteFileAtomically(master.string(), "master", error));
    fs::permissions(master, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(WriteFileAtomically(master.string(), "other", error));
    EXPECT_NE(error.find("\"" + master.string() + "\""), std::string::npos) << error;
    EXPECT_EQ(ReadAll(master), "master");

    // A replaced file keeps its access rights.
    const fs::path shared = dir / "shared.pkf";
    ASSERT_TRUE(WriteFileAtomically(shared.string(), "one", error));
    const auto rights =
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write;
    fs::permissions(shared, rights);
    ASSERT_TRUE(WriteFileAtomically(shared.string(), "two", error)) << error;
    EXPECT_EQ(fs::status(shared).permissions(), rights);

#ifndef _WIN32
    // Saving through a link writes the file it names; the link stays.
    const fs::path link = dir / "current.pkf";
    fs::create_symlink(shared, link);
    ASSERT_TRUE(WriteFileAtomically(link.string(), "three", error)) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(shared), "three");
#endif
    fs::permissions(master, fs::perms::owner_all);
}

}  // namespace
