// The cycle's pace: a full period of quiet after the end of every step,
// however long the step took.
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
    std::vector<long> starts;
    Clock::time_point now = zero;
    for (const auto length : lengths) {
        starts.push_back(std::chrono::duration_cast<std::chrono::microseconds>(now - zero).count());
        now += length;
        pacer.StepEnded(now);
        now += pacer.Remaining(now);
    }
    return starts;
}

TEST(StepPacerTest, EveryStepIsFollowedByAFullPeriodFromItsEnd) {
    struct Case {
        std::vector<Clock::duration> lengths;
        std::vector<long> starts;
    };
    const Case cases[] = {
        {{400us, 400us, 400us, 400us}, {0, 20400, 40800, 61200}},
        // A step that took 15 ms is followed by 20 ms, not by the 5 ms left
        // of a 20 ms slot.
        {{15ms, 1ms, 19900us}, {0, 35000, 56000}},
        // A long step is followed by one period, and nothing is made up for.
        {{1ms, 65ms, 1ms}, {0, 21000, 106000}},
    };
    for (const auto& c : cases) EXPECT_EQ(StepStarts(c.lengths), c.starts);
}

TEST(StepPacerTest, ATimerThatFiresEarlyIsToldToWaitTheRest) {
    StepPacer pacer;
    const Clock::time_point t0{};
    pacer.StepEnded(t0);
    EXPECT_EQ(pacer.Remaining(t0 + 19ms), 1ms);
    EXPECT_EQ(pacer.Remaining(t0 + 20ms), Clock::duration{});
    EXPECT_EQ(pacer.Remaining(t0 + 25ms), Clock::duration{});
}

}  // namespace
