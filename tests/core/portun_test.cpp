/*
 * Steps a PortForm through choosing, opening and verifying a port, against a simulated driver and
 * an operator whose answers are scripted. The shared PortState carries the control: 1 shows the
 * dialog, 3 tries to open a session, 4 verifies it with setup and resets, and 10 shows the failure
 * box at the next step. PortStep returns true once a port is settled, whether newly verified or
 * kept after a cancel. SelPortNum and SelPortType hold the candidate, while PortNum and PortType
 * name the port in use. FormCreate must run before the first step, since it builds the tabs from
 * the driver's descriptions.
 */
#include "bus/Portun.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "simbus/SimControl.h"
#include "support/ScriptedOperator.h"
#include "support/SimBench.h"

namespace {

// Four port types; adapters on COM 0 and 1 and on LPT 1.
const char* const kPorts =
    "type 1 COM KS20U 3.10 2026-12-01 serial adapter  on a COM port\n"
    "type 2 LPT KP14E 3.00 2025-06-30 parallel adapter\n"
    "type 6 USB KU29 4.00 2026-01-15\n"
    "type 7 USB StrandCom 1.0 2026-02-02 hub\n"
    "adapter 1 0\n"
    "adapter 1 1\n"
    "adapter 2 1\n";

// The line break is written as 0A then 0D and the comparison is exact. The literals are split
// after each break on purpose: a hex escape takes in every hex digit that follows, so "\x0D"
// joined to "Another" would swallow the A.
const std::string kAccessCom0 =
    "Could not get access to the selected Port:      KS20U <COM0>\x0A\x0D\x0A\x0D"
    "Another Ovrik application has control over this port\x0A\x0D"
    "or the port type is invalid.\x0A\x0D\x0A\x0D"
    "RETRY to select another?";

const std::string kVerifyCom0 =
    "Could not verify the Strandnet Port:      KS20U <COM0>\x0A\x0D\x0A\x0D"
    "Is this a valid port and is the correct\x0A\x0D"
    "hardware (adapter) connected?\x0A\x0D\x0A\x0D"
    "RETRY to select another?";

// The members depend on their order: g refers into bench, and form is built from g and op, so
// those three must be declared before it.
class PortunTest : public ::testing::Test {
protected:
    SimBench bench;
    GenGlob& g = bench.Glob();
    ScriptedOperator op;
    PortForm form{g, op};
    std::vector<bool> timer;  // SetMainTimer calls in order

    void SetUp() override {
        bench.WritePorts(kPorts);
        form.SetMainTimer = [this](bool on) { timer.push_back(on); };
    }

    // ASSERT needs a function that returns void, and it leaves only this helper, not the test that
    // called it. An empty string from SetPortFault means the fault was accepted.
    void Fault(int type, int num, const std::string& fault) {
        ASSERT_EQ(simbus::SetPortFault(type, num, fault), "");
    }

    // As at program start with a stored port: verified without the dialog.
    void StartStored(int16_t num, int16_t type) {
        g.PortNum = num;
        g.PortType = type;
        ASSERT_TRUE(form.FormCreate());
        g.PortState = 3;
    }

    // As at a first run: nothing stored, the dialog asks.
    void StartAsking() {
        g.PortNum = -1;
        g.PortType = -1;
        ASSERT_TRUE(form.FormCreate());
        g.PortState = 1;
    }

    // Steps until PortStep returns true; the number of steps taken, or -1
    // when it did not within `limit` steps or the application quit.
    int StepUntilTrue(int limit = 40) {
        // The step that succeeds is counted, so a stored port that opens at the first attempt
        // gives 2. Quitting ends the loop early, since PortStep would go on returning false until
        // the limit.
        for (int i = 1; i <= limit; ++i) {
            if (form.PortStep()) return i;
            if (form.QuitRequested()) return -1;
        }
        return -1;
    }

    // The events and counters are cleared at the end so that the calling test counts only what
    // happens after this first verification.
    void VerifyStoredCom0() {
        StartStored(0, 1);
        ASSERT_EQ(StepUntilTrue(), 2);
        op.Clear();
        simbus::ResetCounters();
    }

