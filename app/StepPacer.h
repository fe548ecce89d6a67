// The pace of the operation cycle: the next step begins no sooner than 20 ms
// after the end of the step before. A device may still be finishing what the
// last step asked of it (an EEPROM copy is only given its own 2 ms), so the
// gap is measured from the end of a step, never from when it fell due: a
// step that took 15 ms is followed by a full 20 ms of quiet on the bus. The
// honest way to keep a copy quick is a cheap step, not a shorter gap. Both
// the window's timer and duplicon-cli --pace keep time with it.
#pragma once

#include <chrono>

class StepPacer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kStep{20};

    explicit StepPacer(Clock::duration period = kStep) : period_(period) {}

    // A step ended at `now`: the next may begin one period later.
    void StepEnded(Clock::time_point now) { due_ = now + period_; }

    // When the next step may begin.
    Clock::time_point Due() const { return due_; }

    // How long from `now` until the next step may begin; zero once it may.
    // A timer that fires early (coarse timers may) asks again with this.
    Clock::duration Remaining(Clock::time_point now) const {
        return due_ > now ? due_ - now : Clock::duration{};
    }

private:
    Clock::duration period_;
    Clock::time_point due_{};
};
