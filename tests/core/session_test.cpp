// The session's record on the simulated bus: one entry per destination
// touched with what became of it, devices copied passed over while they stay,
// the blank-only option, the progress of each operation, the copy log and
// the image in hand named.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "DupliconVersion.h"
#include "bus/Platform.h"
#include "support/CopyBench.h"

namespace {

// Drives the copying core as a user would, by clicks and timer ticks, while devices are plugged
// into and pulled from a simulated bus. RunUntil steps the core until a condition holds; the tests
// then compare the entries and counts in core.Devices, the labels, and the messages caught by the
// scripted operator op. Answers to file dialogs are queued in op before the click that asks for
// them. The order of plugging matters throughout, because a write under way takes whatever
// suitable device it meets. Tests of kept settings end one core and start a second on the same
// store.
const std::string Dest1 = "2100000000BEEF0A";     // PK0A: read/write, 64 pages
const std::string Dest2 = "2200000000BEEF1A";     // PK1A: read/write with counters, 16 pages
const std::string Small = "2300000000BEEF14";     // PK14: register and one page
const std::string NoMemory = "2400000000BEEF01";  // PK01: no memory

// Binary mode keeps the carriage returns, which the log tests compare. A file that cannot be
// opened reads as empty text.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Adds to the bench the steps the tests share: a write started from a freshly read master, a wait
// for its end, and the record as short text.
class Session : public CopyBench {
protected:
    // The master read and pulled, the write started.
    // A device refused for its type, then one copied: two entries.
    void RefusedThenCopied() {
        ReadAndWrite();
        bench.AddDevice(NoMemory, "");
        bench.Reload();
        // The refusal must be on record before Dest1 is plugged in. That fixes the order: entry 0
        // is the refused device and entry 1 the copied one.
        ASSERT_TRUE(RunUntil([&] { return core.Devices.Entries().size() == 1; }, 2000));
        bench.AddDevice(Dest1, "");
        bench.Reload();
        ASSERT_TRUE(CopyDone());
    }
    // The write is left waiting for a destination, so the caller decides what it meets first. The
    // seed chooses the contents of the 16 pages.
    void ReadAndWrite(int seed = 1) {
        bench.AddDevice(Source16, Pages(16, seed));
        ReadSource(Source16);
        core.WriteButtonClick();
    }
    bool CopyDone() {
        return RunUntil(
            [&] { return core.Mode == CycleMode::Idle && core.WriteButtonCaption == WriteCaption; });
    }
    // Joins result and reason with a colon, which stays when there is no reason: a good copy reads
    // "verified:" and a refused one, for example, "refused:size".
    std::vector<std::string> Results() const {
        std::vector<std::string> results;
        for (const auto& e : core.Devices.Entries())
            results.push_back(std::string(ResultWord(e.record.result)) + ":" + e.record.reason);
        return results;
    }
};

TEST_F(Session, EachDestinationTouchedIsRecordedWithItsResultAndCounted) {
    ReadAndWrite(2);
    // Unsuitable devices: refused once each, while they stay on the bus.
    bench.AddDevice(NoMemory, "");
    bench.AddDevice(Small, "");
    // Keeps bit 0 of page 3 byte 7 at 1, where the image has a 0.
    bench.AddDevice(Dest2, "FAULT=stuck-bit page=3 byte=7 bit=0 value=1\n");
    bench.Reload();
    ASSERT_TRUE(RunUntil([&] { return core.Devices.Entries().size() == 3; }, 5000));
    // With the first three gone, Dest1 is the one device left to find, so its entry is sure to be
    // the fourth.
    ASSERT_TRUE(simbus::Pull(NoMemory) && simbus::Pull(Small) && simbus::Pull(Dest2));
    bench.AddDevice(Dest1, "");
    bench.Reload();
    ASSERT_TRUE(RunUntil([&] { return core.Devices.Entries().size() == 4; }, 5000));

    std::vector<std::string> results = Results();
    // Three devices shared the bus and may be met in any order, so their results are sorted before
    // comparing. The fourth keeps its place at the end.
    std::sort(results.begin(), results.begin() + 3);
    EXPECT_EQ(results, (std::vector<std::string>{"refused:size", "refused:type",
                                                 "verify-failed:page 3 byte 7", "verified:"}));
    const DeviceLogEntry& last = core.Devices.Entries().back();
    EXPECT_EQ(last.record.rom, Dest1);
    EXPECT_EQ(last.record.type, "PK0A");
    // The image's 16 pages are counted, not the 64 the device could hold.
    EXPECT_EQ(last.record.pagesWritten, 16);
    EXPECT_EQ(last.record.verification, "passed");
    const DeviceCounts& counts = core.Devices.Counts();
    // The counts add up to the four entries: 1 copied, 2 refused, 1 verify failed. A failed
    // verification has its own count and does not add to failed.
    EXPECT_EQ(counts.copied, 1);
    EXPECT_EQ(counts.refused, 2);
    EXPECT_EQ(counts.verifyFailed, 1);
    EXPECT_EQ(counts.failed, 0);
    EXPECT_EQ(core.Devices.CountsText(), "1 copied, 2 refused, 0 failed, 1 verify failed");
    EXPECT_NE(DeviceLog::Line(last).find(Dest1 + "  PK0A  verified"), std::string::npos)
        << DeviceLog::Line(last);
}

TEST_F(Session, ACopiedDeviceIsPassedOverUntilItLeavesTheBus) {
    ReadAndWrite();
    bench.AddDevice(Dest1, "");
    bench.Reload();
    ASSERT_TRUE(CopyDone());
    ASSERT_EQ(core.CopiesDone, 1);
    // Clears the commands of the first copy, so the zero expected below speaks for the second
    // write alone.
    simbus::ResetCounters();

    // Write pressed again with the copy still on the bus: nothing is written
    // to it, and the label says why.
    core.WriteButtonClick();
    ASSERT_TRUE(RunUntil([&] { return core.StatusLabel == PkGenCore::kCopiedOnBus; }, 200));
    for (int i = 0; i < 100; ++i) core.IdleTimerTimer();
    EXPECT_EQ(simbus::CommandCount(Dest1, 0x0F), 0) << "no scratchpad write";
    EXPECT_EQ(core.CopiesDone, 1);
    EXPECT_EQ(core.Devices.Entries().size(), 1u);

    // Taken off and put back, it is a device like any other.
    ASSERT_TRUE(simbus::Pull(Dest1));
    // The cleared label shows that a search has missed the device. Plugged in again before that,
    // it would still count as the copy that never left.
    ASSERT_TRUE(RunUntil([&] { return core.StatusLabel.empty(); }, 200));
    ASSERT_TRUE(simbus::Plug(Dest1));
    // No new click is needed: the write pressed above is still waiting and takes the device as
    // soon as it is back.
    ASSERT_TRUE(CopyDone());
    EXPECT_EQ(core.CopiesDone, 2);
    EXPECT_EQ(core.Devices.Counts().copied, 2);
}

TEST_F(Session, BlankOnlyRefusesADeviceThatHoldsDataBeforeWritingAByte) {
    // Each case gives the option, what the destination holds beforehand and whether it should be
    // copied. The image fills pages 0 to 15, so data on page 40 does not stop a copy, while 0xFF
    // on pages 0 and 15 tries the blank check at both ends of the image.
    struct Case {
        const char* name;
        bool blankOnly;
        std::string body;  // the destination's own contents
        bool written;
    };
    const std::vector<uint8_t> ones(32, 0xFF);
    const Case cases[] = {
        {"option off, data on it", false, Pages(4, 7), true},
        {"option on, data on it", true, Pages(4, 7), false},
        {"option on, erased to 0x00", true, "", true},
        {"option on, erased to 0xFF", true, SimBench::PageLine(0, ones) + SimBench::PageLine(15, ones), true},
        {"option on, data past the image only", true, SimBench::PageLine(40, Pattern(40, 3)), true},
    };
    bench.AddDevice(Source16, Pages(16, 1));
    ReadSource(Source16);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core.WriteBlankOnly = c.blankOnly;
        // A device of its own each: one copied is passed over until a search
        // has missed it.
        const std::string dest = "2" + std::to_string(++n) + "00000000BEEF0A";
        bench.AddDevice(dest, c.body);
        bench.Reload();
        // Taken before the click, as the contents to compare with after a refusal. Page 5 is one
        // the image would overwrite.
        const auto before = simbus::PageData(dest, 5);
        // Drops the messages of earlier cases, so that a warning found below belongs to this
        // device.
        op.Clear();
        core.WriteButtonClick();
        // The two outcomes end differently: a finished copy brings the core back to Idle, but a
        // refusal leaves it searching, and there the warning is the sign to stop.
        ASSERT_TRUE(
            RunUntil([&] { return core.Mode == CycleMode::Idle || !op.Matching("warning:").empty(); }, 5000));
        const DeviceRecord& r = core.Devices.Entries().back().record;
        if (c.written) {
            EXPECT_EQ(r.result, Result::Verified);
            EXPECT_EQ(simbus::PageData(dest, 5), simbus::PageData(Source16, 5));
        } else {
            EXPECT_EQ(r.result, Result::Refused);
            EXPECT_EQ(r.reason, "not blank");
            EXPECT_EQ(r.pagesWritten, 0);
            EXPECT_EQ(simbus::PageData(dest, 5), before) << "nothing written";
            ASSERT_EQ(op.Matching("warning:").size(), 1u);
            EXPECT_NE(op.Matching("warning:")[0].find("Write Blank Devices Only"), std::string::npos);
            EXPECT_EQ(core.Mode, CycleMode::FindDestination) << "waits for another destination";
        }
        // After a refusal the write is still running and the button cancels it. Left running, the
        // next case's click would cancel it instead of starting a write.
        if (core.WriteButtonCaption == CancelWriteCaption) core.WriteButtonClick();
        // Taken off so that the next case finds its own device and no other.
        ASSERT_TRUE(simbus::Pull(dest));
    }
}

