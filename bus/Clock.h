// Time seam. Every timing rule of the program (reset durations, the short
// busy waits after a copy or a lock) reads the millisecond tick count through
// a Clock, so tests can run on the simulated bus's virtual clock.
#pragma once

#include <cstdint>

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary origin; wraps like a 32-bit tick count.
    virtual uint32_t TickCount() = 0;
    // Called on every turn of a busy wait. The steady clock yields the
    // processor; a virtual clock moves time on so the wait ends.
    virtual void Idle() = 0;
};

class SteadyClock : public Clock {
public:
    uint32_t TickCount() override;
    void Idle() override;
};

// Busy wait until the tick count has advanced by at least `ms` from `start`.
void WaitTicks(Clock& clock, uint32_t start, uint32_t ms);

// The process-wide steady clock.
Clock& DefaultClock();
