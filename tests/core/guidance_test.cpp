// What the status labels tell the operator to do next: guidance only where
// the cycle leaves a label empty, and a count of the copies of the image in
// hand that starts afresh with every new image.
#include <gtest/gtest.h>

#include "support/CopyBench.h"

namespace {

const std::string Dest1 = "2100000000BEEF0A", Dest2 = "2200000000BEEF1A";

TEST_F(CopyBench, GuidanceFollowsTheCycleAndCountsTheCopiesOfTheImageInHand) {
    bench.AddDevice(Source16, Pages(16, 1));
    EXPECT_EQ(core.SourceStatusLabel(), "");
    core.ReadButtonClick();
    EXPECT_EQ(core.SourceStatusLabel(), "Connect the source Pucklet");
    ASSERT_TRUE(RunUntil([&] { return core.Mode == CycleMode::Idle; }));
    ASSERT_TRUE(simbus::Pull(Source16));
    op.Clear();
    EXPECT_EQ(core.SourceStatusLabel(), "Image ready: copy it on the Destination tab");
    EXPECT_EQ(core.ShownStatusLabel(), "_") << "a label the cycle set is left alone";

    for (int copy = 1; copy <= 2; ++copy) {
        SCOPED_TRACE(copy);
        core.WriteButtonClick();
        const std::string waiting = copy == 1 ? "Connect a blank destination Pucklet (0 copies done)"
                                              : "Connect a blank destination Pucklet (1 copy done)";
        EXPECT_EQ(core.ShownStatusLabel(), waiting);
        EXPECT_EQ(core.StatusLabel, "") << "guidance is shown, not stored where the cycle looks";
        for (int i = 0; i < 40; ++i) core.IdleTimerTimer();
        EXPECT_EQ(core.ShownStatusLabel(), waiting) << "no device yet";

        const std::string& dest = copy == 1 ? Dest1 : Dest2;
        bench.AddDevice(dest, "", true);
        bool ownText = false;
        ASSERT_TRUE(RunUntil([&] {
            ownText = ownText || core.ShownStatusLabel().rfind("Writing page", 0) == 0;
            return core.Mode == CycleMode::Idle;
        }));
        EXPECT_TRUE(ownText) << "the cycle's own texts stand while it writes";
        EXPECT_EQ(op.Matching("info:"), std::vector<std::string>{"info:Duplicon:Copy Complete!"});
        EXPECT_EQ(core.CopiesDone, copy);
        EXPECT_EQ(core.ShownStatusLabel(), (copy == 1 ? std::string("1 copy") : std::string("2 copies")) +
                                               " done: press Write Destination Pucklet again");
        ASSERT_TRUE(simbus::Pull(dest));
        op.Clear();
    }

    // A new image starts a new count.
    ASSERT_TRUE(simbus::Plug(Source16));
    core.ReadButtonClick();
    ASSERT_TRUE(RunUntil([&] { return core.Mode == CycleMode::Idle; }));
    EXPECT_EQ(core.CopiesDone, 0);
    core.WriteButtonClick();
    EXPECT_EQ(core.ShownStatusLabel(), "Connect a blank destination Pucklet (0 copies done)");
}

// While the master is still on the bus the cycle's own text says so; the
// guidance comes back once it has gone.
TEST_F(CopyBench, TheSourceOnTheBusKeepsItsOwnTextOverTheGuidance) {
    bench.AddDevice(Source16, Pages(16, 2));
    core.ReadButtonClick();
    ASSERT_TRUE(RunUntil([&] { return core.Mode == CycleMode::Idle; }));
    core.WriteButtonClick();
    ASSERT_TRUE(RunUntil([&] { return !core.StatusLabel.empty(); }, 50));
    EXPECT_EQ(core.ShownStatusLabel(), "Source Pucklet on the bus: connect a blank destination");
    ASSERT_TRUE(simbus::Pull(Source16));
    ASSERT_TRUE(RunUntil([&] { return core.StatusLabel.empty(); }, 50));
    EXPECT_EQ(core.ShownStatusLabel(), "Connect a blank destination Pucklet (0 copies done)");
}

}  // namespace
