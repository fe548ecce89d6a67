// The pace of the operation cycle: the next step begins no sooner than 20 ms
// after the end of the step before. A device may still be finishing what the
// last step asked of it (an EEPROM copy is only given its own 2 ms), so the
// gap is measured from the end of a step, never from when it fell due: a
// step that took 15 ms is followed by a full 20 ms of quiet on the bus. The
// honest way to keep a copy quick is a cheap step, not a shorter gap. Both
// the window's timer and duplicon-cli --pace keep time with it.
#pragma once

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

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

// Bus steps run back to back by a loop of its own (duplicon-cli), with the
// pace kept across everything the loop runs: the port's verification, the
// searches, the copy. One gate for all of them, so the first search comes a
// full period after the verification's last call as any other step does.
// The clock and the wait are seams: the command line reads the steady clock
// and sleeps; tests keep time on the simulated bus's clock.
class PacedSteps {
public:
    using Clock = StepPacer::Clock;
    using Now = std::function<Clock::time_point()>;
    using WaitUntil = std::function<void(Clock::time_point)>;

    PacedSteps()
        : now_([] { return Clock::now(); }),
          wait_([](Clock::time_point t) { std::this_thread::sleep_until(t); }) {}
    PacedSteps(Now now, WaitUntil wait) : now_(std::move(now)), wait_(std::move(wait)) {}

    // Off: steps run at once, one after the other.
    bool paced = false;

    // Paced, waits until the quiet after the last step has passed; a caller
    // may look for a reason to stop before it begins the step.
    void AwaitTurn() {
        if (!paced || !started_) return;
        if (pacer_.Remaining(now_()) > Clock::duration::zero()) wait_(pacer_.Due());
    }
    // The step's bus work is done: the quiet begins now.
    void Ended() {
        started_ = true;
        pacer_.StepEnded(now_());
    }
    // One step at the pace.
    void Step(const std::function<void()>& work) {
        AwaitTurn();
        work();
        Ended();
    }

private:
    Now now_;
    WaitUntil wait_;
    StepPacer pacer_;
    bool started_ = false;
};
