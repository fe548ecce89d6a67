// The operation cycle, headless, with the device operations replaced by a
// scripted double: every mode, result code, the failure rule, buttons, tabs,
// menus and the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "app/PkGenCore.h"
#include "support/ScriptedOperator.h"
#include "support/TempSettings.h"

namespace {

// Answers each operation from a queue; an empty queue answers "nothing
// happened" (0 / not found) so a test only scripts what it looks at.
class FakeOps : public CycleOps {
public:
    explicit FakeOps(PkGenCore& core) : core_(core) {}

    std::deque<bool> port;
    std::deque<std::pair<FindOutcome, int>> finds;  // outcome, family code
    std::deque<int16_t> reads, writes, registerWrites, locks, empties, programs;
    std::vector<std::string> calls;
    bool loadResult = true;
    int recalCount = 0;

    // Read-backs answer 1 unless scripted; `corrupt` changes what a read
    // that answers 1 gives.
    std::deque<int16_t> readBacks;
    std::function<void(PageInfo&)> corrupt;

    bool PortStep() override { return Take(port, false); }
    std::string PortText() override { return " KS20U-SIM <COM1>"; }
    FindOutcome FindPart(const std::string& required) override {
        calls.push_back("find:" + required);
        if (finds.empty()) return FindOutcome::NotFound;
        auto [outcome, family] = finds.front();
        finds.pop_front();
        if (outcome == FindOutcome::Found) core_.Rom = {static_cast<int16_t>(family), 1, 2, 3, 4, 5, 6, 0x7A};
        return outcome;
    }
    int16_t ReadMemory() override {
        const int16_t r = Take(reads, int16_t{0});
        if (r == 4) AddPage(static_cast<int16_t>(core_.Pages.Count()));
        return r;
    }
    void ReCalPackets() override { ++recalCount; }
    int16_t WritePage(int16_t page, const unsigned char*, int16_t) override {
        calls.push_back("write:" + std::to_string(page));
        return Take(writes, int16_t{1});
    }
    int16_t WriteApplicationReg(const unsigned char*) override {
        calls.push_back("register");
        return Take(registerWrites, int16_t{1});
    }
    int16_t LockApplicationReg() override {
        calls.push_back("lock");
        return Take(locks, int16_t{1});
    }
    int16_t Empty(int16_t page) override {
        calls.push_back("empty:" + std::to_string(page));
        return Take(empties, int16_t{1});
    }
    int16_t ProgramPage(int16_t row) override {
        calls.push_back("program:" + std::to_string(row));
        return Take(programs, int16_t{1});
    }
    int16_t ReadBack(PageInfo& info) override {
        calls.push_back("readback:" + std::to_string(info.PageNum));
        const int16_t r = Take(readBacks, int16_t{1});
        if (r == 1 && corrupt) corrupt(info);
        return r;
    }
    bool LoadPuckletFileMap(const std::string& path) override {
        calls.push_back("load:" + path);
        if (loadResult) AddPage(0);
        return loadResult;
    }

    void AddPage(int16_t pageNum, int16_t kind = KindPage) {
        auto info = std::make_unique<PageInfo>();
        info->PageNum = pageNum;
        info->Kind = kind;
        info->Length = kind == KindAppRegister ? 8 : 32;
        info->Caption = "Page " + Format2d(pageNum);
        core_.Pages.Add(std::move(info));
    }

private:
    template <class T>
    static T Take(std::deque<T>& q, T fallback) {
        if (q.empty()) return fallback;
        T v = q.front();
        q.pop_front();
        return v;
    }
    PkGenCore& core_;
};

class CycleTest : public ::testing::Test {
protected:
    void SetUp() override { core.SetOps(&ops); }

    void Start(const std::vector<std::string>& args = {}) {
        core.FormCreate(args, 1920, 1080);
        ops.port.push_back(true);
        core.IdleTimerTimer();  // port verified
        op.Clear();
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) core.IdleTimerTimer();
    }
    // An image of pages 0..last, as a finished read or a loaded file leaves it.
    void Image(int16_t last, bool withRegister = false) {
        core.Pages.Clear();
        if (withRegister) ops.AddPage(0, KindAppRegister);
        for (int16_t p = 0; p <= last; ++p) ops.AddPage(p);
    }
    // Destination found and accepted: family code picks the catalog row.
    void Destination(int family) {
        core.WriteButtonClick();
        ops.finds.push_back({FindOutcome::Found, family});
        core.IdleTimerTimer();
    }
    std::filesystem::path WriteTemp(const std::string& name, const std::string& text) {
        auto p = dir_ / name;
        std::ofstream(p) << text;
        return p;
    }

    TempSettings settings{"cycle"};
    const std::filesystem::path& dir_ = settings.Folder();
    GenGlob glob;
    ScriptedOperator op;
    PkGenCore core{glob, op};
    FakeOps ops{core};
};

TEST_F(CycleTest, StartsVerifyingThePortOnTheSetupTab) {
    core.FormCreate({}, 1920, 1080);
    EXPECT_EQ(core.Mode, 5);
    EXPECT_EQ(core.ActivePage, SetupPage);
    EXPECT_TRUE(core.IdleTimerEnabled);
    EXPECT_EQ(core.ReadButtonCaption, "&Read Source Pucklet");
    EXPECT_EQ(core.Reader.ReadKind, 4);
    EXPECT_EQ(glob.ProgramName, "Duplicon");
    EXPECT_EQ(glob.MsgTitle, "Duplicon");
    EXPECT_EQ(core.Catalog.TypeCount, 27);

    core.IdleTimerTimer();  // the port step has not finished yet
    EXPECT_EQ(core.Mode, 5);
    ops.port.push_back(true);
    core.IdleTimerTimer();
    EXPECT_EQ(core.Mode, 0);
    EXPECT_EQ(core.StatusBarText, " KS20U-SIM <COM1>");
}