TEST_F(Session, ProgressCountsEachOperationAndShowsAPulledDevice) {
    bench.AddDevice(Source16, Pages(16, 1));
    core.ReadButtonClick();
    // Collects the different values shown, in order. The condition runs at each step and may see
    // the same value many times, so repeats are skipped.
    std::vector<int> read;
    ASSERT_TRUE(RunUntil([&] {
        const auto p = core.Progress();
        if (p.shown) {
            EXPECT_EQ(p.maximum, 16);
            EXPECT_EQ(p.text, std::to_string(p.value) + " of 16 pages read");
            if (read.empty() || read.back() != p.value) read.push_back(p.value);
        }
        return core.Mode == CycleMode::Idle;
    }));
    EXPECT_EQ(read.front(), 0);
    // The value counts pages already done. It starts at 0, and once the sixteenth page is in, the
    // read is over and nothing is shown, so 16 never appears.
    EXPECT_EQ(read.back(), 15) << "the last page ends the read";
    EXPECT_FALSE(core.Progress().shown) << "nothing runs";
    ASSERT_TRUE(simbus::Pull(Source16));

    core.WriteButtonClick();
    bench.AddDevice(Dest1, "");
    bench.Reload();
    // Stops in the middle of the writing, with 5 pages done and 11 to go, so that the pull below
    // interrupts a copy.
    ASSERT_TRUE(RunUntil([&] { return core.Mode == CycleMode::WritePages && core.WriteIndex == 5; }));
    auto p = core.Progress();
    EXPECT_TRUE(p.shown);
    EXPECT_EQ(p.text, "5 of 16 pages written");
    EXPECT_FALSE(p.pulled);

    ASSERT_TRUE(simbus::Pull(Dest1));
    // The core learns of the pull at a later step, not at once, and the text changes only after
    // that.
    ASSERT_TRUE(RunUntil([&] { return core.NoDeviceVisible; }, 50));
    p = core.Progress();
    EXPECT_TRUE(p.pulled);
    // The count stays at 5 while the device is away, so the user can see how far the copy had
    // come.
    EXPECT_EQ(p.text, "NO DEVICE: put the Pucklet back on the bus to go on (5 of 16 pages written)");

    ASSERT_TRUE(simbus::Plug(Dest1));
    // The same device is back and the copy has gone on by itself into its second stage, where the
    // count begins afresh with the pages read back.
    ASSERT_TRUE(RunUntil([&] { return core.Mode == CycleMode::ReadBack && core.VerifyIndex == 3; }));
    p = core.Progress();
    EXPECT_FALSE(p.pulled);
    EXPECT_EQ(p.text, "3 of " + std::to_string(core.VerifyTotal) + " pages read back");
    EXPECT_EQ(core.VerifyTotal, 16);
    ASSERT_TRUE(CopyDone());
    // An interruption in mid-write does not spoil the result: the device still ends as verified.
    EXPECT_EQ(core.Devices.Entries().back().record.result, Result::Verified);
}

