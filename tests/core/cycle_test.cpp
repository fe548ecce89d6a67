// The operation cycle, headless, with the device operations replaced by a
// scripted double: starting, reading, the failure rule, buttons, tabs, menus
// and the command line. Writing is in cycle_write_test.cpp.
#include <algorithm>
#include <ostream>

#include "CycleFixture.h"

namespace {

TEST_F(CycleTest, StartsVerifyingThePortOnTheSetupTab) {
    core.FormCreate({}, 1920, 1080);
    EXPECT_EQ(core.Mode, CycleMode::VerifyPort);
    EXPECT_EQ(core.ActivePage, SetupPage);
    EXPECT_TRUE(core.IdleTimerEnabled);
    EXPECT_EQ(core.ReadButtonCaption, "&Read Source Pucklet");
    // 4 is the reader's resting kind; a cancelled read has to return to it.
    EXPECT_EQ(core.Reader.ReadKind, 4);
    EXPECT_EQ(glob.ProgramName, "Duplicon");
    EXPECT_EQ(glob.MsgTitle, "Duplicon");
    EXPECT_EQ(core.Catalog.TypeCount, 27);

    core.IdleTimerTimer();  // the port step has not finished yet
    EXPECT_EQ(core.Mode, CycleMode::VerifyPort);
    ops.port.push_back(true);
    core.IdleTimerTimer();
    EXPECT_EQ(core.Mode, CycleMode::Idle);
    EXPECT_EQ(core.StatusBarText, " KS20U-SIM <COM1>");
}

// For a refused family the page count and memory type are not compared, so their zeros are only
// fillers.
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

// CycleTest is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SourceTypeTest : public CycleTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(SourceTypeTest, SourceIsCheckedAgainstTheCatalog) {
    const SourceCase c = GetParam();
    Start();
    core.ReadButtonClick();
    EXPECT_EQ(core.Mode, CycleMode::FindSource);
    // -1 is no mode number, so the 0 expected later also proves that the message was opened and
    // the hook ran.
    int16_t modeDuringMessage = -1;
    op.onModal = [&](const std::string&) { modeDuringMessage = ModeNumber(core.Mode); };
    ops.finds.push_back({FindOutcome::Found, c.family});
    core.IdleTimerTimer();
    if (c.refused) {
        EXPECT_EQ(op.events,
                  (std::vector<std::string>{
                      "beep:default",
                      "plain:ERROR, Pucklet type does not have memory or is unknown, choose another!"}));
        // The cycle stands at idle while the message is open, so a timer tick during it does no
        // device step. Afterwards it returns to looking for a source.
        EXPECT_EQ(modeDuringMessage, 0);
        EXPECT_EQ(core.Mode, CycleMode::FindSource);
        // Still on the bus, the device is refused again.
        ops.finds.push_back({FindOutcome::Found, c.family});
        core.IdleTimerTimer();
        EXPECT_EQ(op.Matching("plain:").size(), 2u);
    } else {
        EXPECT_TRUE(op.events.empty());
        EXPECT_EQ(core.Mode, CycleMode::ReadSource);
        EXPECT_EQ(core.PageCount, c.pages);
        EXPECT_EQ(core.MemType, c.memType);
    }
}

// Refusal comes either from a missing catalog row or from a row whose memory cannot be copied.
// 0x81 and 0x91 use the slots of 0x01 and 0x11, from which they differ only in the top bit, so the
// first is refused and the second accepted.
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
    // A result of 2 keeps the read going and 4 finishes it, so the third tick brings the cycle to
    // idle, with a single recalculation and one beep.
    ops.reads = {2, 2, 4};
    Ticks(3);
    EXPECT_EQ(core.Mode, CycleMode::Idle);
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
    // The blank at the end belongs to the stored name; trimming it for display would fail here.
    EXPECT_EQ(core.TypeLabel, "Pucklet Type: PK14 ");
}

