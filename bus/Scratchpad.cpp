#include <cstdint>

#include "bus/GenGlob.h"

namespace {

constexpr unsigned char WriteScratchpadCommand = 0x0F;
constexpr unsigned char ReadScratchpadCommand = 0xAA;
constexpr unsigned char CopyScratchpadCommand = 0x55;

// The single-page EEPROM type addresses its scratchpad with one byte and
// answers neither an ending offset nor a copy status.
bool OneByteAddress(int16_t memType) {
    return memType == 3;
}

// Position in the 32-byte scratchpad of the last byte written; the device
// reports it back and wants it again as the copy's authorisation.
int EndingOffset(uint16_t address, int16_t length) {
    return (address + length - 1) & 0x1F;
}

int16_t Touch(GenGlob& g, int value) {
    return g.Driver.OvTouchByte(g.SessionHandle, static_cast<int16_t>(value));
}
int16_t ReadByte(GenGlob& g) {
    return Touch(g, 0xFF);
}

bool CopyStatusGood(int16_t status, int16_t memType) {
    // A failed exchange is no status byte at all.
    if (status < 0 || status > 0xFF) return false;
    const int upper = status & 0xF0;
    // Counter devices answer with alternating bits in the upper nibble once
    // the copy has completed; the plain memory devices with a clear one.
    if (memType == 4) return upper == 0x50 || upper == 0xA0;
    return upper == 0;
}

}  // namespace

int16_t WriteScratchpad(GenGlob& g, uint16_t address, const unsigned char* data, int16_t length,
                        int16_t memType) {
    if (g.Driver.OvStrongAccess(g.SessionHandle, g.State()) != 1) return -1;

    const int lo = address & 0xFF;
    const int hi = (address >> 8) & 0xFF;
    Touch(g, WriteScratchpadCommand);
    Touch(g, lo);
    if (!OneByteAddress(memType)) Touch(g, hi);
    // A broken exchange is not an error here: the read-back below finds what
    // did not arrive.
    for (int16_t i = 0; i < length; ++i)
        if (Touch(g, data[i]) < 0) break;

    if (g.Driver.OvAccess(g.SessionHandle, g.State()) != 1) return -1;

    int16_t result = 1;
    Touch(g, ReadScratchpadCommand);
    if (OneByteAddress(memType)) {
        if (Touch(g, lo) != lo) result = -1;
    } else {
        // All three are read even after a mismatch, so the data read-back
        // below starts at the right byte.
        if (ReadByte(g) != lo) result = -1;
        if (ReadByte(g) != hi) result = -1;
        if (ReadByte(g) != EndingOffset(address, length)) result = -1;
    }
    for (int16_t i = 0; i < length; ++i)
        if (ReadByte(g) != data[i]) return -2;
    return result;
}

int16_t CopyScratchpad(GenGlob& g, uint16_t address, int16_t length, int16_t memType) {
    if (g.Driver.OvStrongAccess(g.SessionHandle, g.State()) != 1) return -1;

    Touch(g, CopyScratchpadCommand);
    if (OneByteAddress(memType)) {
        Touch(g, ValidationCode);
        // The EEPROM needs its programming time before anything else is
        // sent; it reports no status, so the wait is the only guard.
        WaitTicks(*g.TickClock, g.TickCount(), 2);
        return 1;
    }
    Touch(g, address & 0xFF);
    Touch(g, (address >> 8) & 0xFF);
    Touch(g, EndingOffset(address, length));
    return CopyStatusGood(ReadByte(g), memType) ? 1 : -1;
}
