// Time as the simulated hardware sees it.
#pragma once

#include <cstdint>

namespace simbus {

// Simulated hardware takes `ms`: on the virtual clock time moves on at once;
// on the real clock the call sleeps only when `sleepWhenReal` is set (a slow
// reset a person is meant to notice), otherwise it returns at once.
void TakeTime(uint32_t ms, bool sleepWhenReal);

}  // namespace simbus
