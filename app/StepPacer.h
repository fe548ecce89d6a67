// The pace of the operation cycle: one step every 20 ms. A step's own time
// counts against its 20 ms, so a copy of N steps takes N x 20 ms and not
// N x (20 ms + the step), yet a step that runs long (a slow bus, a question
// to the operator) is followed by a full period, never by a burst of steps
// that fell due meanwhile. Both the window's timer and duplicon-cli --pace
// keep time with it.
#pragma once

#include <chrono>

class StepPacer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kStep{20};

    explicit StepPacer(Clock::duration period = kStep) : period_(period) {}

    // The pace starts with a step due at `first`.
    void StartAt(Clock::time_point first) { due_ = first; }
    // The pace starts over: the next step is one period from `now`.
    void Restart(Clock::time_point now) { StartAt(now + period_); }

    // Called when a step has ended at `now`: how long to wait before the next.
    Clock::duration Next(Clock::time_point now) {
        due_ += period_;
        if (due_ <= now) due_ = now + period_;
        return due_ - now;
    }

    Clock::time_point Due() const { return due_; }

private:
    Clock::duration period_;
    Clock::time_point due_{};
};