struct SourceCase {
    int family;
    bool refused;
    int16_t pages;
    int16_t memType;
};

// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const SourceCase& c, std::ostream* os) {
    *os << "family " << c.family;
}

class SourceTypeTest : public CycleTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(SourceTypeTest, SourceIsCheckedAgainstTheCatalog) {
    const SourceCase c = GetParam();
    Start();
    core.ReadButtonClick();
    EXPECT_EQ(core.Mode, 1);
    int16_t modeDuringMessage = -1;
    op.onModal = [&](const std::string&) { modeDuringMessage = core.Mode; };
    ops.finds.push_back({FindOutcome::Found, c.family});
    core.IdleTimerTimer();
    if (c.refused) {
        EXPECT_EQ(op.events,
                  (std::vector<std::string>{
                      "beep:default",
                      "plain:ERROR, Pucklet type does not have memory or is unknown, choose another!"}));
        EXPECT_EQ(modeDuringMessage, 0);
        EXPECT_EQ(core.Mode, 1);
        // Still on the bus, the device is passed over without a word.
        ops.finds.push_back({FindOutcome::Found, c.family});
        core.IdleTimerTimer();
        EXPECT_EQ(op.Matching("plain:").size(), 1u);
    } else {
        EXPECT_TRUE(op.events.empty());
        EXPECT_EQ(core.Mode, 2);
        EXPECT_EQ(core.PageCount, c.pages);
        EXPECT_EQ(core.MemType, c.memType);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, SourceTypeTest,
                         ::testing::Values(SourceCase{0x22, true, 0, 0},  // no catalog row
                                           SourceCase{0x00, true, 0, 0},  // "--"
                                           SourceCase{0x02, true, 0, 0},  // secure memory
                                           SourceCase{0x01, true, 0, 0},  // no memory
                                           SourceCase{0x81, true, 0, 0},  // slot of 0x01
                                           SourceCase{0x0C, false, 256, 1}, SourceCase{0x14, false, 1, 3},
                                           SourceCase{0x1A, false, 16, 4}, SourceCase{0x23, false, 16, 6},
                                           SourceCase{0x91, false, 2, 2}));  // slot of 0x11

TEST_F(CycleTest, FinishedReadShowsRowZeroWithTypeAndRom) {
    Start();
    core.ReadButtonClick();
    ops.finds.push_back({FindOutcome::Found, 0x0C});
    core.IdleTimerTimer();
    ops.reads = {2, 2, 4};
    Ticks(3);
    EXPECT_EQ(core.Mode, 0);
    EXPECT_EQ(ops.recalCount, 1);
    EXPECT_EQ(core.Pages.ItemIndex(), 0);
    EXPECT_EQ(core.Grid.ShownPage, 0);
    EXPECT_EQ(core.ReadButtonCaption, "Read Source &Pucklet");
    EXPECT_EQ(core.TypeLabel, "Pucklet Type: PK0C");
    EXPECT_EQ(core.ROMLabel, "ROM: 7A0605040302010C");
    EXPECT_EQ(op.events, std::vector<std::string>{"beep:default"});
}

TEST_F(CycleTest, TypeLabelKeepsTheCatalogNameAsStored) {
    Start();
    core.ReadButtonClick();
    ops.finds.push_back({FindOutcome::Found, 0x14});
    core.IdleTimerTimer();
    ops.reads = {4};
    core.IdleTimerTimer();
    EXPECT_EQ(core.TypeLabel, "Pucklet Type: PK14 ");
}

TEST_F(CycleTest, NoDeviceLabelFollowsTheLastResult) {
    Start();
    core.ReadButtonClick();
    ops.finds.push_back({FindOutcome::Found, 0x0C});
    core.IdleTimerTimer();
    ops.reads = {-1, -1, -200, -1, 2};
    const std::vector<bool> shown = {true, true, false, true, false};
    for (bool expected : shown) {
        core.IdleTimerTimer();
        EXPECT_EQ(core.NoDeviceVisible, expected);
        EXPECT_EQ(core.Mode, 2);
    }
    EXPECT_EQ(core.ErrorCount, 0);
    EXPECT_EQ(core.LastError, 0);
    EXPECT_TRUE(op.events.empty());
}

// The failure rule: the same counted code twelve times in a row brings the
// message; a different counted code restarts the count, anything else leaves
// it alone.
struct FailureCase {
    const char* name;
    std::vector<int16_t> results;
    int messages;
};

// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class FailureRuleTest : public CycleTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureRuleTest, CountsIdenticalFailures) {
    Start();
    core.ReadButtonClick();
    ops.finds.push_back({FindOutcome::Found, 0x0C});
    core.IdleTimerTimer();
    for (int16_t r : GetParam().results) {
        if (core.Mode != 2) break;
        ops.reads.push_back(r);
        core.IdleTimerTimer();
    }
    EXPECT_EQ(static_cast<int>(op.Matching("warning:").size()), GetParam().messages);
}

