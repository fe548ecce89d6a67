// Whole copies through the program's own cycle and operations on the
// simulated bench: read a source device, then write each kind of writable
// destination, also with the destination pulled off the bus in the middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>

#include "support/BusTap.h"
#include "support/CopyBench.h"

namespace {

struct CopyCase {
    const char* name;
    const char* source;
    const char* sourceBody;
    const char* dest;
    int lastPage;  // -1: copy all
};

// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const CopyCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Body(const char* which) {
    if (std::string(which) == "eeprom") return "APPLICATION REGISTER=C1 C2 C3 C4 C5 C6 C7 C8\n" + Pages(1, 3);
    return Pages(16, 1);
}

// A copy case's bench: the source read (within its range) and pulled, the
// blank destination plugged.
class CopyCaseTest : public CopyBench, public ::testing::WithParamInterface<CopyCase> {
protected:
    void ReadThenPlug(const CopyCase& c) {
        bench.AddDevice(c.source, Body(c.sourceBody));
        bench.AddDevice(c.dest, "", /*onBus=*/false);
        if (c.lastPage >= 0) {
            core.Setup.PagesRadioClick(1);
            core.Setup.SetEndSpin(c.lastPage);
        }
        ReadSource(c.source);
        ASSERT_TRUE(simbus::Plug(c.dest));
    }
};

using FullCopyTest = CopyCaseTest;

TEST_P(FullCopyTest, DestinationEndsUpHoldingTheSourceImage) {
    const CopyCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(ReadThenPlug(c));
    core.WriteButtonClick();
    ASSERT_TRUE(RunUntil([&] { return core.Mode == CycleMode::Idle; }));
    EXPECT_EQ(op.events, (std::vector<std::string>{"beep:default", "info:Duplicon:Copy Complete!"}));
    EXPECT_EQ(core.ROMDestLabel, std::string("ROM: ") + c.dest);
    ExpectCopyOf(c.source, c.dest);
}