TEST_F(Session, TheLogFileGetsALineForEachDeviceInTheCommandLinesFormat) {
    const auto log = settings_.Folder() / "copies.csv";
    op.fileAnswers.push_back(log.string());
    core.MenuLogClick();
    EXPECT_EQ(core.Devices.File(), log.string());
    ASSERT_TRUE(op.lastFileDialog.has_value());
    EXPECT_TRUE(op.lastFileDialog->appends) << "an existing log is added to, not replaced";
    EXPECT_FALSE(std::filesystem::exists(log)) << "no file until a device is done";

    // An ASSERT that fails inside the helper returns from the helper alone. This wrapper ends the
    // test as well, before it reads a log that is not complete.
    ASSERT_NO_FATAL_FAILURE(RefusedThenCopied());
    const std::string text = ReadText(log);
    std::istringstream lines(text);
    std::string header, first, second, more;
    std::getline(lines, header);
    std::getline(lines, first);
    std::getline(lines, second);
    // A fourth line must not exist: the header is written once, followed by one line for each of
    // the two devices.
    EXPECT_FALSE(std::getline(lines, more)) << text;
    // getline removes the line feed but leaves the carriage return, so the expected text ends in
    // one.
    EXPECT_EQ(header, std::string(kLogHeader) + "\r");
    // The run's details are built by hand, as the command line would give them. Only the
    // fingerprint, and below the times and records, come from the core, since they cannot be known
    // beforehand.
    RunContext run;
    run.command = "write";
    run.image = "read from ROM " + std::string(Source16);
    run.sourceRom = Source16;
    run.fingerprint = core.Fingerprint();
    run.version = DUPLICON_VERSION;
    run.port = "1:0";
    run.station = HostName();
    const auto& entries = core.Devices.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(first, CsvLine(entries[0].time, run, entries[0].record) + "\r");
    EXPECT_EQ(second, CsvLine(entries[1].time, run, entries[1].record) + "\r");
    // Spells out part of the line, because the comparison above uses CsvLine on both sides of the
    // question. After the ROM come the type, 16 and 16 pages, the result and the verification.
    EXPECT_NE(second.find("," + Dest1 + ",PK0A,16,16,verified,passed,"), std::string::npos) << second;

    // Clicked again, the log is given up; the list goes on.
    core.MenuLogClick();
    EXPECT_EQ(core.Devices.File(), "");
}