std::vector<int16_t> Repeat(int16_t r, int n) {
    return std::vector<int16_t>(static_cast<size_t>(n), r);
}
std::vector<int16_t> Join(std::initializer_list<std::vector<int16_t>> parts) {
    std::vector<int16_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, FailureRuleTest,
    ::testing::Values(FailureCase{"ElevenSilent", Repeat(-5, 11), 0},
                      FailureCase{"TwelfthShown", Repeat(-5, 12), 1},
                      FailureCase{"OtherCodeRestarts", Join({Repeat(-5, 6), {-6}, Repeat(-5, 11)}), 0},
                      FailureCase{"SuccessEndsTheRun", Join({Repeat(-5, 6), {2}, Repeat(-5, 11)}), 0},
                      FailureCase{"TwelveAfterASuccess", Join({Repeat(-5, 6), {2}, Repeat(-5, 12)}), 1},
                      FailureCase{"NoDeviceDoesNotCount", Join({Repeat(-5, 6), {-1, -200, 0}, Repeat(-5, 6)}),
                                  1},
                      FailureCase{"ZeroNeverCounts", Repeat(0, 30), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CycleTest, ReadingGivenUpKeepsCancelReadAndTheCode) {
    Start();
    core.ReadButtonClick();
    ops.finds.push_back({FindOutcome::Found, 0x0C});
    core.IdleTimerTimer();
    ops.reads.assign(12, -7);
    Ticks(12);
    EXPECT_EQ(op.events,
              (std::vector<std::string>{"beep:exclamation", "warning:Duplicon:Could not read the device!"}));
    EXPECT_EQ(core.Mode, 4);
    EXPECT_EQ(core.ReadButtonCaption, "Cancel Read");
    EXPECT_EQ(core.LastError, -7);
    EXPECT_EQ(core.ErrorCount, 0);
    Ticks(5);  // mode 4 does nothing
    EXPECT_EQ(op.events.size(), 2u);
}

// Writing modes: each mode's failure message and where the cycle goes after it.
struct WriteFailureCase {
    int family;
    const char* message;
    int16_t modeAfter;
};

// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const WriteFailureCase& c, std::ostream* os) {
    *os << c.message;
}

class WriteFailureTest : public CycleTest, public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(WriteFailureTest, TwelfthIdenticalFailureStopsWithTheModesMessage) {
    const auto c = GetParam();
    Start();
    Image(3);
    Destination(c.family);
    const bool eprom = core.Mode == 9;
    const bool programming = std::string(c.message).find("ERPOM") != std::string::npos;
    if (programming) {
        Ticks(4);  // all four pages blank
        ASSERT_EQ(core.Mode, 8);
        ops.programs.assign(12, -9);
    } else if (eprom) {
        ops.empties.assign(12, -9);
    } else {
        ops.writes.assign(12, -9);
    }
    int16_t modeDuringMessage = -1;
    op.onModal = [&](const std::string&) { modeDuringMessage = core.Mode; };
    Ticks(12);
    EXPECT_EQ(op.Matching("warning:"),
              std::vector<std::string>{std::string("warning:Duplicon:") + c.message});
    EXPECT_EQ(modeDuringMessage, 0);
    EXPECT_EQ(core.Mode, c.modeAfter);
    EXPECT_EQ(core.WriteButtonCaption, "Cancel Write");
}

INSTANTIATE_TEST_SUITE_P(
    Modes, WriteFailureTest,
    ::testing::Values(WriteFailureCase{0x0C, "Could not write the device!", 0},
                      WriteFailureCase{0x0B, "Could not read the device!", 6},
                      WriteFailureCase{
                          0x0B, "Could not program the ERPOM device, do you have the correct hardware?", 6}));

TEST_F(CycleTest, AfterAWriteFailureTheFirstClickOnlyResetsTheCaption) {
    Start();
    Image(1);
    Destination(0x0C);
    ops.writes.assign(12, -2);
    Ticks(12);
    ASSERT_EQ(core.Mode, 0);
    core.WriteButtonClick();
    EXPECT_EQ(core.WriteButtonCaption, "Write Destination &Pucklet");
    EXPECT_EQ(core.Mode, 0);
    core.WriteButtonClick();
    EXPECT_EQ(core.Mode, 6);
    ops.finds.push_back({FindOutcome::Found, 0x0C});
    ops.calls.clear();
    Ticks(3);
    EXPECT_EQ(ops.calls, (std::vector<std::string>{"find:", "write:0", "write:1"}));
}

struct DestinationCase {
    const char* name;
    int family;
    int16_t lastPage;
    const char* message;  // nullptr: accepted
    int16_t mode;
};

// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const DestinationCase& c, std::ostream* os) {
    *os << c.name;
}

class DestinationTest : public CycleTest, public ::testing::WithParamInterface<DestinationCase> {};

