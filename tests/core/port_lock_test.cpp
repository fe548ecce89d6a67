// One port of one station held by one program at a time: the hold itself,
// and the window's cycle meeting a port another program holds.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>

#include "app/PkGenCore.h"
#include "bus/Platform.h"
#include "bus/PortLock.h"
#include "simbus/SimControl.h"
#include "support/ScratchFolder.h"
#include "support/ScriptedOperator.h"
#include "support/SimBench.h"
#include "support/TempSettings.h"

namespace {

// The lock files go into a scratch runtime folder, never the user's.
class PortLockTest : public ::testing::Test {
protected:
    PortLockTest() : was_(GetEnv("XDG_RUNTIME_DIR")) { SetEnv("XDG_RUNTIME_DIR", PathText(runtime_.Path())); }
    ~PortLockTest() override { SetEnv("XDG_RUNTIME_DIR", was_); }

private:
    ScratchDir runtime_{"port-lock"};
    std::optional<std::string> was_;
};

TEST_F(PortLockTest, APortOfAStationIsHeldByOneHolderUntilLetGo) {
    PortLock first, second, other;
    std::string holder;
    ASSERT_EQ(first.Take(1, 0, "bench A", holder), PortLock::Result::Taken) << holder;
    EXPECT_EQ(first.Take(1, 0, "bench A", holder), PortLock::Result::Taken)
        << "taking it again is no conflict";
    EXPECT_EQ(second.Take(1, 0, "bench A", holder), PortLock::Result::Held);
    EXPECT_NE(holder.find("another Duplicon"), std::string::npos) << holder;
    // Another port, or the same port of another station, is free.
    for (const auto& [type, num, station] :
         {std::tuple{1, 1, "bench A"}, std::tuple{2, 0, "bench A"}, std::tuple{1, 0, "bench B"}}) {
        PortLock free;
        EXPECT_EQ(free.Take(type, num, station, holder), PortLock::Result::Taken)
            << type << ":" << num << station;
    }
    first.Release();
    EXPECT_FALSE(first.Held());
    EXPECT_EQ(second.Take(1, 0, "bench A", holder), PortLock::Result::Taken) << holder;
    // Taking another port lets the first go.
    EXPECT_EQ(second.Take(1, 1, "bench A", holder), PortLock::Result::Taken);
    EXPECT_EQ(other.Take(1, 0, "bench A", holder), PortLock::Result::Taken) << holder;
}

TEST_F(PortLockTest, TheWindowRefusesAPortAnotherProgramHoldsAndAsksForAnother) {
    TempSettings settings("port-lock");
    SimBench bench;
    ScriptedOperator op;
    PkGenCore core(bench.Glob(), op);
    PortLock ours, theirs;
    core.PortHold = &ours;
    core.SetSimulated(true);
    std::string holder;
    ASSERT_EQ(theirs.Take(1, 0, PortLock::Station(true), holder), PortLock::Result::Taken) << holder;
    core.FormCreate({}, 1920, 1080);
    GenGlob& g = bench.Glob();
    g.PortType = 1;
    g.PortNum = 0;
    g.PortState = 3;
    ASSERT_TRUE(core.Port.FormCreate());
    op.Clear();
    // The operator, told, chooses port 1 of the same type in the dialog.
    op.portDialogActions.push_back([](PortForm& form) {
        form.SelPortNum = 1;
        form.SelPortType = 1;
    });
    simbus::ResetCounters();
    for (int i = 0; i < 200 && core.Mode == CycleMode::VerifyPort; ++i) core.IdleTimerTimer();
    ASSERT_EQ(core.Mode, CycleMode::Idle);
    const auto said = op.Matching("plain:");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("Port 1:0 is held by another Duplicon"), std::string::npos) << said[0];
    EXPECT_EQ(op.Count("portdialog"), 1);
    EXPECT_EQ(g.PortNum, 1) << "the port chosen instead is in use";
    EXPECT_TRUE(ours.Held());
    // Nothing of the held port's was touched before the refusal.
    EXPECT_EQ(simbus::CallCount("OvSetup"), 1) << "only the port chosen instead was set up";

    // A gang of our own on port 1:1 gets the port; it is ours again after.
    EXPECT_FALSE(core.LetPortGo({"1:0"}));
    EXPECT_TRUE(core.LetPortGo({"1:0", "1:1"}));
    PortLock worker;
    EXPECT_EQ(worker.Take(1, 1, PortLock::Station(true), holder), PortLock::Result::Taken) << holder;
    worker.Release();
    EXPECT_TRUE(core.RetakePort());
    EXPECT_TRUE(ours.Held());
}

}  // namespace
