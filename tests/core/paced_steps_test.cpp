// The pace of a loop that runs the cycle's steps itself (duplicon-cli
// --pace): every bus step, from the port's verification to the read, comes a
// full period after the end of the one before, measured on the simulated
// bus's clock by the driver calls themselves.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/PkGenCore.h"
#include "app/StepPacer.h"
#include "simbus/SimControl.h"
#include "support/BusTap.h"
#include "support/CopyBench.h"
#include "support/ScriptedOperator.h"
#include "support/SimBench.h"
#include "support/TempSettings.h"

namespace {

using Clock = PacedSteps::Clock;

Clock::time_point VirtualNow() {
    return Clock::time_point(std::chrono::milliseconds(simbus::NowMs()));
}

// One step's driver calls, as indexes into the tap's events.
struct StepCalls {
    size_t first = 0, end = 0;
};

class PacedStepsTest : public ::testing::Test {
protected:
    // From the stored port's verification to the end of a source's read,
    // each step through `steps`. Returns every step's calls.
    std::vector<StepCalls> VerifyAndRead(PacedSteps& steps, BusTap& tap) {
        bench.AddDevice(Source16, Pages(16, 3));
        core.FormCreate({}, 1920, 1080);
        GenGlob& g = bench.Glob();
        g.PortType = 1;
        g.PortNum = 0;
        g.PortState = 3;
        EXPECT_TRUE(core.Port.FormCreate());
        std::vector<StepCalls> calls;
        auto step = [&] {
            StepCalls c;
            c.first = tap.Events.size();
            steps.Step([&] { core.IdleTimerTimer(); });
            c.end = tap.Events.size();
            if (c.end > c.first) calls.push_back(c);
        };
        for (int i = 0; i < 200 && core.Mode == CycleMode::VerifyPort; ++i) step();
        EXPECT_EQ(core.Mode, CycleMode::Idle) << "the port was verified";
        core.ReadButtonClick();
        for (int i = 0; i < 2000 && core.Mode != CycleMode::Idle; ++i) step();
        EXPECT_FALSE(core.Pages.Empty()) << "the source was read";
        return calls;
    }

    // The quiet on the bus between two steps, in ms: from the return of a
    // step's last call to the start of the next step's first.
    static std::vector<long> Gaps(const BusTap& tap, const std::vector<StepCalls>& calls) {
        std::vector<long> gaps;
        for (size_t i = 1; i < calls.size(); ++i)
            gaps.push_back(static_cast<long>(tap.Events[calls[i].first].Began) -
                           static_cast<long>(tap.Events[calls[i - 1].end - 1].At));
        return gaps;
    }

    // The gap before the first step that calls `name`.
    static long GapBefore(const BusTap& tap, const std::vector<StepCalls>& calls, const std::string& name) {
        const std::vector<long> gaps = Gaps(tap, calls);
        for (size_t i = 1; i < calls.size(); ++i)
            for (size_t e = calls[i].first; e < calls[i].end; ++e)
                if (tap.Events[e].Name == name) return gaps[i - 1];
        ADD_FAILURE() << "no step called " << name;
        return -1;
    }

    TempSettings settings_{"paced"};
    SimBench bench;
    ScriptedOperator op;
    PkGenCore core{bench.Glob(), op};
};

TEST_F(PacedStepsTest, EveryBusStepFromTheVerificationOnComesAFullPeriodAfterTheLast) {
    PacedSteps steps(VirtualNow, [](Clock::time_point due) {
        const auto now = VirtualNow();
        if (due > now)
            simbus::AdvanceMs(static_cast<uint32_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()));
    });
    steps.paced = true;
    BusTap tap(bench.Glob());
    const std::vector<StepCalls> calls = VerifyAndRead(steps, tap);
    ASSERT_GT(calls.size(), 20u);
    const std::vector<long> gaps = Gaps(tap, calls);
    for (size_t i = 0; i < gaps.size(); ++i)
        EXPECT_GE(gaps[i], 20) << "before step " << i + 1 << ", " << tap.Events[calls[i + 1].first].Name;
    // The two places the pace was lost before: the setup after the session
    // opened, and the first search after the verification ended its session.
    EXPECT_GE(GapBefore(tap, calls, "OvSetup"), 20);
    EXPECT_GE(GapBefore(tap, calls, "OvNext"), 20);
}

TEST_F(PacedStepsTest, UnpacedStepsFollowAtOnceSoTheMeasureSeesAMissingPace) {
    PacedSteps steps(VirtualNow, [](Clock::time_point) { ADD_FAILURE() << "an unpaced run waited"; });
    BusTap tap(bench.Glob());
    const std::vector<StepCalls> calls = VerifyAndRead(steps, tap);
    EXPECT_LT(GapBefore(tap, calls, "OvSetup"), 20);
}

}  // namespace
