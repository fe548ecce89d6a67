// The bench folder: device files read, checked and written back.
#include "simbus/Bench.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>

#include "BusFixture.h"
#include "simbus/DeviceFile.h"

namespace {

namespace fs = std::filesystem;
using BenchTest = BusFixture;

// Rewrites page 0's line in place, same size, and puts the file's time back,
// as a copying tool may: only the change time tells.
void EditPageZeroInPlace(const fs::path& file, const std::vector<uint8_t>& bytes) {
    const auto time = fs::last_write_time(file);
    std::string text = SimBench::ReadFile(file);
    const std::string edited = SimBench::PageLine(0, bytes);
    text.replace(text.find("Page 000="), edited.size(), edited);
    std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
    io.write(text.data(), static_cast<std::streamsize>(text.size()));
    io.close();
    fs::last_write_time(file, time);
}

TEST(DeviceFileTest, ErrorsNameTheFileAndTheLine) {
    struct Case {
        std::string body;
        int line;
        const char* says;
    };
    const std::string ram = "ROM=" + kRam + "\n";
    const Case cases[] = {
        {"Page 000=" + std::string(96, ' ') + "\n", 1, "no ROM= line"},
        {"# short\nROM=5A0000000000120\n", 2, "sixteen hexadecimal digits"},
        {ram + "ROM=" + kRam + "\n", 2, "a second ROM= line"},
        {ram + SimBench::PageLine(16, Ramp(0)), 2, "page 16 does not exist"},
        {ram + "Page 001=00 01 02\n", 2, "32 bytes"},
        {ram + "\n\nPage 002=" + std::string(31 * 3, '0') + "GG \n", 4, "32 bytes"},
        {ram + SimBench::PageLine(1, Ramp(0)) + SimBench::PageLine(1, Ramp(1)), 3, "PAGE 001 given twice"},
        {ram + "APPLICATION REGISTER=00 00 00 00 00 00 00 00\n", 2, "only memory type 3"},
        {ram + "STATUS 000=FE\n", 2, "only EPROM devices"},
        {"ROM=" + kEprom + "\nREDIRECT 002=x\n", 2, "REDIRECT takes a page number"},
        {"ROM=" + kSmallEprom + "\nREDIRECT 002=99\n", 2, "leads to page 99, which family 09"},
        {"ROM=" + kEprom + "\nSTATUS 200=FE\n", 2, "000 to 127"},
        {"ROM=" + kCounter + "\nCOUNTER 001=-4\n", 2, "COUNTER takes a decimal number"},
        {"ROM=" + kEeprom + "\nLOCKED=yes\n", 2, "LOCKED= takes 0 or 1"},
        {ram + "PAGES=3\n", 2, "unknown key 'PAGES'"},
        {ram + "Page 000 00 01\n", 2, "expected KEY=value"},
        {ram + "FAULT=gremlins 3\n", 2, "unknown device fault 'gremlins'"},
        {ram + "FAULT=pull-after-bytes\n", 2, "pull-after-bytes N"},
    };
    for (const Case& c : cases) {
        SimBench bench;
        const fs::path file = bench.BusFolder() / "bad.pkd";
        SimBench::WriteFile(file, c.body);
        bench.AddDevice(kEeprom, "");
        const std::string error = simbus::LoadBench(bench.Folder().string());
        const std::string where = file.string() + ":" + std::to_string(c.line) + ": ";
        EXPECT_EQ(error.rfind(where, 0), 0u) << c.body << "\n" << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.body << "\n" << error;
        // The rest of the bench works; the driver says what is wrong.
        EXPECT_TRUE(simbus::OnBus(kEeprom));
        char version[OVFS_TEXT_SIZE] = {};
        Get_Version(version);
        EXPECT_NE(std::string(version).find("BENCH ERROR: " + where), std::string::npos) << version;
    }
}

TEST_F(BenchTest, TwoFilesWithOneRomAreAnErrorAndTheBusCopyWins) {
    bench.AddDevice(kRam, "", /*onBus=*/false);
    SimBench::WriteFile(bench.BusFolder() / "copy.pkd", "ROM=" + kRam + "\n");
    const std::string error = simbus::LoadBench(bench.Folder().string());
    EXPECT_NE(error.find("is already the device in " + (bench.BusFolder() / "copy.pkd").string()),
              std::string::npos)
        << error;
    EXPECT_TRUE(simbus::OnBus(kRam));
}

TEST_F(BenchTest, ChangedDeviceIsWrittenBackWholeWhenTheSessionEnds) {
    const fs::path file = bench.BusFolder() / "dev.pkd";
    SimBench::WriteFile(file, "# kept\r\nrom=" + kRam + "\r\nfault=noise 0 7\r\n" +
                                  "page 003=" + SimBench::PageLine(0, Ramp(0xA0)).substr(9));
    Open();
    ASSERT_TRUE(Select(kRam));
    Send({0x0F, 0x00, 0x00, 0x11, 0x22});
    ASSERT_TRUE(Select(kRam));
    Send({0x55, 0x00, 0x00, 0x01});
    EXPECT_EQ(SimBench::ReadFile(file).rfind("# kept\r\n", 0), 0u);  // nothing written before the end
    Close();

    std::string expected = "# kept\nROM=" + kRam + "\n";
    std::vector<uint8_t> page0(32, 0);
    page0[0] = 0x11, page0[1] = 0x22;
    expected += SimBench::PageLine(0, page0);
    for (int p = 1; p < 16; ++p)
        expected += SimBench::PageLine(p, p == 3 ? Ramp(0xA0) : std::vector<uint8_t>(32, 0));
    expected += "FAULT=noise 0 7\n";
    EXPECT_EQ(SimBench::ReadFile(file), expected);
    // Written in one step through a file of its own beside it, which is no
    // device and goes when the bench is let go.
    auto names = [&] {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(bench.BusFolder()))
            found.insert(entry.path().filename().string());
        return found;
    };
    for (const std::string& name : names()) EXPECT_TRUE(name == "dev.pkd" || name == ".dev.pkd.swap") << name;
    simbus::Reset();
    EXPECT_EQ(names(), std::set<std::string>{"dev.pkd"});
}