TEST_P(DestinationTest, DestinationIsCheckedForTypeAndSize) {
    const auto c = GetParam();
    Start();
    Image(c.lastPage);
    Destination(c.family);
    EXPECT_EQ(core.Mode, c.mode);
    if (c.message) {
        EXPECT_EQ(op.events, (std::vector<std::string>{"beep:default", std::string("plain:") + c.message}));
    } else {
        EXPECT_TRUE(op.events.empty());
        EXPECT_EQ(core.WriteIndex, 0);
        char rom[32];
        std::snprintf(rom, sizeof rom, "ROM: 7A060504030201%.2X", c.family);
        EXPECT_EQ(core.ROMDestLabel, rom);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, DestinationTest,
    ::testing::Values(
        DestinationCase{"ReadOnly", 0x23, 0, "ERROR, Pucklet destination device not supported!", 6},
        DestinationCase{"Secure", 0x02, 0, "ERROR, Pucklet destination device not supported!", 6},
        DestinationCase{"Unknown", 0x22, 0, "ERROR, Pucklet destination device not supported!", 6},
        DestinationCase{"LastPageEqualsCount", 0x08, 4,
                        "ERROR, destination device does not have the necessary pages!", 6},
        DestinationCase{"OneMorePageFits", 0x08, 3, nullptr, 7},
        DestinationCase{"Eprom", 0x09, 3, nullptr, 9}, DestinationCase{"Counters", 0x18, 3, nullptr, 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CycleTest, RefusedDestinationStillSetsItsPageCountAndType) {
    Start();
    Image(20);
    Destination(0x1A);  // 16 pages, memory type 4
    EXPECT_EQ(core.PageCount, 16);
    EXPECT_EQ(core.MemType, 4);
    EXPECT_EQ(core.Mode, 6);
}

TEST_F(CycleTest, ImageWithRegisterIsRefusedByDevicesWithoutOne) {
    Start();
    Image(0, /*withRegister=*/true);
    core.WriteButtonClick();
    for (int family : {0x0C, 0x0B, 0x1A}) {
        op.Clear();
        ops.finds.push_back({FindOutcome::Found, family});
        ops.calls.clear();
        core.IdleTimerTimer();
        EXPECT_EQ(op.Matching("plain:"),
                  std::vector<std::string>{"plain:ERROR, Pucklet destination device not supported!"})
            << family;
        EXPECT_EQ(core.Mode, 6);
        Ticks(2);
        for (const auto& call : ops.calls) EXPECT_EQ(call.rfind("find", 0), 0u) << call;
    }
}

TEST_F(CycleTest, WrongLengthRequiredNumberStopsTheCycle) {
    Start();
    Image(0);
    core.Setup.RequiredSN = "0123";
    core.WriteButtonClick();
    ops.finds.push_back({FindOutcome::WrongLength, 0});
    core.IdleTimerTimer();
    EXPECT_EQ(ops.calls, std::vector<std::string>{"find:0123"});
    EXPECT_EQ(core.Mode, 0);
    EXPECT_EQ(core.WriteButtonCaption, "Cancel Write");
}

TEST_F(CycleTest, ScratchpadCopyWritesEveryRowThenCompletes) {
    Start();
    Image(0, /*withRegister=*/true);
    Destination(0x14);
    ASSERT_EQ(core.Mode, 7);
    core.IdleTimerTimer();
    EXPECT_EQ(core.StatusLabel, "Writing Application Register ");
    ops.writes = {-1};
    core.IdleTimerTimer();
    EXPECT_EQ(core.StatusLabel, "Writing page 0");
    EXPECT_TRUE(core.NoDeviceVisible);
    EXPECT_EQ(core.WriteIndex, 1);
    core.IdleTimerTimer();
    EXPECT_FALSE(core.NoDeviceVisible);
    EXPECT_EQ(core.Mode, 10) << "every row written: read back before anything is said";
    EXPECT_TRUE(op.events.empty());
    core.IdleTimerTimer();
    EXPECT_EQ(core.StatusLabel, "Verifying Application Register");
    core.IdleTimerTimer();
    EXPECT_EQ(ops.calls, (std::vector<std::string>{"find:", "register", "lock", "write:0", "write:0",
                                                   "readback:0", "readback:0"}));
    EXPECT_EQ(core.Mode, 0);
    EXPECT_EQ(core.StatusLabel, "");
    EXPECT_EQ(core.WriteButtonCaption, "Write Destination &Pucklet");
    EXPECT_EQ(op.events, (std::vector<std::string>{"beep:default", "info:Duplicon:Copy Complete!"}));
    for (int16_t i = 0; i < core.Pages.Count(); ++i) EXPECT_EQ(core.Pages.Row(i).Written, 32);
}

TEST_F(CycleTest, RegisterIsLockedOnlyAfterItWasWritten) {
    Start();
    Image(0, true);
    Destination(0x14);
    ops.registerWrites = {-2};
    core.IdleTimerTimer();
    EXPECT_EQ(ops.calls, (std::vector<std::string>{"find:", "register"}));
    EXPECT_EQ(core.LastError, -2);
    EXPECT_EQ(core.WriteIndex, 0);
}

TEST_F(CycleTest, EpromIsCheckedBlankBeforeAnythingIsProgrammed) {
    Start();
    Image(3);
    for (int16_t i = 0; i < 4; ++i) core.Pages.Row(i).Written = 17;
    Destination(0x09);
    ASSERT_EQ(core.Mode, 9);
    Ticks(4);
    EXPECT_EQ(core.Mode, 8);
    EXPECT_EQ(core.WriteIndex, 0);
    for (int16_t i = 0; i < 4; ++i) EXPECT_EQ(core.Pages.Row(i).Written, 0);
    Ticks(8);
    EXPECT_EQ(ops.calls, (std::vector<std::string>{"find:", "empty:0", "empty:1", "empty:2", "empty:3",
                                                   "program:0", "program:1", "program:2", "program:3",
                                                   "readback:0", "readback:1", "readback:2", "readback:3"}));
    EXPECT_EQ(op.Matching("info:"), std::vector<std::string>{"info:Duplicon:Copy Complete!"});
}

TEST_F(CycleTest, BlankCheckRefusalsWaitForAnotherDestination) {
    Start();
    for (auto [code, text] : {std::pair<int16_t, const char*>{-3, "not empty!"}, {-4, "redirected!"}}) {
        op.Clear();
        ops.calls.clear();
        core.Pages.Clear();
        Image(3);
        core.WriteButtonCaption = WriteCaption;
        Destination(0x09);
        ops.empties = {1, code};
        int16_t modeDuringMessage = -1;
        op.onModal = [&](const std::string&) { modeDuringMessage = core.Mode; };
        Ticks(2);
        EXPECT_EQ(op.events,
                  (std::vector<std::string>{"beep:exclamation",
                                            std::string("warning:Duplicon:ERROR, destination device's "
                                                        "required pages are ") +
                                                text}));
        EXPECT_EQ(modeDuringMessage, 0);
        EXPECT_EQ(core.Mode, 6);
        EXPECT_EQ(std::count_if(ops.calls.begin(), ops.calls.end(),
                                [](const std::string& c) { return c.rfind("program", 0) == 0; }),
                  0);
    }
}

TEST_F(CycleTest, ReadButtonTogglesAndAlwaysResetsTheReader) {
    Start();
    core.ReadButtonClick();
    EXPECT_EQ(core.ReadButtonCaption, "Cancel Read");
    // A record half read when the operator cancels before the first row.
    core.Reader.ReadStep = 1;
    core.Reader.ReadKind = 1;
    core.Reader.CurInfo = std::make_unique<PageInfo>();
    core.ReadButtonClick();
    EXPECT_EQ(core.ReadButtonCaption, "Read Source &Pucklet");
    EXPECT_EQ(core.Mode, 0);
    EXPECT_EQ(core.Reader.ReadStep, 0);
    EXPECT_EQ(core.Reader.ReadKind, 4);
    EXPECT_EQ(core.Reader.CurInfo, nullptr);
    EXPECT_EQ(core.TypeLabel, "");
    EXPECT_EQ(core.ROMLabel, "");
}

TEST_F(CycleTest, WriteWithoutDataOnlyComplains) {
    Start();
    core.WriteButtonClick();
    EXPECT_EQ(op.events, (std::vector<std::string>{"beep:exclamation",
                                                   "plain:ERROR, no data to write, go back to SOURCE tab!"}));
    EXPECT_EQ(core.Mode, 0);
    EXPECT_EQ(core.WriteButtonCaption, "Write Destination &Pucklet");
}

TEST_F(CycleTest, LeavingATabCancelsItsOperation) {
    Start();
    core.NoteBookChange(SourcePage);
    core.ReadButtonClick();
    ops.AddPage(0);
    core.NoteBookChange(DestinationPage);
    EXPECT_EQ(core.Mode, 0);
    EXPECT_TRUE(core.Pages.Empty());
    EXPECT_EQ(core.ReadButtonCaption, "Read Source &Pucklet");

    Image(2);
    core.WriteButtonClick();
    EXPECT_EQ(core.Mode, 6);
    core.NoteBookChange(SetupPage);
    EXPECT_EQ(core.Mode, 0);
    EXPECT_EQ(core.WriteButtonCaption, "Write Destination &Pucklet");
    EXPECT_EQ(core.Pages.Count(), 3);
}

TEST_F(CycleTest, PortMenuDuringAReadLeavesTheCaption) {
    Start();
    core.ReadButtonClick();
    glob.PortNum = 3;
    glob.PortType = 2;
    core.MenuPortClick();
    EXPECT_EQ(core.Mode, 5);
    EXPECT_EQ(glob.PortState, 1);
    EXPECT_EQ(core.Port.SelPortNum, 3);
    EXPECT_EQ(core.Port.SelPortType, 2);
    ops.port.push_back(true);
    core.IdleTimerTimer();
    EXPECT_EQ(core.Mode, 0);
    EXPECT_EQ(core.ReadButtonCaption, "Cancel Read");
}

TEST_F(CycleTest, MissingCommandLineFileEndsTheProgram) {
    const std::string path = (dir_ / "nowhere.pkf").string();
    core.FormCreate({path}, 1920, 1080);
    EXPECT_EQ(op.events, (std::vector<std::string>{
                             "plain:ERROR, file (" + path + ") provided on the command line does not exist!",
                             "quit:1"}));
    EXPECT_TRUE(core.Terminated());
    EXPECT_TRUE(ops.calls.empty());
    core.IdleTimerTimer();
    EXPECT_EQ(core.Mode, 5);  // no step ran
}

TEST_F(CycleTest, CommandLineFileWithoutRowsEndsTheProgram) {
    const std::string path = WriteTemp("bad.pkf", "nothing here\r\n").string();
    ops.loadResult = false;
    core.FormCreate({path}, 1920, 1080);
    EXPECT_EQ(op.events, (std::vector<std::string>{"plain:ERROR, data not valid in file (" + path +
                                                       ") provided on the command line!",
                                                   "quit:1"}));
    EXPECT_TRUE(core.Terminated());
}

struct AutoCase {
    const char* word;
    bool autoWrite;
};

// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const AutoCase& c, std::ostream* os) {
    *os << c.word;
}

class CommandLineTest : public CycleTest, public ::testing::WithParamInterface<AutoCase> {};

TEST_P(CommandLineTest, SecondArgumentAutoInAnyCase) {
    const std::string path = WriteTemp("image.pkf", "Page 000=00\r\n").string();
    core.FormCreate({path, GetParam().word, "extra"}, 1920, 1080);
    EXPECT_EQ(ops.calls, std::vector<std::string>{"load:" + path});
    EXPECT_EQ(ops.recalCount, 0);
    EXPECT_EQ(core.AutoWrite, GetParam().autoWrite);
    EXPECT_EQ(core.StartMinimized, GetParam().autoWrite);
    EXPECT_FALSE(core.Terminated());
    ops.port.push_back(true);
    core.IdleTimerTimer();
    EXPECT_EQ(core.Mode, GetParam().autoWrite ? 6 : 0);
    EXPECT_EQ(core.ActivePage, GetParam().autoWrite ? DestinationPage : SetupPage);
}

INSTANTIATE_TEST_SUITE_P(Words, CommandLineTest,
                         ::testing::Values(AutoCase{"AUTO", true}, AutoCase{"auto", true},
                                           AutoCase{"AuTo", true}, AutoCase{"AUTOMATIC", false},
                                           AutoCase{"now", false}));

TEST_F(CycleTest, UnattendedWritingEndsAfterTheFirstDestination) {
    const std::string path = WriteTemp("image.pkf", "Page 000=00\r\n").string();
    core.FormCreate({path, "auto"}, 1920, 1080);
    ops.port.push_back(true);
    core.IdleTimerTimer();
    EXPECT_EQ(core.WriteButtonCaption, "Cancel Write");
    EXPECT_EQ(core.ROMDestLabel, "");
    // An unsuitable destination first: back to waiting.
    ops.finds.push_back({FindOutcome::Found, 0x23});
    core.IdleTimerTimer();
    EXPECT_EQ(core.Mode, 6);
    ops.finds.push_back({FindOutcome::Found, 0x0C});
    Ticks(2);
    EXPECT_FALSE(core.Terminated()) << "written, not yet read back";
    core.IdleTimerTimer();
    EXPECT_TRUE(core.Terminated());
    EXPECT_EQ(core.ExitStatus(), 0);
    EXPECT_EQ(op.Matching("info:").size(), 0u);
    EXPECT_EQ(op.events.back(), "quit:0");
}

TEST_F(CycleTest, ExitEndsTheProgramCleanly) {
    Start();
    core.MenuExitClick();
    EXPECT_TRUE(core.Terminated());
    EXPECT_EQ(op.events, std::vector<std::string>{"quit:0"});
}

}  // namespace

namespace {

// One count for every mode: failures while reading carry into writing.
TEST_F(CycleTest, FailureCountStartsAfreshWithEachOperation) {
    Start();
    core.ReadButtonClick();
    ops.finds.push_back({FindOutcome::Found, 0x0C});
    core.IdleTimerTimer();
    ops.reads.assign(6, -5);
    Ticks(6);
    core.ReadButtonClick();  // cancelled
    Image(0);
    Destination(0x0C);
    ops.writes.assign(12, -5);
    Ticks(11);
    EXPECT_TRUE(op.Matching("warning:").empty()) << "the read's failures are not the write's";
    core.IdleTimerTimer();  // the twelfth -5 of this write
    EXPECT_EQ(op.Matching("warning:"),
              std::vector<std::string>{"warning:Duplicon:Could not write the device!"});
}

TEST_F(CycleTest, CodeKeptAfterTheMessageUntilTheNextSuccess) {
    Start();
    Image(1);
    Destination(0x09);
    ops.empties.assign(12, -5);
    Ticks(12);
    ASSERT_EQ(op.Matching("warning:").size(), 1u);
    ASSERT_EQ(core.Mode, 6);
    // Waiting again without a click: the same code goes on counting.
    ops.finds.push_back({FindOutcome::Found, 0x09});
    core.IdleTimerTimer();
    ops.empties.assign(11, -5);
    Ticks(10);
    EXPECT_EQ(op.Matching("warning:").size(), 1u);
    core.IdleTimerTimer();
    EXPECT_EQ(op.Matching("warning:").size(), 2u);
}

TEST_F(CycleTest, BlankCheckRefusalsAreNotCounted) {
    Start();
    Image(3);
    Destination(0x09);
    ops.empties = {-9, -3};
    Ticks(2);
    EXPECT_EQ(core.Mode, 6);
    EXPECT_EQ(core.LastError, -9);
    // The refused device leaves (a whole pass without it), comes back, and
    // is refused again.
    ops.finds = {{FindOutcome::EndOfSearch, 0}, {FindOutcome::EndOfSearch, 0}, {FindOutcome::Found, 0x09}};
    Ticks(3);
    ASSERT_EQ(core.Mode, 9);
    ops.empties = {-4};
    core.IdleTimerTimer();
    EXPECT_EQ(core.Mode, 6);
    EXPECT_EQ(core.LastError, -9);
    EXPECT_EQ(core.ErrorCount, 0);
    EXPECT_EQ(op.Matching("warning:").size(), 2u);
}

TEST_F(CycleTest, DestinationTypeMessageIsShownWithTheCycleIdle) {
    Start();
    Image(0);
    core.WriteButtonClick();
    int16_t modeDuringMessage = -1;
    op.onModal = [&](const std::string&) { modeDuringMessage = core.Mode; };
    ops.finds.push_back({FindOutcome::Found, 0x23});
    core.IdleTimerTimer();
    EXPECT_EQ(modeDuringMessage, 0);
    EXPECT_EQ(core.Mode, 6);
}

TEST_F(CycleTest, UnattendedRunStaysUpAfterAScratchpadFailure) {
    const std::string path = WriteTemp("image.pkf", "Page 000=00\r\n").string();
    core.FormCreate({path, "AUTO"}, 1920, 1080);
    ops.port.push_back(true);
    core.IdleTimerTimer();
    ops.finds.push_back({FindOutcome::Found, 0x0C});
    core.IdleTimerTimer();
    ops.writes.assign(12, -2);
    Ticks(12);
    EXPECT_EQ(op.Matching("warning:"),
              std::vector<std::string>{"warning:Duplicon:Could not write the device!"});
    EXPECT_EQ(core.Mode, 0);
    EXPECT_FALSE(core.Terminated());
    Ticks(3);
    EXPECT_FALSE(core.Terminated());
}

// ---- a file load cannot mix with a running read or write ----

TEST_F(CycleTest, FileButtonsDoNothingWhileAnOperationRuns) {
    Start();
    for (bool writing : {false, true}) {
        SCOPED_TRACE(writing ? "writing" : "reading");
        Image(3);
        if (writing)
            core.WriteButtonClick();
        else
            core.ReadButtonClick();
        ASSERT_FALSE(core.FileButtonsEnabled());
        const int16_t rows = core.Pages.Count();
        op.fileAnswers.push_back((dir_ / "other.pkf").string());
        core.ReadFileButtonClick();
        core.SaveButtonClick();
        EXPECT_TRUE(op.Matching("open-dialog").empty());
        EXPECT_TRUE(op.Matching("save-dialog").empty());
        EXPECT_EQ(core.Pages.Count(), rows);
        // Cancelled, the buttons act again.
        if (writing)
            core.WriteButtonClick();
        else
            core.ReadButtonClick();
        EXPECT_TRUE(core.FileButtonsEnabled());
        op.fileAnswers.clear();
        op.Clear();
    }
}

// ---- devices passed over while writing ----

std::string FakeRom(int family) {
    return RomText({static_cast<int16_t>(family), 1, 2, 3, 4, 5, 6, 0x7A});
}

TEST_F(CycleTest, SourceOnTheBusIsPassedOverAndNamed) {
    Start();
    core.ReadButtonClick();
    ops.finds.push_back({FindOutcome::Found, 0x0C});
    core.IdleTimerTimer();
    ops.reads.push_back(4);
    core.IdleTimerTimer();
    ASSERT_EQ(core.SourceRom, FakeRom(0x0C));
    op.Clear();

    core.WriteButtonClick();
    ops.finds = {{FindOutcome::Found, 0x0C}, {FindOutcome::EndOfSearch, 0}};
    Ticks(2);
    EXPECT_EQ(core.Mode, 6);
    EXPECT_EQ(core.StatusLabel, "Source Pucklet on the bus: connect a blank destination");
    EXPECT_TRUE(op.events.empty());
    EXPECT_EQ(std::count(ops.calls.begin(), ops.calls.end(), "write:0"), 0);

    // A blank beside it is taken, and the hint goes.
    ops.finds = {{FindOutcome::Found, 0x0C}, {FindOutcome::Found, 0x0A}};
    Ticks(2);
    EXPECT_EQ(core.Mode, 7);
    EXPECT_EQ(core.ROMDestLabel, "ROM: " + FakeRom(0x0A));
    EXPECT_NE(core.StatusLabel, "Source Pucklet on the bus: connect a blank destination");
}

TEST_F(CycleTest, SourceNamedInAFileIsPassedOver) {
    const auto path = WriteTemp("image.pkf", "Page 000=00\r\nSOURCE ROM=" + FakeRom(0x0C) + "\r\n");
    Start({path.string()});
    EXPECT_EQ(core.SourceRom, FakeRom(0x0C));
    core.WriteButtonClick();
    ops.finds = {{FindOutcome::Found, 0x0C}, {FindOutcome::EndOfSearch, 0}};
    Ticks(2);
    EXPECT_EQ(core.Mode, 6);
    // Read afresh, the image has no known source any more.
    core.NoteBookChange(SourcePage);
    core.ReadButtonClick();
    EXPECT_EQ(core.SourceRom, "");
}

struct RefusalCase {
    const char* name;
    bool writing;
    int family;
    int lastPage;
    const char* message;
};

[[maybe_unused]] void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusalTest : public CycleTest, public ::testing::WithParamInterface<RefusalCase> {};

// The message comes once; the device is then passed over while it stays on
// the bus, so the operator can reach the cancel button, and checked afresh
// once a whole pass went by without it.
TEST_P(RefusalTest, MessageOnceUntilTheDeviceLeavesTheBus) {
    const RefusalCase c = GetParam();
    Start();
    Image(static_cast<int16_t>(c.lastPage));
    if (c.writing)
        core.WriteButtonClick();
    else
        core.ReadButtonClick();
    const FindOutcome found = FindOutcome::Found, end = FindOutcome::EndOfSearch;
    ops.finds = {{found, c.family}, {end, 0}, {found, c.family}, {end, 0}, {found, c.family}, {end, 0}};
    Ticks(6);
    EXPECT_EQ(op.Matching("plain:"), std::vector<std::string>{std::string("plain:") + c.message});
    EXPECT_EQ(core.Mode, c.writing ? 6 : 1);
    if (c.writing) {
        EXPECT_EQ(core.StatusLabel, "Refused Pucklet on the bus: connect another destination");
    }

    // Gone for a whole pass, then back.
    ops.finds = {{end, 0}, {found, c.family}};
    Ticks(2);
    EXPECT_EQ(op.Matching("plain:").size(), 2u);
    // A fresh click checks every device afresh.
    ops.finds = {{found, c.family}};
    if (c.writing) {
        core.WriteButtonClick();
        core.WriteButtonClick();
    } else {
        core.ReadButtonClick();
        core.ReadButtonClick();
    }
    core.IdleTimerTimer();
    EXPECT_EQ(op.Matching("plain:").size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusalTest,
    ::testing::Values(RefusalCase{"SourceWithoutMemory", false, 0x10, 0,
                                  "ERROR, Pucklet type does not have memory or is unknown, choose another!"},
                      RefusalCase{"DestinationNotWritable", true, 0x23, 0,
                                  "ERROR, Pucklet destination device not supported!"},
                      RefusalCase{"DestinationTooSmall", true, 0x08, 4,
                                  "ERROR, destination device does not have the necessary pages!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CycleTest, BlankCheckRefusalIsShownOnceWhileTheDeviceStays) {
    Start();
    Image(1);
    Destination(0x09);
    ops.empties = {-3};
    core.IdleTimerTimer();
    ops.finds = {{FindOutcome::EndOfSearch, 0}, {FindOutcome::Found, 0x09}, {FindOutcome::EndOfSearch, 0}};
    Ticks(3);
    EXPECT_EQ(op.Matching("warning:").size(), 1u);
    EXPECT_EQ(std::count(ops.calls.begin(), ops.calls.end(), "empty:0"), 1);
}

// ---- nothing left to write ----

TEST_F(CycleTest, UnattendedWritingWithTheListEmptiedStopsWithTheMessage) {
    const auto path = WriteTemp("image.pkf", "Page 000=00\r\n");
    Start({path.string(), "AUTO"});
    ASSERT_EQ(core.Mode, 6);
    core.NoteBookChange(SourcePage);  // the write is cancelled
    core.ReadButtonClick();           // the list is emptied
    core.MenuPortClick();
    ops.port.push_back(true);
    core.IdleTimerTimer();  // verified: unattended writing waits again
    ASSERT_EQ(core.Mode, 6);
    ASSERT_TRUE(core.Pages.Empty());
    core.IdleTimerTimer();
    EXPECT_EQ(op.events, (std::vector<std::string>{"beep:exclamation",
                                                   "plain:ERROR, no data to write, go back to SOURCE tab!"}));
    EXPECT_EQ(core.Mode, 0);
    EXPECT_EQ(core.WriteButtonCaption, "Write Destination &Pucklet");
    EXPECT_EQ(std::count_if(ops.calls.begin(), ops.calls.end(),
                            [](const std::string& call) { return call.rfind("find:", 0) == 0; }),
              0);
}

// ---- buttons pressed while the port is verified ----

TEST_F(CycleTest, ButtonsPressedDuringVerificationWaitForThePort) {
    core.FormCreate({}, 1920, 1080);
    core.ReadButtonClick();
    EXPECT_EQ(core.Mode, 5) << "no device work before the port has passed";
    EXPECT_EQ(core.ReadButtonCaption, "Cancel Read");
    core.IdleTimerTimer();  // still verifying
    EXPECT_EQ(core.Mode, 5);
    ops.port.push_back(true);
    core.IdleTimerTimer();
    EXPECT_EQ(core.Mode, 1);
    EXPECT_EQ(core.StatusBarText, " KS20U-SIM <COM1>");

    // The port menu abandons what was asked for.
    core.MenuPortClick();
    core.ReadButtonClick();
    core.ReadButtonClick();
    core.MenuPortClick();
    ops.port.push_back(true);
    core.IdleTimerTimer();
    EXPECT_EQ(core.Mode, 0);
}

// ---- the copy read back ----

TEST_F(CycleTest, DifferenceReadBackFailsTheCopyAndNamesTheByte) {
    Start();
    Image(2);
    core.Pages.Row(1).Data[7] = 0x5A;
    Destination(0x0C);
    Ticks(3);  // written
    ASSERT_EQ(core.Mode, 10);
    ops.corrupt = [](PageInfo& info) {
        if (info.PageNum == 1) info.Data[7] = 0x58;
    };
    ops.readBacks = {1, -1, 2, 1};  // page 1 pulled, then a raw read to confirm
    Ticks(3);
    EXPECT_EQ(core.StatusLabel, "Verifying page 1");
    EXPECT_TRUE(op.events.empty());
    core.IdleTimerTimer();
    EXPECT_EQ(op.events,
              (std::vector<std::string>{"beep:exclamation",
                                        "warning:Duplicon:ERROR, destination device does not hold the "
                                        "copy: page 1 byte 7 reads 58, expected 5A!"}));
    ASSERT_TRUE(core.LastDifference.has_value());
    EXPECT_EQ(core.LastDifference->Page, 1);
    EXPECT_EQ(core.Mode, 6) << "waits for another destination, as after any failed copy";
    EXPECT_EQ(core.WriteButtonCaption, "Cancel Write");
    EXPECT_EQ(std::count(ops.calls.begin(), ops.calls.end(), "readback:2"), 0);
    // The failed device stays on the bus: it is not written again.
    ops.finds = {{FindOutcome::Found, 0x0C}, {FindOutcome::EndOfSearch, 0}};
    Ticks(2);
    EXPECT_EQ(core.Mode, 6);
}

TEST_F(CycleTest, ReadBackFailuresCountLikeAnyOtherRead) {
    Start();
    Image(0);
    Destination(0x0C);
    core.IdleTimerTimer();
    ops.readBacks.assign(12, -7);
    Ticks(12);
    EXPECT_EQ(op.Matching("warning:"),
              std::vector<std::string>{"warning:Duplicon:Could not read the device!"});
    EXPECT_EQ(core.Mode, 6);
    EXPECT_TRUE(op.Matching("info:").empty());
}

TEST_F(CycleTest, WithoutVerificationTheLastRowEndsTheCopy) {
    Start();
    core.VerifyAfterWriting = false;
    Image(1);
    Destination(0x0C);
    Ticks(2);
    EXPECT_EQ(op.Matching("info:"), std::vector<std::string>{"info:Duplicon:Copy Complete!"});
    EXPECT_EQ(std::count_if(ops.calls.begin(), ops.calls.end(),
                            [](const std::string& call) { return call.rfind("readback", 0) == 0; }),
              0);
}

TEST_F(CycleTest, VerifyOnlyComparesWithoutWriting) {
    Start();
    Image(1);
    core.VerifyButtonClick();
    ops.finds.push_back({FindOutcome::Found, 0x09});
    Ticks(3);
    EXPECT_EQ(ops.calls, (std::vector<std::string>{"find:", "readback:0", "readback:1"}));
    EXPECT_EQ(op.Matching("info:"), std::vector<std::string>{"info:Duplicon:Pucklet matches the image."});
    EXPECT_FALSE(core.VerifyingOnly() && core.Mode != 0);
}

TEST_F(CycleTest, VerificationSettingIsKeptPerUser) {
    core.FormCreate({}, 1920, 1080);
    EXPECT_TRUE(core.VerifyAfterWriting) << "on unless the user turned it off";
    core.VerifyAfterWriting = false;
    core.FormDestroy({});
    PkGenCore again{glob, op};
    again.FormCreate({}, 1920, 1080);
    EXPECT_FALSE(again.VerifyAfterWriting);
}

}  // namespace
