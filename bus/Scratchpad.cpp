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

// Sends a byte the device only listens to. Nothing on the bus may pull a
// listened-to byte low, so it must come back as sent; a changed echo means
// it did not reach the device whole (it left, or a collision). Result: 1
// sent; WrongAnswer echo changed; a failing driver result as the driver gave
// it.
int16_t Send(GenGlob& g, int value) {
    const int16_t seen = Touch(g, value);
    if (seen < 0) return seen;
    return seen == value ? int16_t{1} : WrongAnswer;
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

    // From here on every byte is an answer; a failed exchange is no answer
    // at all, and its driver result is what the caller gets.
    int16_t result = 1;
    const int16_t command = Touch(g, ReadScratchpadCommand);
    if (command < 0) return command;
    const auto expect = [&](int16_t seen, int wanted) -> bool {
        if (seen < 0) {
            result = seen;
            return false;
        }
        if (seen != wanted) result = WrongAnswer;
        return true;
    };
    if (OneByteAddress(memType)) {
        if (!expect(Touch(g, lo), lo)) return result;
    } else {
        // All three are read even after a mismatch, so the data read-back
        // below starts at the right byte.
        if (!expect(ReadByte(g), lo)) return result;
        if (!expect(ReadByte(g), hi)) return result;
        if (!expect(ReadByte(g), EndingOffset(address, length))) return result;
    }
    for (int16_t i = 0; i < length; ++i) {
        const int16_t seen = ReadByte(g);
        if (seen < 0) return seen;
        if (seen != data[i]) return -2;
    }
    return result;
}

int16_t CopyScratchpad(GenGlob& g, uint16_t address, int16_t length, int16_t memType) {
    if (g.Driver.OvStrongAccess(g.SessionHandle, g.State()) != 1) return -1;

    // A copy command that did not arrive whole copies nothing: the page
    // still holds its old bytes, so it must not count as written.
    int16_t sent = Send(g, CopyScratchpadCommand);
    if (OneByteAddress(memType)) {
        if (sent != 1) return sent;
        sent = Send(g, ValidationCode);
        // The EEPROM needs its programming time before anything else is
        // sent; it reports no status, so the wait is the only guard. A code
        // whose echo went wrong may still have started it.
        WaitTicks(*g.TickClock, g.TickCount(), 2);
        return sent;
    }
    for (const int value : {address & 0xFF, (address >> 8) & 0xFF, EndingOffset(address, length)}) {
        if (sent != 1) return sent;
        sent = Send(g, value);
    }
    if (sent != 1) return sent;
    const int16_t status = ReadByte(g);
    if (status < 0) return status;
    return CopyStatusGood(status, memType) ? int16_t{1} : WrongAnswer;
}
