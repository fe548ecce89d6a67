/*
 * Maps a family code to its memory model through a fixed table and computes the check byte that
 * closes a ROM number. Both functions are pure: they share no state and need no order of calls.
 */
#include "simbus/Catalog.h"

namespace simbus {

namespace {
struct Row {
    uint8_t family;
    FamilyModel model;
};

// Family holds the code without its top bit, since the lookup strips that bit before it compares.
constexpr Row kRows[] = {
    {0x00, {0, 0, "--"}},    {0x01, {0, 0, "PK01"}},  {0x02, {5, 3, "PK02"}},   {0x04, {1, 16, "PK04"}},
    {0x05, {0, 0, "PK05"}},  {0x06, {1, 16, "PK06"}}, {0x08, {1, 4, "PK08"}},   {0x09, {2, 4, "PK09"}},
    {0x0A, {1, 64, "PK0A"}}, {0x0B, {2, 64, "PK0B"}}, {0x0C, {1, 256, "PK0C"}}, {0x0F, {2, 256, "PK0F"}},
    {0x10, {0, 0, "PK10"}},  {0x11, {2, 2, "PK11"}},  {0x12, {2, 4, "PK12"}},   {0x13, {2, 16, "PK13"}},
    {0x14, {3, 1, "PK14"}},  {0x16, {0, 0, "PK16"}},  {0x18, {4, 4, "PK18"}},   {0x1A, {4, 16, "PK1A"}},
    {0x1B, {0, 0, "PK1B"}},  {0x1C, {4, 4, "PK1C"}},  {0x1D, {4, 16, "PK1D"}},  {0x20, {6, 4, "PK20"}},
    {0x21, {1, 16, "PK21"}}, {0x23, {6, 16, "PK23"}}, {0x40, {1, 16, "PK40"}},
};
}  // namespace

FamilyModel ModelOfFamily(uint8_t family) {
    // The top bit marks a variant of the same part; the adapter's identity
    // device (0x81) thereby answers like the ROM-only PK01.
    const uint8_t slot = family & 0x7F;
    for (const Row& row : kRows)
        if (row.family == slot) return row.model;
    // The default model has memType 0 and no pages, so callers need no separate test for an
    // unknown code.
    return FamilyModel{};
}

uint8_t RomCrc8(const uint8_t* bytes, int count) {
    uint8_t crc = 0;
    for (int i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            // Bits go in lowest first, hence the right shift and 0x8C, the polynomial's low byte
            // 0x31 with its bits reversed.
            const bool mix = (crc ^ b) & 1;
            crc >>= 1;
            if (mix) crc ^= 0x8C;
            b >>= 1;
        }
    }
    return crc;
}

}  // namespace simbus
