// The Source tab's file buttons through the main window's core: what the
// dialogs are asked, what is written, and what the list and grid show after
// a load.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/DialogFolder.h"
#include "app/PkGenCore.h"
#include "bus/Platform.h"
#include "read/Packets.h"
#include "support/ScriptedOperator.h"
#include "support/TempSettings.h"

namespace {

class SourceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        core.FormCreate({}, 1920, 1080);
        core.ProgramFolder = dir_.string();
        op.Clear();
    }

    // Loads a file of one row ("ABC...") and its source's ROM number,
    // 1100000000005A04, as the operator would.
    void LoadOneRowWithItsSource() {
        const auto good = dir_ / "good.pkf";
        std::ofstream(good, std::ios::binary)
            << "Page 000=41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 "
               "53 54 55 56 57 58 59 5A 5B 5C 5D 5E 5F 60 \r\n"
               "SOURCE ROM=1100000000005A04\r\n";
        op.fileAnswers.push_back(good.string());
        core.ReadFileButtonClick();
    }

    // Pages 0 and 1 holding one packet of 40 bytes that runs over both.
    void TwoPagePacket() {
        std::vector<uint8_t> packet = {40};
        for (int i = 0; i < 40; ++i) packet.push_back(static_cast<uint8_t>('a' + i % 26));
        AppendPacketCrc(packet, 0);
        packet.resize(64, 0);
        for (int16_t p = 0; p < 2; ++p) {
            auto info = std::make_unique<PageInfo>();
            info->PageNum = p;
            info->Kind = KindPage;
            info->Length = 32;
            std::copy(packet.begin() + p * 32, packet.begin() + p * 32 + 32, info->Data.begin());
            info->Caption = "Page " + Format2d(p);
            PageFormatCheck(core.Pages, core.Pages.Add(std::move(info)));
        }
        core.PageCount = 16;  // as a read of a 16-page device leaves it
    }

    TempSettings settings{"sourcefile"};
    const std::filesystem::path& dir_ = settings.Folder();
    GenGlob glob;
    ScriptedOperator op;
    PkGenCore core{glob, op};
};

// A file with nothing to load says so, and the image in hand stays.
TEST_F(SourceFileTest, FileWithoutAPageIsSaidAndTheImageInHandKept) {
    LoadOneRowWithItsSource();
    ASSERT_EQ(core.Pages.Count(), 1);
    std::string binary;
    for (int b = 1; b < 256; ++b) binary += static_cast<char>(b);
    const struct {
        const char* name;
        std::string text;
    } cases[] = {{"empty.pkf", ""},
                 {"devices.pkf", "rom,type,result\r\n120000000000020C,PK0C,verified\r\n"},
                 {"binary.pkf", binary}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        op.Clear();
        const auto path = dir_ / c.name;
        std::ofstream(path, std::ios::binary) << c.text;
        op.fileAnswers.push_back(path.string());
        core.ReadFileButtonClick();
        ASSERT_EQ(op.Matching("plain:").size(), 1u);
        EXPECT_NE(op.Matching("plain:")[0].find(path.string() + " holds no page"), std::string::npos)
            << op.Matching("plain:")[0];
        EXPECT_EQ(core.Pages.Count(), 1);
        EXPECT_EQ(core.ImageName, "good.pkf");
        EXPECT_EQ(core.SourceRom, "1100000000005A04");
    }
}

TEST_F(SourceFileTest, SavedImageLoadsBackShownWithItsPacketColours) {
    TwoPagePacket();
    const std::string path = (dir_ / "master.pkf").string();
    op.fileAnswers.push_back(path);
    core.SaveButtonClick();
    ASSERT_TRUE(op.lastFileDialog);
    EXPECT_EQ(op.lastFileDialog->filter, "Pucklet File|*.PKF");
    EXPECT_EQ(op.lastFileDialog->fileName, "DEFAULT.PKF");
    EXPECT_EQ(op.lastFileDialog->folder, dir_.string());
    ASSERT_TRUE(std::filesystem::exists(path));

    core.Pages.Clear();
    op.fileAnswers.push_back(path);
    core.ReadFileButtonClick();
    ASSERT_EQ(core.Pages.Count(), 2);
    EXPECT_EQ(core.PageCount, 255);
    EXPECT_EQ(core.Pages.ItemIndex(), 0);
    EXPECT_EQ(core.Grid.ShownPage, 0);
    EXPECT_EQ(core.Pages.Row(1).Caption, "Page  1    Mult-page CRC packet ( 2 of  2)");
    // Row 0 is shown after the packet walk: its data bytes in the packet's
    // colours, not as bytes outside any packet.
    EXPECT_EQ(core.Grid.ByteLabels[0].Background, (Rgb{128, 0, 0}));
    EXPECT_EQ(core.Grid.ByteLabels[1].Background, (Rgb{0, 0, 128}));
    EXPECT_EQ(core.Grid.ByteLabels[31].Background, (Rgb{0, 0, 128}));
    EXPECT_TRUE(op.Matching("error:").empty());
}