TEST_F(CycleTest, NoDeviceLabelFollowsTheLastResult) {
    Start();
    core.ReadButtonClick();
    ops.finds.push_back({FindOutcome::Found, 0x0C});
    core.IdleTimerTimer();
    // Only -1 shows the label. Of the other results here, -200 and 2 both hide it again, and a
    // repeated -1 leaves it showing. None of the three counts as a failure, so ErrorCount and
    // LastError stay at 0.
    ops.reads = {-1, -1, -200, -1, 2};
    const std::vector<bool> shown = {true, true, false, true, false};
    for (bool expected : shown) {
        core.IdleTimerTimer();
        EXPECT_EQ(core.NoDeviceVisible, expected);
        EXPECT_EQ(core.Mode, CycleMode::ReadSource);
    }
    EXPECT_EQ(core.ErrorCount, 0);
    EXPECT_EQ(core.LastError, 0);
    EXPECT_TRUE(op.events.empty());
}

// The failure rule: the same counted code twelve times with no other counted
// code in between brings the message; a different counted code restarts the
// count, anything else (a success too) leaves it alone. Wrong answers, which
// a pull in the middle of a command gives, no longer count once the device
// has left the bus.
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
        // The message takes the cycle out of ReadSource. Results after that would stay queued
        // without being consumed, so feeding stops.
        if (core.Mode != CycleMode::ReadSource) break;
        ops.reads.push_back(r);
        core.IdleTimerTimer();
    }
    EXPECT_EQ(static_cast<int>(op.Matching("warning:").size()), GetParam().messages);
}