INSTANTIATE_TEST_SUITE_P(Destinations, FullCopyTest,
                         ::testing::Values(CopyCase{"ReadWrite", Source16, "ram", "2100000000BEEF0A", -1},
                                           CopyCase{"Counters", Source16, "ram", "2200000000BEEF1A", -1},
                                           CopyCase{"Eprom64", Source16, "ram", "2300000000BEEF0B", -1},
                                           CopyCase{"Eprom4", Source16, "ram", "2400000000BEEF09", 3},
                                           CopyCase{"Eeprom", SourceEeprom, "eeprom", "2500000000BEEF14",
                                                    -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every driver call of a tap, one line each: what went to the bus and what
// came back, without the times and with session handles as "S" (their
// numbers depend on what ran before).
std::string TapText(const BusTap& tap) {
    std::ostringstream out;
    for (const TapEvent& e : tap.Events) {
        const bool opens = e.Name == "OvExtendedStartSession";
        out << e.Name;
        for (size_t i = 0; i < e.Args.size(); ++i) {
            if (i == 0 && !opens)
                out << " S";
            else
                out << ' ' << e.Args[i];
        }
        out << " -> ";
        if (opens && e.Result > 0)
            out << 'S';
        else
            out << e.Result;
        if (!e.In.empty()) {
            out << " in";
            for (int b : e.In) out << ' ' << b;
            out << " out";
            for (int b : e.Out) out << ' ' << b;
        }
        if (e.Name == "OvProgramByte") out << " work " << e.Work;
        out << '\n';
    }
    return out.str();
}

// With "Verify After Writing" off, a copy puts exactly the traffic on the bus
// that it did before copies were verified: the recordings were made then.
// DUPLICON_RECORD_TAPS=1 records them afresh.
using UnverifiedCopyTest = CopyCaseTest;

TEST_P(UnverifiedCopyTest, BusTrafficIsTheRecordedOne) {
    const CopyCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(ReadThenPlug(c));
    core.VerifyAfterWriting = false;
    BusTap tap(bench.Glob());
    core.WriteButtonClick();
    ASSERT_TRUE(RunUntil([&] { return core.Mode == CycleMode::Idle; }));
    EXPECT_EQ(op.events, (std::vector<std::string>{"beep:default", "info:Duplicon:Copy Complete!"}));

    const auto recorded =
        std::filesystem::path(DUPLICON_TEST_DATA) / (std::string("unverified-") + c.name + ".tap");
    const std::string traffic = TapText(tap);
    if (const char* record = std::getenv("DUPLICON_RECORD_TAPS"); record && std::string(record) == "1") {
        std::filesystem::create_directories(recorded.parent_path());
        std::ofstream(recorded, std::ios::binary) << traffic;
    }
    std::ifstream in(recorded, std::ios::binary);
    ASSERT_TRUE(in) << recorded;
    std::ostringstream expected;
    expected << in.rdbuf();
    EXPECT_TRUE(traffic == expected.str()) << "the traffic differs from " << recorded;
}

INSTANTIATE_TEST_SUITE_P(Destinations, UnverifiedCopyTest,
                         ::testing::Values(CopyCase{"ReadWrite", Source16, "ram", "2100000000BEEF0A", 3},
                                           CopyCase{"Counters", Source16, "ram", "2200000000BEEF1A", 3},
                                           CopyCase{"Eprom", Source16, "ram", "2400000000BEEF09", 3},
                                           CopyCase{"Eeprom", SourceEeprom, "eeprom", "2500000000BEEF14",
                                                    -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CopyBench, EpromPagesAreProtectedAndMarkedUsed) {
    bench.AddDevice(Source16, Pages(16, 2));
    const std::string dest = "2600000000BEEF09";  // 4 pages: status byte 0 holds both bit sets
    bench.AddDevice(dest, "", false);
    core.Setup.PagesRadioClick(1);
    core.Setup.SetEndSpin(3);
    core.Setup.WPRadioClick(1);
    core.Setup.SetWPStartSpin(1);
    core.Setup.SetWPEndSpin(2);
    ReadSource(Source16);
    simbus::Plug(dest);
    core.WriteButtonClick();
    ASSERT_TRUE(RunUntil([&] { return core.Mode == CycleMode::Idle; }));
    // Used bits 4..7 cleared for pages 0..3, write-protect bits only for 1 and 2.
    EXPECT_EQ(simbus::StatusByte(dest, 0), std::optional<uint8_t>(0x09));
}

// Pull the destination after a number of bus bytes, put it back once the
// program notices, and let the copy go on: it must complete and equal the
// source, and an EPROM must never have a byte programmed twice.
class PulledCopyTest : public CopyBench, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(PulledCopyTest, CopyCompletesWhereverTheDeviceWasPulled) {
    const CopyCase c = GetParam();
    bench.AddDevice(c.source, Body(c.sourceBody));
    ReadSource(c.source);
    int n = 0;
    int pulls = 0;
    for (int pullAfter : {1, 9, 40, 77, 150, 333, 700}) {
        SCOPED_TRACE("pulled after " + std::to_string(pullAfter) + " bus bytes");
        // A fresh destination each time, numbered so each is its own device.
        std::string dest = c.dest;
        dest[1] = static_cast<char>('0' + n++);
        bench.AddDevice(dest, "FAULT=pull-after-bytes " + std::to_string(pullAfter) + "\n", false);
        simbus::ResetCounters();
        ASSERT_TRUE(simbus::Plug(dest));
        if (core.WriteButtonCaption == CancelWriteCaption) core.WriteButtonClick();
        core.WriteButtonClick();
        bool pulled = false;
        ASSERT_TRUE(RunUntil([&] {
            if (!pulled && !simbus::OnBus(dest) && core.Mode != CycleMode::FindDestination) {
                pulled = true;
                ++pulls;
                EXPECT_TRUE(RunUntil([&] { return core.NoDeviceVisible; }, 5));
                simbus::Plug(dest);
            }
            return core.Mode == CycleMode::Idle;
        }));
        EXPECT_EQ(op.Matching("info:"), std::vector<std::string>{"info:Duplicon:Copy Complete!"});
        op.Clear();
        ExpectCopyOf(c.source, dest);
        if (std::string(c.dest).substr(14) == "0B") {
            for (int address = 0; address < 16 * 32; ++address)
                EXPECT_LE(simbus::ProgramCount(dest, 0, address), 1) << "data address " << address;
        }
        // Pulled before the cycle accepted it: the device simply waits.
        if (!pulled) simbus::Plug(dest);
    }
    // Every position up to the size of the smallest copy pulls the device.
    EXPECT_GE(pulls, 4);
}

INSTANTIATE_TEST_SUITE_P(Destinations, PulledCopyTest,
                         ::testing::Values(CopyCase{"ReadWrite", Source16, "ram", "3100000000BEEF0A", -1},
                                           CopyCase{"Counters", Source16, "ram", "3200000000BEEF1A", -1},
                                           CopyCase{"Eprom", Source16, "ram", "3300000000BEEF0B", -1},
                                           CopyCase{"Eeprom", SourceEeprom, "eeprom", "3400000000BEEF14",
                                                    -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The master stays on the bus beside the blanks: it is never written.
TEST_F(CopyBench, SourceLeftOnTheBusIsNotTakenForADestination) {
    bench.AddDevice(Source16, Body("ram"));
    core.ReadButtonClick();
    ASSERT_TRUE(RunUntil([&] { return core.Mode == CycleMode::Idle; }));
    op.Clear();
    const std::string before = SimBench::ReadFile(simbus::DeviceFile(Source16));

    core.WriteButtonClick();
    ASSERT_TRUE(RunUntil([&] { return core.StatusLabel.rfind("Source Pucklet on the bus", 0) == 0; }, 50));
    EXPECT_TRUE(op.events.empty());
    EXPECT_EQ(core.Mode, CycleMode::FindDestination);

    const std::string dest = "3500000000BEEF0A";
    bench.AddDevice(dest, "", false);
    ASSERT_TRUE(simbus::Plug(dest));
    ASSERT_TRUE(RunUntil([&] { return core.Mode == CycleMode::Idle; }));
    EXPECT_EQ(op.Matching("info:"), std::vector<std::string>{"info:Duplicon:Copy Complete!"});
    EXPECT_EQ(core.ROMDestLabel, std::string("ROM: ") + dest);
    ExpectCopyOf(Source16, dest);
    EXPECT_EQ(SimBench::ReadFile(simbus::DeviceFile(Source16)), before);
}

// Verification keeps a session open from one step to the next; whatever is
// pressed in between, no session outlives it and no device work starts on a
// port that has not passed.
TEST_F(CopyBench, NoSessionLeftOpenByAClickBetweenVerificationSteps) {
    bench.AddDevice(Source16, Body("ram"));
    const std::vector<std::pair<const char*, std::function<void()>>> clicks = {
        {"read", [&] { core.ReadButtonClick(); }},
        {"port menu", [&] { core.MenuPortClick(); }},
        {"tab and read",
         [&] {
             core.NoteBookChange(SourcePage);
             core.ReadButtonClick();
         }},
        {"exit", [&] { core.MenuExitClick(); }},
    };
    for (const auto& [name, click] : clicks) {
        SCOPED_TRACE(name);
        if (core.ReadButtonCaption == CancelReadCaption) core.ReadButtonClick();
        core.MenuPortClick();
        ASSERT_TRUE(RunUntil([&] { return bench.Glob().PortState == 4; }, 20));
        ASSERT_EQ(simbus::OpenSessionCount(), 1);
        core.StatusBarText.clear();
        click();
        ASSERT_TRUE(RunUntil([&] { return core.Mode != CycleMode::VerifyPort || core.Terminated(); }, 50));
        EXPECT_EQ(simbus::OpenSessionCount(), 0);
        if (core.Terminated()) break;
        EXPECT_FALSE(core.StatusBarText.empty()) << "the port was verified before anything else";
        if (core.ReadButtonCaption == CancelReadCaption) {
            EXPECT_EQ(core.Mode, CycleMode::FindSource);
            ASSERT_TRUE(RunUntil([&] { return core.Mode == CycleMode::Idle; }));
            EXPECT_EQ(core.ROMLabel, std::string("ROM: ") + Source16);
        }
    }
    EXPECT_TRUE(core.Terminated());
}

// ---- copies read back before they are called complete ----

struct SilentFaultCase {
    const char* name;
    const char* source;
    const char* sourceBody;
    int seed;  // of the source's pattern
    const char* dest;
    int page, byte;
};

[[maybe_unused]] void PrintTo(const SilentFaultCase& c, std::ostream* os) {
    *os << c.name;
}

class SilentFaultTest : public CopyBench, public ::testing::WithParamInterface<SilentFaultCase> {};

// A bit that the memory does not keep passes every check made while writing;
// only the read-back shows it, and then the copy is not complete.
TEST_P(SilentFaultTest, StuckBitIsFoundAndTheCopyFails) {
    const SilentFaultCase c = GetParam();
    const int expected = Pattern(c.page, c.seed)[static_cast<size_t>(c.byte)];
    // Stick bit 3 at the level the image does not have there.
    const int level = ((expected >> 3) & 1) ^ 1;
    const int stored = level ? (expected | 0x08) : (expected & ~0x08);
    bench.AddDevice(c.source, Body(c.sourceBody));
    bench.AddDevice(c.dest,
                    "FAULT=stuck-bit value=" + std::to_string(level) + " page=" + std::to_string(c.page) +
                        " byte=" + std::to_string(c.byte) + " bit=3\n",
                    false);
    ReadSource(c.source);
    ASSERT_TRUE(simbus::Plug(c.dest));
    core.WriteButtonClick();
    ASSERT_TRUE(RunUntil([&] { return !op.events.empty(); }));
    char text[200];
    std::snprintf(
        text, sizeof text,
        "warning:Duplicon:ERROR, destination device does not hold the copy: page %d byte %d reads %.2X, "
        "expected %.2X!",
        c.page, c.byte, stored, expected);
    EXPECT_EQ(op.events, (std::vector<std::string>{"beep:exclamation", text}));
    EXPECT_EQ(core.Mode, CycleMode::FindDestination);
    // Still on the bus, the device is not taken again.
    RunUntil([] { return false; }, 30);
    EXPECT_EQ(op.events.size(), 2u);
    EXPECT_EQ(simbus::PageData(c.dest, static_cast<int16_t>(c.page)).value()[static_cast<size_t>(c.byte)],
              stored);
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, SilentFaultTest,
    ::testing::Values(SilentFaultCase{"ReadWrite", Source16, "ram", 1, "4100000000BEEF0A", 5, 17},
                      SilentFaultCase{"Counters", Source16, "ram", 1, "4200000000BEEF1A", 15, 31},
                      SilentFaultCase{"Eprom", Source16, "ram", 1, "4300000000BEEF0B", 0, 0},
                      SilentFaultCase{"Eeprom", SourceEeprom, "eeprom", 3, "4400000000BEEF14", 0, 9}),
    [](const auto& info) { return std::string(info.param.name); });

// The single-page EEPROM's copy that does not take (its status answers
// 0xFF): never a "Copy Complete!", and the page keeps what it held.
TEST_F(CopyBench, EepromCopyThatDoesNotTakeIsNeverComplete) {
    const std::string dest = "4500000000BEEF14";
    bench.AddDevice(SourceEeprom, Body("eeprom"));
    bench.AddDevice(dest, "FAULT=copy-status\n", false);
    ReadSource(SourceEeprom);
    ASSERT_TRUE(simbus::Plug(dest));
    core.WriteButtonClick();
    RunUntil([] { return false; }, 2000);
    EXPECT_TRUE(op.Matching("info:").empty());
    EXPECT_NE(simbus::PageData(dest, 0), simbus::PageData(SourceEeprom, 0));
}

// Pulled while it is read back and put back: the read-back goes on and the
// copy ends verified.
TEST_F(CopyBench, PulledDuringTheReadBackAndPutBackEndsVerified) {
    const std::string dest = "4600000000BEEF0A";
    bench.AddDevice(Source16, Body("ram"));
    bench.AddDevice(dest, "", false);
    ReadSource(Source16);
    ASSERT_TRUE(simbus::Plug(dest));
    core.WriteButtonClick();
    ASSERT_TRUE(RunUntil([&] { return core.Mode == CycleMode::ReadBack && core.VerifyIndex == 4; }));
    ASSERT_TRUE(simbus::Pull(dest));
    ASSERT_TRUE(RunUntil([&] { return core.NoDeviceVisible; }, 5));
    RunUntil([] { return false; }, 5);
    EXPECT_EQ(core.Mode, CycleMode::ReadBack);
    ASSERT_TRUE(simbus::Plug(dest));
    ASSERT_TRUE(RunUntil([&] { return core.Mode == CycleMode::Idle; }));
    EXPECT_EQ(op.events, (std::vector<std::string>{"beep:default", "info:Duplicon:Copy Complete!"}));
    EXPECT_FALSE(core.LastDifference.has_value());
    ExpectCopyOf(Source16, dest);
}

}  // namespace

// ---- sessions ----

struct SessionPath {
    const char* name;
    std::function<void(CopyBench&)> walk;
};
void PrintTo(const SessionPath& p, std::ostream* os) {
    *os << p.name;
}

class SessionCountTest : public CopyBench, public ::testing::WithParamInterface<SessionPath> {
public:
    bool Run(const std::function<bool()>& done) { return RunUntil(done); }
    PkGenCore& Core() { return core; }
    SimBench& Bench() { return bench; }
};

// Every session opened is ended exactly once, whatever the operator did
// before the program ended: an end on a handle already ended may close a
// session another program opened since.
TEST_P(SessionCountTest, EverySessionStartedIsEndedOnce) {
    BusTap tap(bench.Glob());
    GetParam().walk(*this);
    core.MenuExitClick();
    ASSERT_TRUE(core.Terminated());
    std::vector<int> started, ended;
    for (const auto& e : tap.Of("OvExtendedStartSession"))
        if (e.Result > 0) started.push_back(e.Result);
    for (const auto& e : tap.Of("OvEndSession")) ended.push_back(e.Args[0]);
    EXPECT_FALSE(started.empty());
    std::sort(started.begin(), started.end());
    std::sort(ended.begin(), ended.end());
    EXPECT_EQ(ended, started);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SessionCountTest,
    ::testing::Values(SessionPath{"PortVerified",
                                  [](CopyBench& b) {
                                      auto& t = static_cast<SessionCountTest&>(b);
                                      t.Core().MenuPortClick();
                                      ASSERT_TRUE(
                                          t.Run([&] { return t.Core().Mode != CycleMode::VerifyPort; }));
                                  }},
                      SessionPath{"SourceRead",
                                  [](CopyBench& b) {
                                      auto& t = static_cast<SessionCountTest&>(b);
                                      t.Bench().AddDevice(Source16, Pages(16, 1));
                                      t.Core().ReadButtonClick();
                                      ASSERT_TRUE(t.Run([&] { return t.Core().Mode == CycleMode::Idle; }));
                                  }},
                      SessionPath{"ExitMidVerification",
                                  [](CopyBench& b) {
                                      auto& t = static_cast<SessionCountTest&>(b);
                                      t.Core().MenuPortClick();
                                      ASSERT_TRUE(t.Run([&] { return t.Bench().Glob().PortState == 4; }));
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- an unattended run succeeds by its verified copy alone ----

struct UnattendedCase {
    const char* name;
    int16_t portNum;       // 7 has no adapter
    std::string destBody;  // device file of the blank plugged; empty: none
    bool exitWhileWaiting;
    int status;
    const char* lastWarning;  // empty: none
};

void PrintTo(const UnattendedCase& c, std::ostream* os) {
    *os << c.name;
}

class UnattendedBench : public ::testing::Test {
protected:
    TempSettings settings_{"unattended"};
    SimBench bench;
    ScriptedOperator op;
    PkGenCore core{bench.Glob(), op};
};

class UnattendedStatusTest : public UnattendedBench, public ::testing::WithParamInterface<UnattendedCase> {};

TEST_P(UnattendedStatusTest, StatusZeroOnlyForAVerifiedCopy) {
    const UnattendedCase& c = GetParam();
    const auto image = bench.Folder() / "image.pkf";
    SimBench::WriteFile(image, Pages(4, 3));
    core.FormCreate({PathText(image), "AUTO"}, 1920, 1080);
    GenGlob& g = bench.Glob();
    g.PortType = 1;
    g.PortNum = c.portNum;
    g.PortState = 3;
    ASSERT_TRUE(core.Port.FormCreate());
    const std::string dest = "3600000000BEEF0A";
    if (!c.destBody.empty()) bench.AddDevice(dest, c.destBody);
    for (int i = 0; i < 5000 && !core.Terminated(); ++i) {
        if (c.exitWhileWaiting && core.Mode == CycleMode::FindDestination) core.MenuExitClick();
        core.IdleTimerTimer();
        // Whoever fails is not taken up again.
        ASSERT_LE(op.Matching("warning:").size(), 1u);
    }
    ASSERT_TRUE(core.Terminated());
    EXPECT_EQ(core.ExitStatus(), c.status);
    EXPECT_EQ(op.quitStatus, c.status);
    const auto warnings = op.Matching("warning:");
    const std::string last =
        warnings.empty() ? std::string() : warnings.back().substr(warnings.back().find(':', 8) + 1);
    EXPECT_EQ(last.substr(0, std::string(c.lastWarning).size()), c.lastWarning);
    EXPECT_EQ(last.empty(), std::string(c.lastWarning).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, UnattendedStatusTest,
    ::testing::Values(UnattendedCase{"Copied", 0, "# blank", false, 0, ""},
                      UnattendedCase{"PortWithoutAdapterCancelled", 7, "# blank", false, 1, ""},
                      UnattendedCase{"ExitWhileWaiting", 0, "", true, 1, ""},
                      // Found, and answering every copy with a bad status: counted, not
                      // retried for as long as it stays.
                      // Found, and answering every copy with a bad status: counted, not
                      // retried for as long as it stays; the cycle is left idle.
                      UnattendedCase{"DestinationKeepsFailing", 0, "FAULT=copy-status always", false, 1,
                                     "Could not write the device!"}),
    [](const auto& info) { return std::string(info.param.name); });

// Unattended, a destination that fails its blank check, its programming or
// its read-back is passed over while it stays on the bus, and the run waits
// for the next one: only a failure that leaves the cycle idle ends it.
struct WaitingCase {
    const char* name;
    const char* failing;  // the first destination, with its fault
    std::string body;
    // The system's own warnings stay boxes; the program's own messages go to
    // standard error, as nobody is there to close a box.
    const char* channel;
    const char* message;
};

void PrintTo(const WaitingCase& c, std::ostream* os) {
    *os << c.name;
}

class UnattendedWaitTest : public UnattendedBench, public ::testing::WithParamInterface<WaitingCase> {};

TEST_P(UnattendedWaitTest, FailedDestinationIsPassedOverAndTheNextOneCopied) {
    const WaitingCase& c = GetParam();
    const auto image = bench.Folder() / "image.pkf";
    SimBench::WriteFile(image, Pages(4, 3));
    core.FormCreate({PathText(image), "AUTO"}, 1920, 1080);
    GenGlob& g = bench.Glob();
    g.PortType = 1;
    g.PortNum = 0;
    g.PortState = 3;
    ASSERT_TRUE(core.Port.FormCreate());
    bench.AddDevice(c.failing, c.body);
    const auto run = [&](int ticks, const std::function<bool()>& done) {
        for (int i = 0; i < ticks && !core.Terminated() && !done(); ++i) core.IdleTimerTimer();
    };
    const auto said = [&] { return op.Matching("warning:").size() + op.Matching("stderr:").size(); };
    run(20000, [&] { return said() > 0; });
    ASSERT_EQ(op.Matching(c.channel).size(), 1u);
    EXPECT_NE(op.Matching(c.channel)[0].find(c.message), std::string::npos) << op.Matching(c.channel)[0];
    // Still on the bus, the failed device is searched past, without a word.
    run(500, [] { return false; });
    ASSERT_FALSE(core.Terminated());
    EXPECT_EQ(core.Mode, CycleMode::FindDestination);
    EXPECT_EQ(said(), 1u);
    const std::string blank = "3600000000BEEF09";
    bench.AddDevice(blank, "");
    run(20000, [] { return false; });
    ASSERT_TRUE(core.Terminated());
    EXPECT_EQ(core.ExitStatus(), 0);
    EXPECT_EQ(said(), 1u);
    EXPECT_EQ(simbus::PageData(blank, 2), Pattern(2, 3));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, UnattendedWaitTest,
    ::testing::Values(WaitingCase{"BlankCheckFails", "3500000000BEEF09", "FAULT=extended-read always -7",
                                  "warning:", "Could not read the device!"},
                      WaitingCase{"ProgrammingFails", "3500000000BEEF09", "FAULT=program-fail always -7",
                                  "warning:", "Could not program the ERPOM device"},
                      WaitingCase{"ReadBackDiffers", "3500000000BEEF0A",
                                  "FAULT=stuck-bit value=1 page=2 byte=5 bit=0", "stderr:",
                                  "ERROR, destination device does not hold the copy: page 2 byte 5"}),
    [](const auto& info) { return std::string(info.param.name); });
