#include "bus/Clock.h"

#include <chrono>
#include <thread>

uint32_t SteadyClock::TickCount() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SteadyClock::Idle() {
    std::this_thread::yield();
}

void WaitTicks(Clock& clock, uint32_t start, uint32_t ms) {
    // Unsigned difference, so a tick count that wraps still ends the wait.
    while (clock.TickCount() - start < ms) clock.Idle();
}

Clock& DefaultClock() {
    static SteadyClock clock;
    return clock;
}