    // The Port menu: the dialog opens on the port in use.
    void ChoosePortAgain() {
        form.SelPortNum = g.PortNum;
        form.SelPortType = g.PortType;
        g.PortState = 1;
    }
};

TEST_F(PortunTest, StoredPortIsVerifiedWithoutTheDialog) {
    StartStored(0, 1);
    EXPECT_EQ(StepUntilTrue(), 2);  // open, then verify
    EXPECT_EQ(g.PortNum, 0);
    EXPECT_EQ(g.PortType, 1);
    EXPECT_FALSE(form.PortUnverified);
    EXPECT_EQ(form.PortText, " KS20U <COM0>");
    EXPECT_TRUE(op.events.empty());
    EXPECT_EQ(simbus::CallCount("OvTouchReset"), 21);
    EXPECT_EQ(simbus::OpenSessionCount(), 0);
}

TEST_F(PortunTest, FirstRunAsksAndCommitsPortOneOfTypeOne) {
    StartAsking();
    EXPECT_EQ(form.SelPortNum, 1);
    EXPECT_EQ(form.SelPortType, 1);
    // With no dialog action scripted the operator accepts the dialog as it stands, so the
    // candidate, port 1 of type 1, is committed unchanged.
    EXPECT_EQ(StepUntilTrue(), 4);  // show, closed, open, verify
    EXPECT_EQ(op.events, (std::vector<std::string>{"portdialog"}));
    EXPECT_EQ(g.PortNum, 1);
    EXPECT_EQ(g.PortType, 1);
    EXPECT_EQ(form.PortText, " KS20U <COM1>");
}

struct VerifyCase {
    const char* name;
    std::vector<std::string> faults;  // on COM 0
    bool passes;
    int setupCalls;
    int resets;
};

// GoogleTest finds this by the type of its argument and prints the case name in failure messages;
// without it the struct would appear as raw bytes.
void PrintTo(const VerifyCase& c, std::ostream* os) {
    *os << c.name;
}

class PortVerification : public PortunTest, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(PortVerification, SetupAndResetsDecide) {
    const VerifyCase& c = GetParam();
    for (const auto& f : c.faults) Fault(1, 0, f);
    StartStored(0, 1);
    // Reset after StartStored, so that the counts below cover just the two steps that follow.
    simbus::ResetCounters();

