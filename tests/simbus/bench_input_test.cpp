// What a person may leave in a bench folder, and what a full disk or a quick
// hand does to a write-back: every file that is no device is a bench error,
// said whole and the same way at every look, and the device always holds
// what its one file holds.
#define DUPLICON_BENCH_DECLARE_EXPORTS
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "BusFixture.h"
#include "simbus/Bench.h"
#include "simbus/BenchApi.h"
#include "simbus/Device.h"
#include "simbus/DeviceFile.h"
#include "simbus/Faults.h"
#include "simbus/FileOps.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
class BenchInputTest : public BusFixture {
protected:
    // Writes 0x11 0x22 into page 0 of the RAM device through its scratchpad.
    void WritePageZero() {
        ASSERT_TRUE(Select(kRam));
        Send({0x0F, 0x00, 0x00, 0x11, 0x22});
        ASSERT_TRUE(Select(kRam));
        Send({0x55, 0x00, 0x00, 0x01});
    }
};

std::string BenchErrors() {
    std::string text(65536, '\0');
    const int32_t n = DupliconBenchErrors(text.data(), static_cast<int32_t>(text.size()));
    text.resize(static_cast<size_t>(n));
    return text;
}

// The bench files that hold `rom`, wherever they lie.
std::set<std::string> FilesOf(const fs::path& folder, const std::string& rom) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".pkd" &&
            SimBench::ReadFile(entry.path()).find("ROM=" + rom) != std::string::npos)
            files.insert(fs::relative(entry.path(), folder).generic_string());
    return files;
}

#ifndef _WIN32
// Names that stand in a bench and are no files to read: each is said, with
// what it is, and never opened (a pipe would never end, a folder once made
// the driver ask for all the memory there is).
TEST_F(BenchInputTest, WhatIsNoRegularFileIsABenchErrorNeverRead) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* path;
        const char* says;
    } cases[] = {
        {"a folder as ports.txt", [](const fs::path& b) { fs::create_directory(b / "ports.txt"); },
         "ports.txt", "a folder, not a file; the default ports apply"},
        {"a pipe as ports.txt", [](const fs::path& b) { mkfifo((b / "ports.txt").c_str(), 0600); },
         "ports.txt", "not a regular file"},
        {"a folder named as a device",
         [](const fs::path& b) { fs::create_directories(b / "bus" / "dir.pkd"); }, "bus/dir.pkd",
         "a folder, not a device file"},
        {"a link loop named as a device",
         [](const fs::path& b) { fs::create_symlink("loop.pkd", b / "bus" / "loop.pkd"); }, "bus/loop.pkd",
         "a link that leads round in a loop"},
        {"a link to nothing",
         [](const fs::path& b) { fs::create_symlink("gone.pkd", b / "bus" / "lost.pkd"); }, "bus/lost.pkd",
         "a link that leads nowhere"},
        {"a pipe named as a device",
         [](const fs::path& b) { mkfifo((b / "bus" / "pipe.pkd").c_str(), 0600); }, "bus/pipe.pkd",
         "not a regular file"},
        {"a garbage file off the bus",
         [](const fs::path& b) {
             fs::create_directories(b / "spare");
             SimBench::WriteFile(b / "spare" / "junk.pkd", "garbage\n");
         },
         "spare/junk.pkd", "no ROM= line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimBench fresh;
        fresh.AddDevice(kRam, "");
        c.make(fresh.Folder());
        simbus::LoadBench(fresh.Folder().string());
        const std::string where = (fresh.Folder() / c.path).string() + ":";
        const std::string errors = BenchErrors();
        EXPECT_NE(errors.find(where), std::string::npos) << errors;
        EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
        EXPECT_EQ(BenchErrors(), errors) << "said differently at a second look";
        char version[OVFS_TEXT_SIZE] = {};
        Get_Version(version);
        EXPECT_NE(std::string(version).find("BENCH ERROR: "), std::string::npos) << version;
        // The rest of the bench works.
        const int32_t session = OvExtendedStartSession(0, 1, nullptr);
        EXPECT_GT(session, 0);
        OvEndSession(session);
        EXPECT_TRUE(simbus::OnBus(kRam));
    }
}
#endif