TEST_F(Session, ALogThatCannotBeWrittenIsSaidOnceAndTheListGoesOn) {
    // Set directly and not through the menu, which would turn the path down at once. This way the
    // failure comes with the first device recorded.
    core.Devices.SetFile((settings_.Folder() / "no such folder" / "copies.csv").string());
    ASSERT_NO_FATAL_FAILURE(RefusedThenCopied());
    // Two devices were recorded but one error was shown: the first failure stops the logging, so
    // the second device does not try the file again.
    ASSERT_EQ(op.Matching("error:").size(), 1u);
    EXPECT_NE(op.Matching("error:")[0].find("cannot open the log file"), std::string::npos);
    EXPECT_NE(op.Matching("error:")[0].find("Logging has stopped"), std::string::npos);
    EXPECT_EQ(core.Devices.Entries().size(), 2u);
    // Shown as stopped, not as logging; the menu chooses a file anew.
    EXPECT_FALSE(core.Devices.Logging());
    EXPECT_TRUE(core.Devices.Stopped());
    const auto good = settings_.Folder() / "copies.csv";
    op.fileAnswers.push_back(good.string());
    core.MenuLogClick();
    ASSERT_TRUE(op.lastFileDialog.has_value());
    // The click opens the dialog although a file name is still held, because a stopped log does
    // not count as one to give up. The old name is offered again.
    EXPECT_EQ(op.lastFileDialog->fileName, "copies.csv");
    EXPECT_TRUE(core.Devices.Logging());
    EXPECT_EQ(core.Devices.File(), good.string());
}