// The bench writes a device back after every session that changed it, and
// the next session may come a moment later: a change made to the file in
// between is what that session finds, however it was made, and the bench's
// own write-back never hides it.
TEST_F(BenchTest, ChangesMadeRightAfterAWriteBackAreSeen) {
    const fs::path outside = bench.Folder().string() + "-outside";
    fs::create_directories(outside);
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{outside};
    auto pageZero = [](uint8_t first) { return "ROM=" + kRam + "\n" + SimBench::PageLine(0, Ramp(first)); };
    struct Case {
        const char* what;
        bool linked;  // the bus file is a link to a file outside
        std::function<void(const fs::path& file)> change;
        int firstByte;  // of page 0 at the next session; -1: the device is gone
    };
    const Case cases[] = {
        {"edited in place, same size, time put back", false,
         [&](const fs::path& file) { EditPageZeroInPlace(file, Ramp(0x40)); }, 0x40},
        {"replaced by a rename", false,
         [&](const fs::path& file) {
             SimBench::WriteFile(file.parent_path() / "new.txt", pageZero(0x41));
             fs::rename(file.parent_path() / "new.txt", file);
         },
         0x41},
        {"moved off the bus", false,
         [&](const fs::path& file) {
             fs::create_directories(bench.Folder() / "spare");
             fs::rename(file, bench.Folder() / "spare" / "moved.pkd");
         },
         -1},
#if !defined(_WIN32)
        {"edited through the link it is reached by", true,
         [&](const fs::path&) { SimBench::WriteFile(outside / "target.pkd", pageZero(0x42)); }, 0x42},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = bench.BusFolder() / "dev.pkd";
        fs::remove(bench.Folder() / "spare" / "moved.pkd");
        if (c.linked) {
            SimBench::WriteFile(outside / "target.pkd", pageZero(0));
            fs::remove(file);
            fs::create_symlink(outside / "target.pkd", file);
        } else {
            SimBench::WriteFile(file, pageZero(0));
        }
        ASSERT_EQ(simbus::LoadBench(bench.Folder().string()), "");
        Open();
        ASSERT_TRUE(Select(kRam));
        if (c.linked) {
            // Only read: a write-back puts a file of its own in the link's place.
            Send({0xF0, 0x00, 0x00});
            EXPECT_EQ(Read(1)[0], 0);
            Close();
        } else {
            Send({0x0F, 0x00, 0x00, 0x11, 0x22});
            ASSERT_TRUE(Select(kRam));
            Send({0x55, 0x00, 0x00, 0x01});
            Close();  // written back
            ASSERT_NE(SimBench::ReadFile(file).find("Page 000=11 22 02 "), std::string::npos);
        }
        c.change(file);
        Open();
        if (c.firstByte < 0) {
            EXPECT_EQ(Next(), "");
        } else {
            ASSERT_TRUE(Select(kRam));
            Send({0xF0, 0x00, 0x00});
            EXPECT_EQ(Read(1)[0], c.firstByte);
        }
        Close();
        simbus::Reset();
        fs::remove(file);
    }
}