// One device for a ROM number: the first file in bench order (bus/ first,
// then folder by folder, files by name); every later one is an error, the
// same whichever file was made last.
TEST_F(BenchInputTest, LaterFilesWithOneRomAreFlaggedTheSameWayEachTime) {
    const struct {
        const char* name;
        std::vector<std::string> files;  // in the order they are made
        std::set<std::string> flagged;
    } cases[] = {
        {"a copy after the original", {"bus/a.pkd", "bus/b.pkd"}, {"bus/b.pkd"}},
        {"a copy made later but first in order", {"bus/b.pkd", "bus/a.pkd"}, {"bus/b.pkd"}},
        {"a copy off the bus", {"spare/a.pkd", "bus/z.pkd"}, {"spare/a.pkd"}},
        {"four off the bus",
         {"spare/d.pkd", "spare/b.pkd", "x/a.pkd", "spare/c.pkd"},
         {"spare/c.pkd", "spare/d.pkd", "x/a.pkd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimBench fresh;
        for (size_t i = 0; i < c.files.size(); ++i) {
            fs::create_directories((fresh.Folder() / c.files[i]).parent_path());
            SimBench::WriteFile(fresh.Folder() / c.files[i], "ROM=" + kRam + "\n");
            if (i == 0) simbus::LoadBench(fresh.Folder().string());
        }
        for (int look = 0; look < 3; ++look) {
            const std::string errors = BenchErrors();
            std::set<std::string> flagged;
            for (const std::string& file : c.files)
                if (errors.find((fresh.Folder() / fs::path(file).make_preferred()).string() + ":1: ROM " +
                                kRam) != std::string::npos)
                    flagged.insert(file);
            EXPECT_EQ(flagged, c.flagged) << errors;
            // A session between two looks changes nothing of it.
            const int32_t session = OvExtendedStartSession(0, 1, nullptr);
            OvEndSession(session);
        }
    }
}

// A device pulled in the middle of a session that changed it, and put back
// by hand before the session ends: its one file holds the change.
TEST_F(BenchInputTest, DevicePulledAndPutBackBeforeTheSessionEndsKeepsOneFileWithItsChanges) {
    bench.AddDevice(kRam, "FAULT=pull-after-bytes 12\n");
    Open();
    WritePageZero();
    ASSERT_TRUE(Select(kRam));
    Send({0xF0, 0x00, 0x00, 0xFF});  // the pull comes in this read
    ASSERT_FALSE(simbus::OnBus(kRam));
    const fs::path pulled = simbus::DeviceFile(kRam);
    fs::rename(pulled, bench.BusFolder() / pulled.filename());
    Close();
    Open();
    Close();
    EXPECT_EQ(FilesOf(bench.Folder(), kRam), std::set<std::string>{"bus/" + pulled.filename().string()});
    EXPECT_TRUE(simbus::OnBus(kRam));
    EXPECT_EQ(simbus::PageData(kRam, 0)->at(0), 0x11);
    EXPECT_NE(SimBench::ReadFile(simbus::DeviceFile(kRam)).find("Page 000=11 22 "), std::string::npos);
}

// A file taken away by hand while its device is changed is not made anew
// where it was: the change follows it to where the next look finds it.
TEST_F(BenchInputTest, WriteBackFollowsAFileMovedAwayByHand) {
    const fs::path file = bench.AddDevice(kRam, "");
    Open();
    WritePageZero();
    fs::create_directories(bench.Folder() / "spare");
    const fs::path moved = bench.Folder() / "spare" / file.filename();
    fs::rename(file, moved);
    Close();
    EXPECT_FALSE(fs::exists(file));
    Open();
    Close();
    EXPECT_EQ(FilesOf(bench.Folder(), kRam), std::set<std::string>{"spare/" + file.filename().string()});
    EXPECT_NE(SimBench::ReadFile(moved).find("Page 000=11 22 "), std::string::npos);
}

#ifndef _WIN32
// A write-back that fails (here past a file-size limit, as on a full disk)
// is a bench error, and the device holds what its file holds, so a later read
// sees that the write did not take.
TEST_F(BenchInputTest, FailedWriteBackIsABenchErrorAndTheDeviceHoldsItsFile) {
    const fs::path file = bench.AddDevice(kRam, "");
    const std::string before = SimBench::ReadFile(file);
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit small{};
            getrlimit(RLIMIT_FSIZE, &small);
            small.rlim_cur = 512;  // a device of 16 pages is written back as 1.7 KB
            setrlimit(RLIMIT_FSIZE, &small);
            Open();
            WritePageZero();
            Close();
            std::string failure;
            const std::string error = simbus::BenchError();
            if (error.find(file.string() + ": the changes to device " + kRam +
                           " could not be written back") == std::string::npos)
                failure += "bench error: " + error + "\n";
            if (simbus::PageData(kRam, 0)->at(0) != 0x00) failure += "the device kept the lost write\n";
            if (SimBench::ReadFile(file) != before) failure += "the file changed\n";
            for (const auto& entry : fs::directory_iterator(bench.BusFolder()))
                if (entry.path() != file) failure += "left behind: " + entry.path().string() + "\n";
            std::fprintf(stderr, "%s", failure.c_str());
            std::_Exit(failure.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

// Noise takes a percentage down to 0.001; a whole percentage draws exactly
// as before, so a bench file with one repeats its runs.
TEST(NoiseFaultTest, DecimalsDownToAThousandthAndWholePercentagesAsBefore) {
    const struct {
        const char* text;
        bool ok;
    } parsed[] = {
        {"noise 0.1", true},     {"noise 0.001 7", true}, {"noise 100", true},   {"noise 99.999", true},
        {"noise 0.0001", false}, {"noise 100.5", false},  {"noise .5", false},   {"noise 1.", false},
        {"noise 1,5", false},    {"noise -0.1", false},   {"noise 1e-3", false},
    };
    for (const auto& p : parsed) {
        simbus::Fault f;
        EXPECT_EQ(simbus::ParseFault(p.text, true, f).empty(), p.ok) << p.text;
    }

    simbus::DeviceData data;
    ASSERT_TRUE(simbus::BlankDevice(kRam, data));
    const auto flips = [&](const std::string& fault, int bytes) {
        simbus::Device dev(data);
        simbus::Fault f;
        EXPECT_EQ(simbus::ParseFault(fault, true, f), "");
        dev.faults = {f};
        int flipped = 0;
        for (int i = 0; i < bytes; ++i) flipped += dev.Noisy(0) != 0;
        return flipped;
    };
    const int tenth = flips("noise 0.1 3", 1000000);
    EXPECT_GT(tenth, 800);
    EXPECT_LT(tenth, 1200);
    EXPECT_LT(flips("noise 0.001 3", 1000000), 40);
    EXPECT_EQ(flips("noise 0 3", 100000), 0);

    // A whole percentage: two draws per byte, a flip below the percentage.
    simbus::Device dev(data);
    simbus::Fault f;
    ASSERT_EQ(simbus::ParseFault("noise 20 42", true, f), "");
    dev.faults = {f};
    std::mt19937 draws(42);
    for (int i = 0; i < 1000; ++i) {
        const uint32_t roll = draws() % 100, bit = draws() % 8;
        const uint8_t expected = roll < 20 ? static_cast<uint8_t>(1u << bit) : 0;
        ASSERT_EQ(dev.Noisy(0), expected) << "byte " << i;
    }
}

// A program that wants the bench's errors alone (duplicon-cli, the version
// text) takes what a file off the bus holds from the bench's record of what
// it held, as long as the file is as it was, and reads it once it changed.
// Files too recent to tell an edit apart never go into the record.
TEST_F(BenchInputTest, FilesOffTheBusAsTheyWereAreTakenFromTheRecordUntilTheyChange) {
#if defined(_WIN32)
    GTEST_SKIP() << "files are read each time on Windows: their stamp cannot tell them apart there yet";
#endif
    simbus::Bench& b = simbus::Bench::Get();
    struct AtRest {  // the bench's files count as at rest at once, until the test ends
        simbus::Bench& b;
        ~AtRest() { b.racyWindow = simbus::RacyWindow(); }
    } atRest{b};
    const auto startProgram = [&](bool rest) {
        std::lock_guard<std::recursive_mutex> lock(b.mutex);
        b.Load(bench.Folder(), /*readEveryFile=*/false);
        b.racyWindow = rest ? 0 : simbus::RacyWindow();
    };
    const fs::path spare = bench.Folder() / "spare";
    const fs::path record = bench.Folder() / simbus::SeenFiles::kFileName;
    bench.AddDevice(kEeprom, "");
    bench.AddDevice(kRam, SimBench::PageLine(0, Ramp(1)), /*onBus=*/false);
    SimBench::WriteFile(spare / "twin.pkd", "ROM=" + kRam + "\n");
    const fs::path broken = spare / "broken.pkd";
    SimBench::WriteFile(broken, "no number here\n");
    const std::string twinSays = (spare / "twin.pkd").string() + ":1: ROM " + kRam +
                                 " is already the device in " + (spare / (kRam + ".pkd")).string();

    startProgram(/*rest=*/false);
    const std::string fresh = BenchErrors();
    EXPECT_FALSE(fs::exists(record)) << "files written a moment ago are not to be trusted by their stamp";

    startProgram(/*rest=*/true);
    ASSERT_EQ(BenchErrors(), fresh);
    ASSERT_TRUE(fs::exists(record));
    const std::string brokenSays = fresh.substr(fresh.find(broken.string() + ":"));
    ASSERT_NE(brokenSays.find(broken.string() + ":1: "), std::string::npos) << fresh;
    EXPECT_NE(fresh.find(twinSays), std::string::npos) << fresh;

    // The record's word for the broken file is what the next program says:
    // the file itself was not opened. The twin is still found by its ROM.
    std::string kept = SimBench::ReadFile(record);
    const std::string brokenLine = brokenSays.substr(0, brokenSays.find('\n'));
    ASSERT_NE(kept.find(brokenLine), std::string::npos) << kept;
    kept.replace(kept.find(brokenLine), brokenLine.size(), broken.string() + ": as the record has it");
    SimBench::WriteFile(record, kept);
    startProgram(/*rest=*/true);
    const std::string remembered = BenchErrors();
    EXPECT_NE(remembered.find(broken.string() + ": as the record has it"), std::string::npos) << remembered;
    EXPECT_NE(remembered.find(twinSays), std::string::npos) << remembered;

    // Changed since: read again, and the record follows.
    SimBench::WriteFile(broken, "still no number\n");
    startProgram(/*rest=*/true);
    const std::string changed = BenchErrors();
    EXPECT_EQ(changed.find("as the record has it"), std::string::npos) << changed;
    EXPECT_NE(changed.find(broken.string() + ":1: "), std::string::npos) << changed;
    EXPECT_EQ(SimBench::ReadFile(record).find("as the record has it"), std::string::npos);
    // A device asked for is read whole, whatever the record knew of it.
    EXPECT_EQ(simbus::PageData(kRam, 0), Ramp(1));
}

}  // namespace