    EXPECT_FALSE(form.PortStep());
    EXPECT_EQ(g.PortState, 4);
    EXPECT_EQ(form.PortStep(), c.passes);
    EXPECT_EQ(simbus::CallCount("OvSetup"), c.setupCalls);
    EXPECT_EQ(simbus::CallCount("OvTouchReset"), c.resets);
    // The session is ended once whether the verification passes or fails. A failure leaves the
    // message in ErrorText and state 10, and the box itself waits for another step.
    EXPECT_EQ(simbus::CallCount("OvEndSession"), 1);
    if (c.passes) {
        EXPECT_FALSE(form.PortUnverified);
        EXPECT_EQ(g.PortState, 4);
    } else {
        EXPECT_TRUE(form.PortUnverified);
        EXPECT_EQ(g.PortState, 10);
        EXPECT_EQ(form.ErrorText, kVerifyCom0);
    }
}

// A setup answer of 0 leads to three more calls, and any of them may still succeed; 1 or 2 counts
// as set up, while 3 or -1 fails at once. Then 21 resets run, and at least 11 must be good,
// meaning an answer of 1 or 2 within 180 ms. With every second reset at 181 ms, ten are bad and
// eleven good, which passes; spoiling the 21st as well leaves ten, which fails.
const VerifyCase kVerifyCases[] = {
    {"CleanPort", {}, true, 1, 21},
    {"SetupZeroFourTimes", {"setup-zero 4"}, false, 4, 0},
    {"SetupZeroThenSetUp", {"setup-zero 3"}, true, 4, 21},
    // The three further calls are all made even when the first of them
    // already succeeds.
    {"SetupZeroOnceStillFourCalls", {"setup-zero 1"}, true, 4, 21},
    {"SetupTwoIsSetUp", {"setup-result 2 1"}, true, 1, 21},
    {"SetupFailureSkipsResets", {"setup-result 3 1"}, false, 1, 0},
    {"SetupNegativeSkipsResets", {"setup-result -1 1"}, false, 1, 0},
    {"ElevenGoodResets", {"slow-reset 181 2"}, true, 1, 21},
    {"TenGoodResets", {"slow-reset 181 2", "fail-reset 3 21"}, false, 1, 21},
    {"ResetOf180msIsGood", {"slow-reset 180 2", "fail-reset 3 21"}, true, 1, 21},
    {"FaultyResultsAreBad", {"fail-reset 3 2", "fail-reset -1 21"}, false, 1, 21},
    {"ResetAnswering2IsGood", {"fail-reset 2"}, true, 1, 21},
    {"AllResetsSlow", {"slow-reset 400"}, false, 1, 21},
};

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Portun, PortVerification, ::testing::ValuesIn(kVerifyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortunTest, SessionThatNeverOpensGivesAccessMessageOnEleventhAttempt) {
    Fault(1, 0, "refuse-session always");
    StartStored(0, 1);
    // Each step makes one attempt. The first ten leave PortState at 3 to try again, and the
    // eleventh gives up and moves to 10.
    for (int attempt = 1; attempt <= 10; ++attempt) {
        EXPECT_FALSE(form.PortStep());
        EXPECT_EQ(g.PortState, 3) << "attempt " << attempt;
    }
    EXPECT_FALSE(form.PortStep());
    EXPECT_EQ(g.PortState, 10);
    EXPECT_EQ(form.ErrorText, kAccessCom0);
    EXPECT_TRUE(op.events.empty()) << "the message comes in the next step";
    EXPECT_EQ(simbus::CallCount("OvExtendedStartSession"), 11);
    EXPECT_EQ(simbus::CallCount("OvEndSession"), 0);

    bool timerOffDuringBox = false;
    // Called while the box is open, which is the one moment when the timer can be seen switched
    // off; after the step it is on again.
    op.onModal = [&](const std::string&) { timerOffDuringBox = !timer.empty() && !timer.back(); };
    op.retryAnswers.push_back(true);
    EXPECT_FALSE(form.PortStep());
    EXPECT_EQ(op.events, (std::vector<std::string>{"beep:error", "retrycancel:Duplicon:" + kAccessCom0}));
    EXPECT_TRUE(timerOffDuringBox);
    EXPECT_EQ(timer, (std::vector<bool>{false, true}));
    EXPECT_EQ(g.PortState, 1);

    // Retry: the dialog comes back on the port that failed.
    int16_t shownSpin = -1;
    // -1 is a real TabIndex, meaning no tab selected, so -2 marks a dialog that was never shown.
    int shownTab = -2;
    op.portDialogActions.push_back([&](PortForm& f) {
        shownSpin = f.PortNumSpin;
        shownTab = f.TabIndex;
        f.SetPortNumSpin(1);  // the operator moves to another port
        f.OkButtonClick();
    });
    EXPECT_EQ(StepUntilTrue(), 4);
    EXPECT_EQ(shownSpin, 0);
    EXPECT_EQ(shownTab, 0);
    EXPECT_EQ(g.PortNum, 1);
    EXPECT_EQ(g.PortType, 1);
    EXPECT_FALSE(form.QuitRequested());
}

TEST_F(PortunTest, CancelInFailureBoxWithoutVerifiedPortQuits) {
    Fault(1, 0, "setup-zero always");
    StartStored(0, 1);
    EXPECT_FALSE(form.PortStep());
    EXPECT_FALSE(form.PortStep());
    EXPECT_EQ(g.PortState, 10);
    EXPECT_FALSE(form.PortStep());  // Cancel: no answers scripted
    EXPECT_TRUE(form.QuitRequested());
    EXPECT_EQ(op.quitStatus, 0);
    EXPECT_EQ(timer, (std::vector<bool>{false, true}));
    // Taken after the quit, to compare with the count after one more step.
    const long calls = simbus::CallCount("OvExtendedStartSession");
    EXPECT_FALSE(form.PortStep());
    EXPECT_EQ(simbus::CallCount("OvExtendedStartSession"), calls) << "no bus work after quitting";
}

TEST_F(PortunTest, CancelInFailureBoxKeepsTheVerifiedPort) {
    VerifyStoredCom0();
    Fault(2, 1, "setup-zero always");
    form.SelPortNum = 1;  // the operator tries LPT 1
    form.SelPortType = 2;
    g.PortState = 1;
    // Cancel ends with true, not with a quit, because COM 0 was verified before. The labels, tab
    // and spin box must go back to COM 0 as well, or the next dialog would open on the port that
    // failed.
    EXPECT_EQ(StepUntilTrue(), 5);  // show, closed, open, verify fails, Cancel
    EXPECT_EQ(op.Matching("retrycancel:").size(), 1u);
    EXPECT_FALSE(form.QuitRequested());
    EXPECT_EQ(g.PortNum, 0);
    EXPECT_EQ(g.PortType, 1);
    EXPECT_EQ(form.PortText, " KS20U <COM0>");
    EXPECT_EQ(form.TabIndex, 0);
    EXPECT_EQ(form.AdapterLabel, "KS20U");
    EXPECT_EQ(form.PortNumSpin, 0);
}

TEST_F(PortunTest, CancelInDialogWithoutVerifiedPortQuits) {
    StartAsking();
    op.portDialogActions.push_back([](PortForm& f) { f.CancelButtonClick(); });
    EXPECT_EQ(StepUntilTrue(), -1);
    EXPECT_TRUE(form.QuitRequested());
    EXPECT_EQ(op.quitStatus, 0);
    EXPECT_EQ(simbus::CallCount("OvExtendedStartSession"), 0);
}

TEST_F(PortunTest, CancelInDialogWithVerifiedPortKeepsIt) {
    VerifyStoredCom0();
    ChoosePortAgain();
    op.portDialogActions.push_back([](PortForm& f) {
        f.DeviceTabChange(1);
        f.CancelButtonClick();
    });
    // One step shows the dialog and the next reports it closed. The port in use is not opened
    // again, so no session is started.
    EXPECT_EQ(StepUntilTrue(), 2);
    EXPECT_FALSE(form.QuitRequested());
    EXPECT_FALSE(form.Cancelled) << "cleared once reported";
    EXPECT_EQ(g.PortNum, 0);
    EXPECT_EQ(g.PortType, 1);
    EXPECT_EQ(form.PortText, " KS20U <COM0>");
    EXPECT_EQ(simbus::CallCount("OvExtendedStartSession"), 0);
}

TEST_F(PortunTest, RetryThenCancelInDialogNamesThePortStillInUse) {
    VerifyStoredCom0();
    Fault(2, 1, "setup-zero always");
    form.SelPortNum = 1;  // LPT 1 fails its verification
    form.SelPortType = 2;
    g.PortState = 1;
    // The actions run in the order they are queued: OK on LPT 1, whose verification then fails,
    // Retry in the box, and Cancel in the second dialog. PortText must end on COM 0 although LPT 1
    // was the last port tried.
    op.retryAnswers.push_back(true);
    op.portDialogActions.push_back([](PortForm& f) { f.OkButtonClick(); });
    op.portDialogActions.push_back([](PortForm& f) { f.CancelButtonClick(); });
    EXPECT_GT(StepUntilTrue(), 0);
    EXPECT_EQ(op.Count("portdialog"), 2);
    EXPECT_EQ(g.PortNum, 0);
    EXPECT_EQ(g.PortType, 1);
    EXPECT_EQ(form.PortText, " KS20U <COM0>");
}

TEST_F(PortunTest, StoredPortTypeWithoutTabFallsBackToFirstTab) {
    // The four tabs fill entries 0 to 3 of TabPortTypes and the rest hold 0. A search for type 0
    // therefore matches entry 4, which has no tab behind it, and must end in the same fallback as
    // type 5, which matches nothing.
    for (int16_t storedType : {int16_t{5}, int16_t{0}}) {  // no entry at all; an unused entry
        SCOPED_TRACE(storedType);
        ScriptedOperator fresh;
        PortForm f(g, fresh);
        g.PortNum = 3;
        g.PortType = storedType;
        ASSERT_TRUE(f.FormCreate());
        g.PortState = 3;
        int16_t shownSpin = -1;
        int shownTab = -2;
        fresh.portDialogActions.push_back([&](PortForm& dialog) {
            shownSpin = dialog.PortNumSpin;
            shownTab = dialog.TabIndex;
            dialog.OkButtonClick();
        });
        EXPECT_FALSE(f.PortStep());
        EXPECT_EQ(g.PortState, 1);
        EXPECT_EQ(f.SelPortNum, 1);
        EXPECT_EQ(f.SelPortType, 1);
        for (int step = 0; step < 10 && !f.PortStep(); ++step) continue;
        EXPECT_EQ(fresh.Count("portdialog"), 1);
        EXPECT_EQ(shownSpin, 1);
        EXPECT_EQ(shownTab, 0);
        EXPECT_EQ(g.PortNum, 1);
        EXPECT_EQ(g.PortType, 1);
    }
}

// At a first start nothing is stored and the port globals hold whatever they
// started with; the dialog must come up on a port type it can show, filled
// in, on port 1 (the driver does not say which ports have an adapter).
TEST_F(PortunTest, FirstStartShowsAPortTypeWithItsDescription) {
    struct Case {
        const char* name;
        const char* ports;
        int16_t type;  // the port type shown
        int tab;
        const char* adapter;
    };
    // Type 1 is preferred wherever its tab stands, even when the untouched global type 0 matches a
    // real tab, as in the second case. Without a type 1 the first tab's type is taken, here type
    // 2.
    const Case cases[] = {
        {"type 1 offered", kPorts, 1, 0, "KS20U"},
        {"type 1 not first", "type 0 USB KU29 4.00 2026-01-15\ntype 1 COM KS20U 3.10 2026-12-01\n", 1, 1,
         "KS20U"},
        {"no type 1", "type 2 LPT KP14E 3.00 2025-06-30\ntype 6 USB KU29 4.00 2026-01-15\n", 2, 0, "KP14E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bench.WritePorts(c.ports);
        ScriptedOperator fresh;
        PortForm f(g, fresh);
        // As the program starts: the globals untouched, the start-up asks.
        g.PortNum = 0;
        g.PortType = 0;
        g.PortState = 1;
        ASSERT_TRUE(f.FormCreate());
        // A copy of the form made while the dialog is open, before OK closes it, so the checks see
        // what the operator saw. It stays empty if no dialog came up.
        std::optional<PortForm> shown;
        fresh.portDialogActions.push_back([&](PortForm& dialog) {
            shown.emplace(dialog);
            dialog.OkButtonClick();
        });
        EXPECT_FALSE(f.PortStep());
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->TabIndex, c.tab);
        EXPECT_EQ(shown->AdapterLabel, c.adapter);
        EXPECT_FALSE(shown->PortTypeLabel.empty());
        EXPECT_FALSE(shown->VersionLabel.empty());
        EXPECT_EQ(shown->PortNumSpin, 1);
        EXPECT_EQ(f.SelPortType, c.type);
        EXPECT_EQ(f.SelPortNum, 1);
    }
}

TEST_F(PortunTest, NoPortTypeAtAllQuits) {
    bench.WritePorts("");
    EXPECT_FALSE(form.FormCreate());
    EXPECT_EQ(op.events,
              (std::vector<std::string>{"beep:default",
                                        "error:Duplicon:Error, no Pucklet-Ovrik drivers found!", "quit:1"}));
    // Status 1 sets this apart from an operator's Cancel, which quits with 0.
    EXPECT_TRUE(form.QuitRequested());
    EXPECT_EQ(form.QuitStatus(), 1);
    EXPECT_TRUE(form.Tabs.empty());
}

TEST_F(PortunTest, TabsAndDescriptions) {
    ASSERT_TRUE(form.FormCreate());
    EXPECT_EQ(form.Tabs, (std::vector<std::string>{" KS20U ", " KP14E ", " KU29 ", " StrandCom "}));
    // The initializer fills the remaining twelve entries with 0, so this also checks that the
    // entries behind the last tab are 0.
    EXPECT_EQ(form.TabPortTypes, (std::array<int16_t, 16>{1, 2, 6, 7}));
    EXPECT_EQ(form.TabIndex, -1);

    struct Case {
        int16_t type;
        int tab;
        const char* portWord;
        const char* adapter;
        const char* version;
        const char* date;
        const char* rest;
    };
    // The port word is searched for in the whole description, so type 7, which begins with USB,
    // shows COM because "StrandCom" contains it. The rest of the text keeps its inner blanks, as
    // the double one in type 1 shows.
    const Case cases[] = {
        {1, 0, "COM", "KS20U", "3.10", "2026-12-01", "serial adapter  on a COM port"},
        {2, 1, "LPT", "KP14E", "3.00", "2025-06-30", "parallel adapter"},
        {6, 2, "USB", "KU29", "4.00", "2026-01-15", ""},
        {7, 3, "COM", "StrandCom", "1.0", "2026-02-02", "hub"},  // "COM" anywhere, any case
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_TRUE(form.SelectPort(4, c.type));
        EXPECT_EQ(form.TabIndex, c.tab);
        EXPECT_EQ(form.PortTypeLabel, c.portWord);
        EXPECT_EQ(form.AdapterLabel, c.adapter);
        EXPECT_EQ(form.VersionLabel, c.version);
        EXPECT_EQ(form.DateLabel, c.date);
        EXPECT_EQ(form.MessureLabel, c.rest);
        EXPECT_EQ(form.PortNumSpin, 4);
        EXPECT_FALSE(form.TabLock);
    }
    EXPECT_FALSE(form.SelectPort(2, 9));
    EXPECT_EQ(form.TabIndex, 3) << "an unknown type changes nothing";
    EXPECT_EQ(form.PortNumSpin, 4);
}

TEST_F(PortunTest, PickingTabShowsPortOneCandidateChangesOnlyWithOk) {
    StartAsking();
    // The tab pick resets the spin box from 5 to 1 and changes the labels, but SelPortType stays 1
    // until OK. With TabLock set, or with an index that has no tab, DeviceTabChange must leave the
    // shown tab alone.
    op.portDialogActions.push_back([this](PortForm& f) {
        f.SetPortNumSpin(5);
        f.DeviceTabChange(1);
        EXPECT_EQ(f.PortNumSpin, 1);
        EXPECT_EQ(f.PortTypeLabel, "LPT");
        EXPECT_EQ(f.SelPortType, 1) << "candidate unchanged before OK";
        f.TabLock = true;  // the code's own selection is not an operator's pick
        f.DeviceTabChange(0);
        f.TabLock = false;
        EXPECT_EQ(f.TabIndex, 1);
        EXPECT_EQ(f.PortTypeLabel, "LPT");
        f.DeviceTabChange(9);  // no such tab
        EXPECT_EQ(f.TabIndex, 1);
        f.OkButtonClick();
    });
    EXPECT_EQ(StepUntilTrue(), 4);
    EXPECT_EQ(g.PortNum, 1);
    EXPECT_EQ(g.PortType, 2);
    EXPECT_EQ(form.PortText, " KP14E <LPT1>");
}

TEST_F(PortunTest, OkWithoutSelectedTabTakesFirstTabsType) {
    ASSERT_TRUE(form.FormCreate());
    ASSERT_EQ(form.TabIndex, -1);
    // The number comes from the spin box, while the missing tab is replaced by the first one,
    // whose type is 1.
    form.SetPortNumSpin(3);
    form.OkButtonClick();
    EXPECT_EQ(form.SelPortNum, 3);
    EXPECT_EQ(form.SelPortType, 1);
}

TEST_F(PortunTest, SpinArrowsStayWithinPorts0To15) {
    form.SetPortNumSpin(16);
    EXPECT_EQ(form.PortNumSpin, 15);
    form.SetPortNumSpin(-1);
    EXPECT_EQ(form.PortNumSpin, 0);
}

TEST(GetToken, WordsAreSeparatedByBlanksOnly) {
    struct Case {
        const char* text;
        int n;
        const char* word;
    };
    // Indexes 0 to 3 give single words and 255 gives everything after the fourth, without its
    // leading blanks but with inner and trailing ones kept. Other indexes give an empty string,
    // even 4 where a fifth word exists. A tab character is part of a word.
    const Case cases[] = {
        {"COM KS20U 3.10 2026-12-01 serial adapter", 0, "COM"},
        {"COM KS20U 3.10 2026-12-01 serial adapter", 1, "KS20U"},
        {"COM KS20U 3.10 2026-12-01 serial adapter", 3, "2026-12-01"},
        {"COM KS20U 3.10 2026-12-01 serial adapter", 255, "serial adapter"},
        {"  A   B C D  the  rest  ", 1, "B"},
        {"  A   B C D  the  rest  ", 255, "the  rest  "},
        {"A\tB C", 0, "A\tB"},
        {"A\tB C", 1, "C"},
        {"A B", 2, ""},
        {"A B C D", 255, ""},
        {"", 0, ""},
        {"A B C D E", 4, ""},
        {"A B C D E", -1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(getToken(c.text, c.n), c.word) << '"' << c.text << "\" " << c.n;
}

// A driver whose descriptions can fall silent after the tabs were made: the
// table's entry is replaced by a plain function, as the driver's own are.
OvGetTypeVersion_fn realTypeVersion = nullptr;
// Kept at file scope because a plain function pointer cannot carry state. It outlives a test, so
// SetUp has to clear it.
std::map<int16_t, int16_t> silentTypes;  // port type -> what the driver answers

// For a listed type the answer is returned and text is left unwritten. Other types go on to the
// saved driver function, which must be set before this one is installed.
int16_t OVFS_CALL SilencedTypeVersion(int16_t portType, char* text) {
    const auto silent = silentTypes.find(portType);
    if (silent != silentTypes.end()) return silent->second;
    return realTypeVersion(portType, text);
}

// The driver's own function is saved before its table entry is overwritten; the other way round,
// SilencedTypeVersion would call itself without end. TearDown puts the entry back.
class SilentDescriptionTest : public PortunTest {
protected:
    void SetUp() override {
        PortunTest::SetUp();
        silentTypes.clear();
        realTypeVersion = g.Driver.OvGetTypeVersion;
        g.Driver.OvGetTypeVersion = &SilencedTypeVersion;
    }
    void TearDown() override { g.Driver.OvGetTypeVersion = realTypeVersion; }
};

// A tab whose description cannot be had shows nothing: the dialog keeps what
// it showed, and the port is not opened; the verification falls back to the
// first tab's port 1.
TEST_F(SilentDescriptionTest, TabWithoutDescriptionIsNotShownAndNotOpened) {
    StartStored(1, 2);
    ASSERT_EQ(form.Tabs.size(), 4u);
    // Puts COM and port 3 on display. The fallback sets the candidate to port 1, so a spin box
    // still at 3 shows that the step changed the candidate without touching the dialog.
    ASSERT_TRUE(form.SelectPort(3, 1));
    silentTypes[2] = -1;
    simbus::ResetCounters();

    EXPECT_FALSE(form.PortStep());
    EXPECT_EQ(g.PortState, 1);
    EXPECT_EQ(form.SelPortNum, 1);
    EXPECT_EQ(form.SelPortType, 1);
    EXPECT_EQ(simbus::CallCount("OvExtendedStartSession"), 0);
    EXPECT_EQ(form.PortTypeLabel, "COM");
    EXPECT_EQ(form.AdapterLabel, "KS20U");
    EXPECT_EQ(form.VersionLabel, "3.10");
    EXPECT_EQ(form.PortNumSpin, 3);
}

// The search goes on past a silent tab. The entries behind the last tab
// hold 0, so for port type 0 it runs into them, and the candidate becomes
// port 1 of the first tab's type.
TEST_F(SilentDescriptionTest, SearchGoesOnPastASilentTab) {
    bench.WritePorts(
        "type 0 USB KU29 4.00 2026-01-15\n"
        "type 1 COM KS20U 3.10 2026-12-01\n"
        "adapter 0 5\n"
        "adapter 1 1\n");
    StartStored(5, 0);
    ASSERT_EQ(form.TabPortTypes, (std::array<int16_t, 16>{0, 1}));
    ASSERT_EQ(form.SelPortNum, 5);
    // An answer of 0 counts as no description, just as -1 does in the test before.
    silentTypes[0] = 0;

    // Tab 0 matches but is silent, and entry 2, the first behind the tabs, matches with its 0. The
    // result is false and the candidate becomes port 1 of type 0, while the labels stay empty
    // because no tab was ever shown.
    EXPECT_FALSE(form.SelectPort(5, 0));
    EXPECT_EQ(form.SelPortNum, 1);
    EXPECT_EQ(form.SelPortType, 0);
    EXPECT_EQ(form.AdapterLabel, "");
    EXPECT_FALSE(form.TabLock);
}

}  // namespace