// A file off the bus is not looked at by the sessions; edited meanwhile, it
// is read again when someone asks for its device.
TEST_F(BenchTest, FileEditedOffTheBusIsReadWhenItsDeviceIsAskedFor) {
    const fs::path file = bench.AddDevice(kRam, SimBench::PageLine(0, Ramp(1)), /*onBus=*/false);
    bench.AddDevice(kEeprom, "");
    ASSERT_EQ(simbus::LoadBench(bench.Folder().string()), "");
    ASSERT_EQ(simbus::PageData(kRam, 0), Ramp(1));
    EditPageZeroInPlace(file, Ramp(2));
    Open();  // sessions look at the bus alone
    EXPECT_EQ(Next(), kEeprom);
    Close();
    EXPECT_EQ(simbus::PageData(kRam, 0), Ramp(2));
}

#if !defined(_WIN32)
// The write-back's own file beside the device file is written over, not made
// anew each time: a link someone put in its place is not followed.
TEST_F(BenchTest, WriteBackNeverWritesThroughALinkInItsWay) {
    const fs::path file = bench.AddDevice(kRam, "");
    const fs::path victim = bench.Folder() / "victim.txt";
    SimBench::WriteFile(victim, "keep me\n");
    fs::create_symlink(victim, bench.BusFolder() / ".dev.pkd.swap");
    fs::rename(file, bench.BusFolder() / "dev.pkd");
    ASSERT_EQ(simbus::LoadBench(bench.Folder().string()), "");
    Open();
    ASSERT_TRUE(Select(kRam));
    Send({0x0F, 0x20, 0x00, 0x5A});
    ASSERT_TRUE(Select(kRam));
    Send({0x55, 0x20, 0x00, 0x00});
    Close();
    EXPECT_EQ(SimBench::ReadFile(victim), "keep me\n");
    EXPECT_NE(SimBench::ReadFile(bench.BusFolder() / "dev.pkd").find("Page 001=5A "), std::string::npos);
}
#endif

TEST_F(BenchTest, SessionThatChangesNothingLeavesTheFileAsItWas) {
    // Unusual but valid spelling: it must survive byte for byte.
    const std::string text =
        "ROM=" + kRam + "\r\n  page 001 = " + SimBench::PageLine(0, Ramp(0x0a)).substr(9);
    const fs::path file = bench.BusFolder() / "dev.pkd";
    SimBench::WriteFile(file, text);
    const auto time = fs::last_write_time(file);
    Open();
    ASSERT_TRUE(Select(kRam));
    Send({0xF0, 0x20, 0x00});
    EXPECT_EQ(Read(2), (std::vector<int>{0x0A, 0x0B}));
    Send({0x0F, 0x00, 0x00, 0x99});  // scratchpad only, no copy
    Close();
    EXPECT_EQ(SimBench::ReadFile(file), text);
    EXPECT_EQ(fs::last_write_time(file), time);
}

