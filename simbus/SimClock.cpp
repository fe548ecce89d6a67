/*
 * Gives the bench one millisecond clock: real steady time, or a counter that AdvanceMs and
 * TakeTime move on. The mode and the counter live in Bench, under its mutex.
 */
#include "simbus/SimClock.h"

#include <chrono>
#include <thread>

#include "simbus/Bench.h"
#include "simbus/SimControl.h"

namespace simbus {

namespace {
uint32_t RealMs() {
    using namespace std::chrono;
    // Cut to 32 bits, the count wraps to 0 after about 49.7 days.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

void UseVirtualClock(bool on) {
    Bench& b = Bench::Get();
    std::lock_guard<std::recursive_mutex> lock(b.mutex);
    b.virtualClock = on;
}

uint32_t NowMs() {
    Bench& b = Bench::Get();
    std::lock_guard<std::recursive_mutex> lock(b.mutex);
    return b.virtualClock ? static_cast<uint32_t>(b.virtualMs) : RealMs();
}

void AdvanceMs(uint32_t ms) {
    Bench& b = Bench::Get();
    std::lock_guard<std::recursive_mutex> lock(b.mutex);
    if (b.virtualClock) b.virtualMs += ms;
}

// A real sleep keeps the bench locked, so other threads asking for the time wait it out.
void TakeTime(uint32_t ms, bool sleepWhenReal) {
    Bench& b = Bench::Get();
    std::lock_guard<std::recursive_mutex> lock(b.mutex);
    if (b.virtualClock)
        b.virtualMs += ms;
    else if (sleepWhenReal)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace simbus
