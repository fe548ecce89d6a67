// What the simulator makes of a family code: the memory model a device of
// that family answers with and how many pages it has. Kept apart from the
// program's own catalog on purpose: the bus must not learn from the program.
#pragma once

#include <cstdint>

namespace simbus {

struct FamilyModel {
    int memType =
        0;  // 0 none, 1 RAM, 2 EPROM, 3 EEPROM page + register, 4 RAM with counters, 5 secure, 6 ROM
    int pages = 0;
    const char* name = "";
};

// Unknown families answer as devices without memory.
FamilyModel ModelOfFamily(uint8_t family);

}  // namespace simbus