TEST_F(SourceFileTest, CancelledSaveWritesNothing) {
    TwoPagePacket();
    core.SaveButtonClick();
    EXPECT_EQ(op.events, std::vector<std::string>{"save-dialog"});
    EXPECT_FALSE(std::filesystem::exists(dir_ / "DEFAULT.PKF"));
}

TEST_F(SourceFileTest, SaveThatCannotCreateTheFileSaysSoWithItsName) {
    TwoPagePacket();
    const std::string path = (dir_ / "no-such-folder" / "master.pkf").string();
    op.fileAnswers.push_back(path);
    core.SaveButtonClick();
    const auto errors = op.Matching("error:Duplicon:");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(path), std::string::npos) << errors[0];
}

TEST_F(SourceFileTest, UnreadableFileLeavesTheListAndGridAlone) {
    TwoPagePacket();
    std::filesystem::create_directories(dir_ / "folder.pkf");
    // One that cannot be opened, one that opens but cannot be read.
    for (const char* name : {"vanished.pkf", "folder.pkf"}) {
        SCOPED_TRACE(name);
        op.Clear();
        core.PageListClick(1);
        op.fileAnswers.push_back((dir_ / name).string());
        core.ReadFileButtonClick();
        EXPECT_EQ(op.Matching("error:Duplicon:Cannot ").size(), 1u);
        EXPECT_EQ(core.Pages.Count(), 2);
        EXPECT_EQ(core.Pages.ItemIndex(), 1);
        EXPECT_EQ(core.Grid.ShownPage, 1);
        EXPECT_EQ(core.Pages.Row(0).Caption, "Page  0");  // no packet walk either
    }
}

TEST_F(SourceFileTest, CancelledOpenStillShowsTheFirstRow) {
    TwoPagePacket();
    core.PageListClick(1);
    core.ReadFileButtonClick();
    EXPECT_EQ(op.events, std::vector<std::string>{"open-dialog"});
    EXPECT_EQ(core.Pages.ItemIndex(), 0);
    EXPECT_EQ(core.Grid.ShownPage, 0);
    EXPECT_EQ(core.Pages.Row(0).Caption, "Page  0    Mult-page CRC packet ( 1 of  2)");
}

TEST_F(SourceFileTest, LoadingReplacesTheRowsAndResetsTheReader) {
    TwoPagePacket();
    core.TypeLabel = "Pucklet Type: PK04";
    core.ROMLabel = "ROM: 1100000000005A04";
    core.Reader.ReadStep = 1;
    core.Reader.CurInfo = std::make_unique<PageInfo>();
    const auto path = dir_ / "one.pkf";
    std::ofstream(path, std::ios::trunc) << "page 007=41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 "
                                            "51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E 5F 60\r\n";
    op.fileAnswers.push_back(path.string());
    core.ReadFileButtonClick();
    ASSERT_EQ(core.Pages.Count(), 1);
    EXPECT_EQ(core.Pages.Row(0).PageNum, 7);
    EXPECT_EQ(core.TypeLabel, "");
    EXPECT_EQ(core.ROMLabel, "");
    EXPECT_EQ(core.Reader.ReadStep, 0);
    EXPECT_EQ(core.Reader.ReadKind, 4);
    EXPECT_EQ(core.Reader.CurInfo, nullptr);
    EXPECT_EQ(core.Grid.ByteLabels[0].Text, "A\r41");
}

// A file that does not load leaves the image in hand as it was: its rows,
// the row shown, its source's number and the count of copies made.
TEST_F(SourceFileTest, BadFileKeepsTheImageInHand) {
    LoadOneRowWithItsSource();
    ASSERT_EQ(core.Pages.Count(), 1);
    ASSERT_EQ(core.SourceRom, "1100000000005A04");
    core.CopiesDone = 3;

    const auto bad = dir_ / "bad.pkf";
    std::ofstream(bad, std::ios::binary) << "Page 000=00\r\nSOURCE ROM=2200000000005A04\r\n";
    const auto rowless = dir_ / "rowless.pkf";
    std::ofstream(rowless, std::ios::binary) << "SOURCE ROM=3300000000005A04\r\n";
    for (const auto& [file, shown] :
         {std::pair{bad, std::vector<std::string>{"open-dialog", "beep:exclamation",
                                                  "plain:ERROR, reading file, incorrect format.\n" +
                                                      bad.string() + ", line 1: Page 000"}},
          std::pair{rowless, std::vector<std::string>{
                                 "open-dialog", "beep:exclamation",
                                 "plain:ERROR, the file " + rowless.string() +
                                     " holds no page and no application register: is it a copy image file "
                                     "(.PKF)? The image in hand is kept."}}}) {
        SCOPED_TRACE(file.filename().string());
        op.Clear();
        op.fileAnswers.push_back(file.string());
        core.ReadFileButtonClick();
        EXPECT_EQ(op.events, shown);
        ASSERT_EQ(core.Pages.Count(), 1);
        EXPECT_EQ(core.Pages.Row(0).Data[0], 0x41);
        EXPECT_EQ(core.Grid.ByteLabels[0].Text, "A\r41");
        EXPECT_EQ(core.SourceRom, "1100000000005A04");
        EXPECT_EQ(core.CopiesDone, 3);
    }
}