TEST_F(BenchTest, EditsBetweenSessionsAreReadAndStrayFilesIgnored) {
    const fs::path file = bench.AddDevice(kRam, SimBench::PageLine(0, Ramp(1)));
    // What a killed write-back could leave behind is not a device.
    SimBench::WriteFile(bench.BusFolder() / (kEeprom + ".pkd.tmp"), "ROM=" + kEeprom + "\n");
    SimBench::WriteFile(bench.BusFolder() / "notes.txt", "ROM=" + kSecure + "\n");
    Open();
    ASSERT_TRUE(Select(kRam));
    Send({0xF0, 0x00, 0x00});
    EXPECT_EQ(Read(1)[0], 1);
    EXPECT_EQ(Next(), kRam);
    EXPECT_EQ(Next(), "");
    Close();

    SimBench::WriteFile(file, "ROM=" + kRam + "\n" + SimBench::PageLine(0, Ramp(9)));
    Open();
    ASSERT_TRUE(Select(kRam));
    Send({0xF0, 0x00, 0x00});
    EXPECT_EQ(Read(1)[0], 9);
}

TEST_F(BenchTest, PulledDeviceKeepsItsStateInItsFile) {
    bench.AddDevice(kEeprom, "");
    Open();
    ASSERT_TRUE(Select(kEeprom));
    std::vector<unsigned char> write = {0x99, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};
    OvBlockStream(handle, write.data(), 10);
    Close();
    ASSERT_TRUE(simbus::Pull(kEeprom));
    const std::string file = simbus::DeviceFile(kEeprom);
    EXPECT_NE(SimBench::ReadFile(file).find("APPLICATION REGISTER=01 02 03 04 05 06 07 08 \n"),
              std::string::npos);
    // A fresh load of the bench finds it as it was.
    bench.Reload();
    EXPECT_EQ(simbus::AppRegister(kEeprom), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(simbus::OnBus(kEeprom));
}

// A comment comes back as it was read, whatever ended its line, and the file
// written back is written back again byte for byte: a CR too many at a
// comment's end once lost one at each write-back.
TEST(DeviceFileTest, CommentsKeepTheirTextAndTheWrittenFileIsStable) {
    const std::string rom = "ROM=07000270901C5311\n";
    const struct {
        const char* read;
        const char* written;  // the comment lines that start the file written back
    } cases[] = {
        {"#x\r\r\n", "#x\n"},         {"#x\r\n", "#x\n"},       {"#x\n", "#x\n"},
        {"#a\rb\r\r\r\n", "#a\rb\n"}, {"#x\r \r\n", "#x\r \n"}, {"  # x \r\n", "  # x \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.read)));
        simbus::DeviceData data;
        ASSERT_EQ(simbus::ParseDeviceFile(c.read + rom, "dev.pkd", data), "");
        const std::string written = simbus::FormatDeviceFile(data);
        EXPECT_EQ(written.rfind(c.written + std::string("ROM="), 0), 0u) << written;
        simbus::DeviceData again;
        ASSERT_EQ(simbus::ParseDeviceFile(written, "dev.pkd", again), "");
        EXPECT_EQ(simbus::FormatDeviceFile(again), written);
    }
}

// A file too big to be a device, and files beyond the bench's limit, are left
// alone with a message; the rest of the bench works as before.
TEST_F(BenchTest, OversizedFileAndFilesBeyondTheLimitAreReportedNotRead) {
    bench.AddDevice(kRam, "");
    // A valid device padded with comments past the limit: were it read, its
    // device would be on the bus.
    const fs::path big = bench.BusFolder() / "big.pkd";
    SimBench::WriteFile(big, std::string(simbus::kMaxDeviceFileBytes, '#') + "\nROM=" + kEeprom + "\n");
    // Spare files sort after bus/, so the last of these is one too many.
    const fs::path spare = bench.Folder() / "spare";
    fs::create_directories(spare);
    auto romOf = [](size_t i) {
        char rom[17];
        std::snprintf(rom, sizeof rom, "%014zX01", i + 1);
        return std::string(rom);
    };
    const size_t spares = simbus::kMaxDeviceFiles - 1;  // with big.pkd and the RAM: one more than the limit
    for (size_t i = 0; i < spares; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "d%04zu.pkd", i);
        SimBench::WriteFile(spare / name, "ROM=" + romOf(i) + "\n");
    }
    const std::string error = simbus::LoadBench(bench.Folder().string());

    EXPECT_NE(error.find(big.string() + ": larger than 1024 KiB, not read as a device file"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find(std::to_string(simbus::kMaxDeviceFiles + 1) + " device files, only the first " +
                         std::to_string(simbus::kMaxDeviceFiles) + " are used; 1 left alone, from " +
                         (spare / "d0998.pkd").string()),
              std::string::npos)
        << error;
    EXPECT_EQ(simbus::DeviceFile(kEeprom), "");
    EXPECT_EQ(simbus::DeviceFile(romOf(spares - 1)), "");
    EXPECT_EQ(simbus::DeviceFile(romOf(spares - 2)), (spare / "d0997.pkd").string());
    EXPECT_TRUE(simbus::OnBus(kRam));
    Open();
    EXPECT_EQ(Next(), kRam);
    EXPECT_EQ(Next(), "");
    char version[OVFS_TEXT_SIZE] = {};
    Get_Version(version);
    // The driver's text has room for the first problem: the limit.
    EXPECT_NE(std::string(version).find("BENCH ERROR: " + bench.Folder().string() + ": 1001 device files"),
              std::string::npos)
        << version;
}

// A device file off the bus is looked at again when it moves onto the bus:
// an edit made to it while it lay in spare/ is what the bus then finds.
TEST_F(BenchTest, FileEditedOffTheBusIsReadWhenItMovesOn) {
    const fs::path file = bench.AddDevice(kRam, SimBench::PageLine(0, Ramp(1)), /*onBus=*/false);
    Open();
    EXPECT_EQ(Next(), "");
    Close();
    SimBench::WriteFile(file, "ROM=" + kRam + "\n" + SimBench::PageLine(0, Ramp(7)));
    fs::create_directories(bench.BusFolder());
    fs::rename(file, bench.BusFolder() / file.filename());
    Open();
    EXPECT_EQ(Next(), kRam);
    ASSERT_TRUE(Select(kRam));
    Send({0xF0, 0x00, 0x00});
    EXPECT_EQ(Read(1)[0], 7);
}

// Writing back only the pages that changed makes the same text as writing
// the whole device, whatever changed: pages anywhere, keys after the pages,
// comments before them.
TEST(DeviceFileTest, PartialWriteBackEqualsWholeWriteBack) {
    std::mt19937 random(19);
    for (const std::string& rom : {kRam, kEprom, kCounter, kEeprom}) {
        simbus::DeviceData d;
        ASSERT_TRUE(simbus::BlankDevice(rom, d));
        d.comments = {"# one", "# two"};
        for (int round = 0; round < 20; ++round) {
            const std::string before = simbus::FormatDeviceFile(d);
            const std::vector<uint8_t> memory = d.memory;
            const int changes = static_cast<int>(random() % 4);
            for (int c = 0; c < changes; ++c)
                d.memory[random() % d.memory.size()] = static_cast<uint8_t>(random());
            if (!d.status.empty()) d.status[random() % d.status.size()] = static_cast<uint8_t>(random());
            if (!d.counters.empty()) ++d.counters[random() % d.counters.size()];
            EXPECT_EQ(simbus::ReformatDeviceFile(d, memory, before), simbus::FormatDeviceFile(d))
                << rom << " round " << round;
        }
    }
}

TEST(BenchFolderTest, MissingFolderIsAnError) {
    SimBench bench;
    const std::string missing = (bench.Folder() / "nowhere").string();
    EXPECT_EQ(simbus::LoadBench(missing), "bench folder " + missing + " does not exist");
    // The default ports still answer.
    const int32_t h = OvExtendedStartSession(0, 1, nullptr);
    EXPECT_GT(h, 0);
    OvEndSession(h);
}

}  // namespace