// Parentheses choose the constructor taking a length and a value; braces would be read as a list
// of elements.
std::vector<int16_t> Repeat(int16_t r, int n) {
    return std::vector<int16_t>(static_cast<size_t>(n), r);
}
// Each braced part is a list of results, so {2} in a sequence means one success and not two zeros.
std::vector<int16_t> Join(std::initializer_list<std::vector<int16_t>> parts) {
    std::vector<int16_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Six -5, a 2 and six more -5 make twelve, hence one message. With a -6 in the middle the count
// starts again, and the eleven -5 after it fall one short. Six wrong answers before a pull are
// forgotten, so the eleven that follow stay silent, though together they would be seventeen. With
// -5 the pull forgets nothing, and six plus six reach twelve.
INSTANTIATE_TEST_SUITE_P(
    Sequences, FailureRuleTest,
    ::testing::Values(
        FailureCase{"ElevenSilent", Repeat(-5, 11), 0}, FailureCase{"TwelfthShown", Repeat(-5, 12), 1},
        FailureCase{"OtherCodeRestarts", Join({Repeat(-5, 6), {-6}, Repeat(-5, 11)}), 0},
        FailureCase{"SuccessInBetweenDoesNotRestart", Join({Repeat(-5, 6), {2}, Repeat(-5, 6)}), 1},
        FailureCase{"WrongAnswersInARow", Repeat(WrongAnswer, 12), 1},
        FailureCase{"WrongAnswersAcrossASuccess", Join({Repeat(WrongAnswer, 6), {2}, Repeat(WrongAnswer, 6)}),
                    1},
        FailureCase{"PullForgetsWrongAnswers",
                    Join({Repeat(WrongAnswer, 6), {-1, 2}, Repeat(WrongAnswer, 11)}), 0},
        FailureCase{"PullKeepsOtherCodes", Join({Repeat(-5, 6), {-1, 2}, Repeat(-5, 6)}), 1},
        FailureCase{"NoDeviceDoesNotCount", Join({Repeat(-5, 6), {-1, -200, 0}, Repeat(-5, 6)}), 1},
        FailureCase{"ZeroNeverCounts", Repeat(0, 30), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A click starts afresh: the absence of a device from the step before it
// is not left showing in red over an idle cycle.
TEST_F(CycleTest, NoDeviceIsHiddenByAClickOnEitherButton) {
    Start();
    // Both passes run on the same core, so the second relies on the first having ended idle with
    // the label hidden.
    for (bool writing : {false, true}) {
        SCOPED_TRACE(writing ? "writing" : "reading");
        if (writing) {
            Image(1);
            Destination(0x0C);
            ops.writes = {-1};
        } else {
            core.ReadButtonClick();
            ops.finds.push_back({FindOutcome::Found, 0x0C});
            core.IdleTimerTimer();
            ops.reads = {-1};
        }
        core.IdleTimerTimer();
        // The label must be showing before the click, otherwise finding it hidden afterwards would
        // prove nothing.
        ASSERT_TRUE(core.NoDeviceVisible);
        if (writing)
            core.WriteButtonClick();  // Cancel Write
        else
            core.ReadButtonClick();  // Cancel Read
        EXPECT_EQ(core.Mode, CycleMode::Idle);
        EXPECT_FALSE(core.NoDeviceVisible);
    }
}

TEST_F(CycleTest, ReadingGivenUpKeepsCancelReadAndTheCode) {
    Start();
    core.ReadButtonClick();
    ops.finds.push_back({FindOutcome::Found, 0x0C});
    core.IdleTimerTimer();
    // The twelfth -7 opens the message. The count then returns to 0 but the code is kept, which
    // matters for when the next message comes.
    ops.reads.assign(12, -7);
    Ticks(12);
    EXPECT_EQ(op.events,
              (std::vector<std::string>{"beep:exclamation", "warning:Duplicon:Could not read the device!"}));
    EXPECT_EQ(core.Mode, CycleMode::ReadGivenUp);
    EXPECT_EQ(core.ReadButtonCaption, "Cancel Read");
    EXPECT_EQ(core.LastError, -7);
    EXPECT_EQ(core.ErrorCount, 0);
    Ticks(5);  // mode 4 does nothing
    EXPECT_EQ(op.events.size(), 2u);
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
    EXPECT_EQ(core.Mode, CycleMode::Idle);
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
    EXPECT_EQ(core.Mode, CycleMode::Idle);
    EXPECT_EQ(core.WriteButtonCaption, "Write Destination &Pucklet");
}

TEST_F(CycleTest, LeavingATabCancelsItsOperation) {
    Start();
    core.NoteBookChange(SourcePage);
    core.ReadButtonClick();
    // One row arrives in mid-read, so the empty list expected after the tab change shows that
    // cancelling a read discards its partial rows.
    ops.AddPage(0);
    core.NoteBookChange(DestinationPage);
    EXPECT_EQ(core.Mode, CycleMode::Idle);
    EXPECT_TRUE(core.Pages.Empty());
    EXPECT_EQ(core.ReadButtonCaption, "Read Source &Pucklet");

    Image(2);
    core.WriteButtonClick();
    EXPECT_EQ(core.Mode, CycleMode::FindDestination);
    core.NoteBookChange(SetupPage);
    EXPECT_EQ(core.Mode, CycleMode::Idle);
    EXPECT_EQ(core.WriteButtonCaption, "Write Destination &Pucklet");
    // Cancelling a write keeps the image, unlike cancelling a read. Image(2) fills pages 0 to 2,
    // hence three rows.
    EXPECT_EQ(core.Pages.Count(), 3);
}

TEST_F(CycleTest, PortMenuDuringAReadLeavesTheCaption) {
    Start();
    core.ReadButtonClick();
    // The menu handler takes the port choice from the globals, so they are set before the click
    // and compared with the port's selection afterwards.
    glob.PortNum = 3;
    glob.PortType = 2;
    core.MenuPortClick();
    EXPECT_EQ(core.Mode, CycleMode::VerifyPort);
    EXPECT_EQ(glob.PortState, 1);
    EXPECT_EQ(core.Port.SelPortNum, 3);
    EXPECT_EQ(core.Port.SelPortType, 2);
    ops.port.push_back(true);
    core.IdleTimerTimer();
    EXPECT_EQ(core.Mode, CycleMode::Idle);
    // Mode and caption part ways here: verification ends idle because the read was abandoned, yet
    // the button still offers to cancel it. Code that judges by the caption whether a read is
    // running would be misled.
    EXPECT_EQ(core.ReadButtonCaption, "Cancel Read");
}

TEST_F(CycleTest, MissingCommandLineFileEndsTheProgram) {
    const std::string path = (dir_ / "nowhere.pkf").string();
    core.FormCreate({path}, 1920, 1080);
    EXPECT_EQ(op.events, (std::vector<std::string>{
                             "plain:ERROR, file (" + path + ") provided on the command line does not exist!",
                             "quit:1"}));
    EXPECT_TRUE(core.Terminated());
    // The missing file is noticed before a device operation is called, so not even a load is
    // recorded, and the program ends with status 1.
    EXPECT_TRUE(ops.calls.empty());
    core.IdleTimerTimer();
    EXPECT_EQ(core.Mode, CycleMode::VerifyPort);  // no step ran
}

TEST_F(CycleTest, CommandLineFileWithoutRowsEndsTheProgram) {
    const std::string path = WriteTemp("bad.pkf", "nothing here\r\n").string();
    // The file exists, so the existence check passes and it is the failed load that ends the
    // program, with a different message but the same status 1.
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
    // Case is ignored but the whole word must match: "AuTo" switches unattended writing on,
    // "AUTOMATIC" does not. The third argument has no effect.
    core.FormCreate({path, GetParam().word, "extra"}, 1920, 1080);
    EXPECT_EQ(ops.calls, std::vector<std::string>{"load:" + path});
    EXPECT_EQ(ops.recalCount, 0);
    EXPECT_EQ(core.AutoWrite, GetParam().autoWrite);
    EXPECT_EQ(core.StartMinimized, GetParam().autoWrite);
    EXPECT_FALSE(core.Terminated());
    ops.port.push_back(true);
    core.IdleTimerTimer();
    // Mode 6 is waiting for a destination. Once the port has passed, unattended writing goes there
    // by itself and turns to the destination tab; otherwise the cycle rests at idle on the setup
    // tab.
    EXPECT_EQ(ModeNumber(core.Mode), GetParam().autoWrite ? 6 : 0);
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
    EXPECT_EQ(core.Mode, CycleMode::FindDestination);
    ops.finds.push_back({FindOutcome::Found, 0x0C});
    // The first tick accepts the device and the second writes its page. Two more ticks read it
    // back, and only the last of them ends the program with status 0.
    Ticks(2);
    EXPECT_FALSE(core.Terminated()) << "written, not yet read back";
    core.IdleTimerTimer();
    // One page is too little clean reading to rule noise out: it is read
    // right a second time.
    EXPECT_FALSE(core.Terminated()) << "read back once";
    core.IdleTimerTimer();
    EXPECT_TRUE(core.Terminated());
    EXPECT_EQ(core.ExitStatus(), 0);
    // Unattended writing must not open an information message, which would hold up the exit until
    // somebody answered it.
    EXPECT_EQ(op.Matching("info:").size(), 0u);
    EXPECT_EQ(op.events.back(), "quit:0");
}

TEST_F(CycleTest, ExitEndsTheProgramCleanly) {
    Start();
    core.MenuExitClick();
    EXPECT_TRUE(core.Terminated());
    EXPECT_EQ(op.events, std::vector<std::string>{"quit:0"});
}

// Quitting while a device is read or written asks first, No being the
// default; answered No, the device's work goes on.
struct ExitCase {
    const char* name;
    int16_t mode;  // where the exit is chosen
    bool asks;
    bool yes;  // the answer, if asked
};

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

class ExitTest : public CycleTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitTest, AsksFirstOnlyWhileADeviceIsReadOrWritten) {
    const ExitCase& c = GetParam();
    Start();
    // Each case takes the shortest path to its mode. For reading back, Image(0) holds a single
    // row, so one tick after the destination is taken writes it all and moves on to mode 10.
    switch (c.mode) {
        case 6:
            Image(1);
            core.WriteButtonClick();
            break;
        case 2:
            core.ReadButtonClick();
            ops.finds.push_back({FindOutcome::Found, 0x0C});
            core.IdleTimerTimer();
            break;
        case 7:
            Image(1);
            Destination(0x0C);
            break;
        case 10:
            Image(0);
            Destination(0x0C);
            core.IdleTimerTimer();
            break;
        default:
            break;
    }
    ASSERT_EQ(ModeNumber(core.Mode), c.mode);
    op.Clear();
    // An answer is queued in the cases without a question too, where it is simply left over.
    op.questionAnswers.push_back(c.yes);
    bool stepped = false;
    // The timer is fired while the question is open. A step would add to the recorded device
    // calls, so an unchanged number shows that the cycle stood still.
    op.onModal = [&](const std::string&) {
        const size_t before = ops.calls.size();
        core.IdleTimerTimer();
        stepped = ops.calls.size() != before;
    };
    core.MenuExitClick();
    EXPECT_EQ(op.Matching("question:").size(), c.asks ? 1u : 0u);
    EXPECT_FALSE(stepped) << "no step while the question is open";
    // The program ends when the answer is yes or when nothing was asked. After No, the mode must
    // be the one from before the question, so that the device's work resumes.
    EXPECT_EQ(core.Terminated(), c.yes || !c.asks);
    if (!core.Terminated()) {
        EXPECT_EQ(ModeNumber(core.Mode), c.mode);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ExitTest,
    ::testing::Values(ExitCase{"Idle", 0, false, false}, ExitCase{"WaitingForADestination", 6, false, false},
                      ExitCase{"ReadingNo", 2, true, false}, ExitCase{"ReadingYes", 2, true, true},
                      ExitCase{"WritingNo", 7, true, false}, ExitCase{"WritingYes", 7, true, true},
                      ExitCase{"ReadingBackNo", 10, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// One count for every mode: failures while reading carry into writing, and
// a click starts nothing afresh.
TEST_F(CycleTest, FailureCountCarriesFromOneOperationToTheNext) {
    Start();
    core.ReadButtonClick();
    ops.finds.push_back({FindOutcome::Found, 0x0C});
    core.IdleTimerTimer();
    ops.reads.assign(6, -5);
    Ticks(6);
    // Neither cancelling nor starting the write clears the count: six failures here and five in
    // the write make eleven, still silent. The next one makes twelve, and the wording of the
    // message follows the operation then running.
    core.ReadButtonClick();  // cancelled
    Image(0);
    Destination(0x0C);
    ops.writes.assign(6, -5);
    Ticks(5);
    EXPECT_TRUE(op.Matching("warning:").empty());
    core.IdleTimerTimer();  // the twelfth -5, the sixth of this write
    EXPECT_EQ(op.Matching("warning:"),
              std::vector<std::string>{"warning:Duplicon:Could not write the device!"});
}

TEST_F(CycleTest, CodeKeptAfterTheMessage) {
    Start();
    Image(1);
    // Family 0x09 goes through a blank check before writing, so the failures are scripted in
    // empties and not in writes.
    Destination(0x09);
    ops.empties.assign(12, -5);
    Ticks(12);
    ASSERT_EQ(op.Matching("warning:").size(), 1u);
    ASSERT_EQ(core.Mode, CycleMode::FindDestination);
    // The device that failed is passed over while it stays; another one is
    // taken, and the same code goes on counting.
    ops.finds = {{FindOutcome::Found, 0x09}, {FindOutcome::Found, 0x0B}};
    Ticks(2);
    ASSERT_EQ(core.Mode, CycleMode::CheckBlank);
    // Eleven are enough this time. The first -5 of a series normally only makes it the current
    // code, but after the message -5 is still the current code, so each new one counts: ten stay
    // silent and the eleventh brings the message.
    ops.empties.assign(11, -5);
    Ticks(10);
    EXPECT_EQ(op.Matching("warning:").size(), 1u);
    core.IdleTimerTimer();
    EXPECT_EQ(op.Matching("warning:").size(), 2u);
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
        // The rows are counted after the click, because starting a read empties the list that
        // Image filled.
        const int16_t rows = core.Pages.Count();
        // A file name is queued so that a dialog opened by mistake would have an answer to act on.
        op.fileAnswers.push_back((dir_ / "other.pkf").string());
        core.ReadFileButtonClick();
        EXPECT_TRUE(op.Matching("open-dialog").empty());
        EXPECT_EQ(core.Pages.Count(), rows);
        // Cancelled, the buttons act again.
        if (writing)
            core.WriteButtonClick();
        else
            core.ReadButtonClick();
        EXPECT_TRUE(core.FileButtonsEnabled());
        // The refused click leaves the queued name unused; it is dropped so that it cannot serve
        // the next pass.
        op.fileAnswers.clear();
        op.Clear();
    }
}

// The rows stand still unless a device is being read into them or written
// from them: a save is refused only then. After a failed read, whose button
// still reads "Cancel Read", what was read can be kept.
TEST_F(CycleTest, SaveIsRefusedOnlyWhileADeviceIsReadOrWritten) {
    Start();
    core.ReadButtonClick();
    ops.finds.push_back({FindOutcome::Found, 0x0C});
    core.IdleTimerTimer();
    ASSERT_EQ(core.Mode, CycleMode::ReadSource);
    EXPECT_FALSE(core.SaveEnabled());
    ops.AddPage(0);  // the first row stored, the read goes on
    ops.reads.assign(12, int16_t{-7});
    Ticks(12);
    ASSERT_EQ(core.Mode, CycleMode::ReadGivenUp);
    ASSERT_EQ(core.ReadButtonCaption, CancelReadCaption);
    ASSERT_FALSE(core.Pages.Empty());
    // The mode decides and not the caption: the button still reads "Cancel Read", but with reading
    // given up nothing alters the rows.
    EXPECT_TRUE(core.SaveEnabled());
    const auto path = dir_ / "kept.pkf";
    op.fileAnswers.push_back(path.string());
    core.SaveButtonClick();
    EXPECT_TRUE(std::filesystem::exists(path));

    core.WriteButtonClick();
    EXPECT_TRUE(core.SaveEnabled()) << "waiting for a destination";
    ops.finds.push_back({FindOutcome::Found, 0x0A});
    core.IdleTimerTimer();
    ASSERT_EQ(core.Mode, CycleMode::WritePages);
    EXPECT_FALSE(core.SaveEnabled());
    // The successful save above opened a dialog too, so its event is cleared before the refused
    // click is checked.
    op.Clear();
    core.SaveButtonClick();
    EXPECT_TRUE(op.Matching("save-dialog").empty());
}

// ---- nothing left to write ----

TEST_F(CycleTest, UnattendedWritingWithTheListEmptiedStopsWithTheMessage) {
    const auto path = WriteTemp("image.pkf", "Page 000=00\r\n");
    // The steps below bring unattended writing to an empty list: the tab change cancels the write,
    // the read click clears the rows, and the port menu drops that read. AutoWrite outlasts all of
    // this, so passing the port leads back to waiting for a destination without looking at the
    // list.
    Start({path.string(), "AUTO"});
    ASSERT_EQ(core.Mode, CycleMode::FindDestination);
    core.NoteBookChange(SourcePage);  // the write is cancelled
    core.ReadButtonClick();           // the list is emptied
    core.MenuPortClick();
    ops.port.push_back(true);
    core.IdleTimerTimer();  // verified: unattended writing waits again
    ASSERT_EQ(core.Mode, CycleMode::FindDestination);
    ASSERT_TRUE(core.Pages.Empty());
    core.IdleTimerTimer();
    EXPECT_EQ(op.events, (std::vector<std::string>{"beep:exclamation",
                                                   "plain:ERROR, no data to write, go back to SOURCE tab!"}));
    EXPECT_EQ(core.Mode, CycleMode::Idle);
    EXPECT_EQ(core.WriteButtonCaption, "Write Destination &Pucklet");
    // The list is checked before the bus is searched, so the whole run contains no find call.
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(std::count_if(ops.calls.begin(), ops.calls.end(),
                            [](const std::string& call) { return call.rfind("find:", 0) == 0; }),
              0);
}

// ---- buttons pressed while the port is verified ----

TEST_F(CycleTest, ButtonsPressedDuringVerificationWaitForThePort) {
    core.FormCreate({}, 1920, 1080);
    // The click is remembered and not acted on: the caption changes at once, but the mode moves to
    // FindSource only when the port has passed.
    core.ReadButtonClick();
    EXPECT_EQ(core.Mode, CycleMode::VerifyPort) << "no device work before the port has passed";
    EXPECT_EQ(core.ReadButtonCaption, "Cancel Read");
    core.IdleTimerTimer();  // still verifying
    EXPECT_EQ(core.Mode, CycleMode::VerifyPort);
    ops.port.push_back(true);
    core.IdleTimerTimer();
    EXPECT_EQ(core.Mode, CycleMode::FindSource);
    EXPECT_EQ(core.StatusBarText, " KS20U-SIM <COM1>");

    // The port menu abandons what was asked for.
    core.MenuPortClick();
    // The port menu left the caption at "Cancel Read", so the first click cancels and the second
    // asks for a read again. The port menu then drops that request as well, and verification ends
    // idle instead of in FindSource.
    core.ReadButtonClick();
    core.ReadButtonClick();
    core.MenuPortClick();
    ops.port.push_back(true);
    core.IdleTimerTimer();
    EXPECT_EQ(core.Mode, CycleMode::Idle);
}

}  // namespace