// An empty page list saves as an empty file, whatever the file loaded before
// carried beside its rows.
TEST_F(SourceFileTest, EmptyListSavesAnEmptyFile) {
    LoadOneRowWithItsSource();
    ASSERT_EQ(core.SourceRom, "1100000000005A04");
    core.Pages.Clear();
    const auto saved = dir_ / "empty.pkf";
    op.fileAnswers.push_back(saved.string());
    core.SaveButtonClick();
    ASSERT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(std::filesystem::file_size(saved), 0u);
}

}  // namespace

namespace {

// The dialogs open where the operator last was, kept across a restart; at a
// first start in the program's folder only where files can be made there.
TEST(DialogFolderTest, LastUsedThenProgramFolderIfWritableElseDocuments) {
    TempSettings settings{"dialogfolder"};
    const auto dir = settings.Folder();
    const auto documents = dir / "documents";
    const auto images = dir / "images";
    std::filesystem::create_directories(documents);
    std::filesystem::create_directories(images);
    GenGlob glob;
    ScriptedOperator op;
    {
        PkGenCore core{glob, op};
        core.FormCreate({}, 1920, 1080);
        core.DocumentsFolder = PathText(documents);
        core.ProgramFolder = PathText(dir / "not-there");  // nothing can be made in it
        op.fileAnswers.push_back(PathText(images / "a.pkf"));
        core.SaveButtonClick();
        ASSERT_TRUE(op.lastFileDialog);
        EXPECT_EQ(op.lastFileDialog->folder, PathText(documents));
        core.SaveButtonClick();
        EXPECT_EQ(op.lastFileDialog->folder, PathText(images));
        core.FormDestroy({});
    }
    PkGenCore again{glob, op};
    again.FormCreate({}, 1920, 1080);
    again.ProgramFolder = PathText(dir);
    again.ReadFileButtonClick();
    EXPECT_EQ(op.lastFileDialog->folder, PathText(images)) << "kept per user";
    // A kept folder that is gone: the program's own, which takes files.
    std::filesystem::remove_all(images);
    again.ReadFileButtonClick();
    EXPECT_EQ(op.lastFileDialog->folder, PathText(dir));
}

// Whether the program's folder takes files is asked of its rights: a file
// made and removed there, even for a moment, changes the folder.
TEST(DialogFolderTest, ProgramFolderIsJudgedWithoutWritingInIt) {
    TempSettings settings{"dialogrights"};
    const auto program = settings.Folder() / "program";
    const auto documents = settings.Folder() / "documents";
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(documents);
    std::ofstream(program / "duplicon") << "x";
    // A day-old folder time shows a file made and removed again; Wine lets
    // no program set a folder's time, and there the listing has to tell.
    const auto stamp = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::error_code timeSet;
    std::filesystem::last_write_time(program, stamp, timeSet);

    EXPECT_EQ(DialogFolder("", PathText(program), PathText(documents)), PathText(program));
    if (!timeSet) {
        EXPECT_EQ(std::filesystem::last_write_time(program), stamp) << "something was made in the folder";
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(program), {}), 1);
    // A file where the folder should be, or nothing at all: the documents.
    EXPECT_EQ(DialogFolder("", PathText(program / "duplicon"), PathText(documents)), PathText(documents));
    EXPECT_EQ(DialogFolder("", PathText(program / "gone"), PathText(documents)), PathText(documents));

    // A folder without the right to add files (not for root, whom no
    // right stops).
    std::filesystem::permissions(program, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    std::ofstream probe(program / "probe");
    const bool rightsHold = !probe.is_open();
    probe.close();
    if (rightsHold) {
        EXPECT_EQ(DialogFolder("", PathText(program), PathText(documents)), PathText(documents));
    }
    std::filesystem::permissions(program, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

}  // namespace
