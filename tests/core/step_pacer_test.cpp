// The cycle's pace: steps 20 ms apart however long each step takes, up to
// 20 ms; past that, a full period after the long step, never a burst.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "app/StepPacer.h"

namespace {

using namespace std::chrono_literals;
using Clock = StepPacer::Clock;

// Runs steps of the given lengths from t = 0 and returns when each began
// (in microseconds), as a timer that waits exactly as long as asked would.
std::vector<long> StepStarts(const std::vector<Clock::duration>& lengths) {
    StepPacer pacer;
    const Clock::time_point zero{};
    pacer.StartAt(zero);
    std::vector<long> starts;
    Clock::time_point now = zero;
    for (const auto length : lengths) {
        starts.push_back(std::chrono::duration_cast<std::chrono::microseconds>(now - zero).count());
        now += length;
        now += pacer.Next(now);
    }
    return starts;
}

TEST(StepPacerTest, StepsKeepTheirPeriodWhateverTheyCostBelowIt) {
    EXPECT_EQ(StepStarts({400us, 400us, 400us, 400us}), (std::vector<long>{0, 20000, 40000, 60000}));
    EXPECT_EQ(StepStarts({0us, 19900us, 5ms, 20ms}), (std::vector<long>{0, 20000, 40000, 60000}));
}

TEST(StepPacerTest, ALongStepIsFollowedByAFullPeriodNotABurst) {
    // The second step takes 65 ms: three steps fell due meanwhile, and none
    // of them is made up for.
    EXPECT_EQ(StepStarts({1ms, 65ms, 1ms, 1ms}), (std::vector<long>{0, 20000, 105000, 125000}));
}

TEST(StepPacerTest, RestartPutsTheNextStepAPeriodAway) {
    StepPacer pacer;
    const Clock::time_point t0{};
    pacer.StartAt(t0);
    pacer.Restart(t0 + 3s);
    EXPECT_EQ(pacer.Due(), t0 + 3s + 20ms);
    EXPECT_EQ(pacer.Next(t0 + 3s + 20ms + 1ms), 19ms);
}

}  // namespace