// The file is judged when it is chosen: one that cannot take lines is not
// taken, and nothing is made or changed in checking it.
TEST_F(Session, ALogFileIsCheckedWhenChosen) {
    const auto folder = settings_.Folder();
    // A folder that ends in .csv, to show that the check looks at what the path is and not at its
    // name.
    std::filesystem::create_directories(folder / "a folder.csv");
    const auto existing = folder / "old.csv";
    { std::ofstream(existing, std::ios::binary) << "kept\r\n"; }
    const struct {
        std::filesystem::path path;
        const char* error;  // "" when taken
    } cases[] = {
        {folder / "no such folder" / "copies.csv", "does not exist"},
        {folder / "a folder.csv", "not a regular file"},
        {existing, ""},
        {folder / "new.csv", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        op.Clear();
        // With a log in use the menu click would give it up and open no dialog, so the one taken
        // in the case before is cleared first.
        core.Devices.SetFile("");
        op.fileAnswers.push_back(c.path.string());
        core.MenuLogClick();
        const auto errors = op.Matching("error:");
        // An empty text starts with the terminating null, which counts as false and leads to the
        // branch for files that are taken.
        if (*c.error) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
            EXPECT_EQ(core.Devices.File(), "");
        } else {
            EXPECT_TRUE(errors.empty());
            EXPECT_TRUE(core.Devices.Logging());
        }
    }
    // Choosing an existing file must not add even a header to it.
    EXPECT_EQ(ReadText(existing), "kept\r\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "new.csv")) << "no file until a device is done";
    // The next dialog opens where the last log was.
    core.Devices.SetFile("");
    // No answer is queued, as only the dialog's starting folder and name matter here. They come
    // from new.csv, the last case taken, although the log itself has been cleared.
    op.fileAnswers.clear();
    core.MenuLogClick();
    ASSERT_TRUE(op.lastFileDialog.has_value());
    EXPECT_EQ(op.lastFileDialog->folder, PathText(folder));
    EXPECT_EQ(op.lastFileDialog->fileName, "new.csv");
}

TEST_F(Session, TheImageInHandIsNamedInTheTitleAndOnTheSourceTab) {
    core.SetSimulated(true);
    EXPECT_EQ(core.WindowTitle(), "Duplicon - simulated Strandnet bus, no hardware");
    bench.AddDevice(Source16, Pages(16, 1));
    ReadSource(Source16);
    EXPECT_EQ(core.ImageName, "read from ROM " + std::string(Source16));
    EXPECT_EQ(core.WindowTitle(), "Duplicon - read from ROM " + std::string(Source16) +
                                      " - simulated Strandnet bus, no hardware");
    EXPECT_EQ(core.ImageLabel(), "Image: read from ROM " + std::string(Source16));

    // The image is saved and then opened from the same path, so the dialog is answered twice. Its
    // name changes from the ROM to the bare file name, without the folder.
    const auto file = settings_.Folder() / "master.pkf";
    op.fileAnswers.push_back(file.string());
    core.SaveButtonClick();
    op.fileAnswers.push_back(file.string());
    core.ReadFileButtonClick();
    EXPECT_EQ(core.ImageName, "master.pkf");
    EXPECT_EQ(core.WindowTitle(), "Duplicon - master.pkf - simulated Strandnet bus, no hardware");

    // A read under way has no image yet.
    core.ReadButtonClick();
    // The image opened from the file is no longer in hand once a new read begins, so its name
    // leaves both the label and the title.
    EXPECT_EQ(core.ImageLabel(), "");
    EXPECT_EQ(core.WindowTitle(), "Duplicon - simulated Strandnet bus, no hardware");
}

TEST_F(Session, TheWindowsOptionsAreReadPerUserAndKeptAtExit) {
    core.ReadSessionSettings();
    EXPECT_FALSE(core.WriteBlankOnly) << "reusing devices is normal";
    EXPECT_EQ(core.Devices.File(), "");
    // Both options are handed over before FormDestroy, the end of the first session, and have to
    // be found again by the second.
    core.KeepAtExit({"WriteBlankDevicesOnly", 1});
    core.KeepAtExit(UserSetting::Text("CopyLogFile", "D:\\logs\\line 3.csv"));
    core.FormDestroy(WindowGeometry{});

    // The second core has its own globals and its own operator, so what it knows of the options
    // can only have come through the settings store.
    GenGlob glob;
    ScriptedOperator other;
    PkGenCore next(glob, other);
    next.ReadSessionSettings();
    EXPECT_TRUE(next.WriteBlankOnly);
    // Only the name is compared. Whether the log can be written depends on the folder existing on
    // the machine that runs the test.
    EXPECT_EQ(next.Devices.File(), "D:\\logs\\line 3.csv");
}

// A log kept from the last session whose folder is gone is shown as stopped
// from the start, not as logging until the first copy fails it.
TEST_F(Session, AKeptLogThatCannotBeWrittenIsShownStoppedAtStart) {
    // The folder "gone" is not created, so the path is well formed but has nowhere to put a file.
    const std::string gone = PathText(settings_.Folder() / "gone" / "copies.csv");
    core.KeepAtExit(UserSetting::Text("CopyLogFile", gone));
    core.FormDestroy(WindowGeometry{});
    GenGlob glob;
    ScriptedOperator other;
    PkGenCore next(glob, other);
    next.ReadSessionSettings();
    // The name is kept although logging has stopped, so the user can be told which file it was.
    EXPECT_EQ(next.Devices.File(), gone);
    EXPECT_FALSE(next.Devices.Logging());
    EXPECT_TRUE(next.Devices.Stopped());
    EXPECT_NE(next.Devices.FileError().find("does not exist"), std::string::npos) << next.Devices.FileError();
}

// The master a gang met on the bus is listed, but counted as no refusal,
// as the gang window counts it.
TEST(DeviceLogTest, TheMasterPassedOverIsNoRefusal) {
    DeviceLog log;
    RunContext run;
    DeviceRecord master;
    master.rom = "1100000000005A04";
    master.result = Result::Refused;
    master.reason = "source";
    // Copied from the master, so result and type are the same and the reason is what makes the
    // count differ.
    DeviceRecord small = master;
    small.rom = "2100000000BEEF08";
    small.reason = "size";
    // Add returns the error text of the log file. No file is set here, so it stays empty.
    EXPECT_EQ(log.Add(run, master), "");
    EXPECT_EQ(log.Add(run, master), "");
    EXPECT_EQ(log.Add(run, small), "");
    EXPECT_EQ(log.Entries().size(), 3u);
    // Of three entries marked Refused, the two with the reason "source" are left out, which leaves
    // the one refused for its size.
    EXPECT_EQ(log.Counts().refused, 1);
    EXPECT_EQ(log.CountsText(), "0 copied, 1 refused, 0 failed, 0 verify failed");
    EXPECT_EQ(DeviceLog::Outcome(master), "passed over: the image's master");
}

}  // namespace
