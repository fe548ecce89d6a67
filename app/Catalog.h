// The device types the program knows, keyed by family code. The catalog is
// built into the program as text (CatalogText) and parsed once at start.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Numbers.h"

// One device type. MemType: 0 nothing to copy or unknown, 1 read/write
// through a scratchpad, 2 EPROM, 3 one EEPROM page with an application
// register, 4 read/write with write-cycle counters, 5 secure key memory,
// 6 read only.
struct InfoType {
    uint8_t MemType = 0;
    int16_t Pages = 0;
    std::string Name;
};

struct TypeCatalog {
    // One slot per family code 0x00..0x80; a slot no row fills stays empty
    // (MemType 0, Pages 0, no name).
    std::array<InfoType, 129> Types{};
    // Rows in the text: whole groups of 14 lines.
    int16_t TypeCount = 0;

    // Fills Types and TypeCount from the catalog lines, 14 per row. A row
    // whose family line is not two hexadecimal digits is skipped; a later
    // row with the same family code replaces an earlier one.
    void ParseTypes(const std::vector<std::string>& lines);

    // The slot of a device: its family byte with the top bit cleared, so
    // slot 128 is never looked up.
    const InfoType& Lookup(int familyByte) const;
};

// The built-in catalog: 27 rows of 14 lines.
const std::vector<std::string>& CatalogText();
