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

// The check byte of a ROM number: CRC-8 (x^8+x^5+x^4+1) of the seven bytes
// before it, as every device's last ROM byte holds it.
uint8_t RomCrc8(const uint8_t* bytes, int count);

}  // namespace simbus
