#include "write/PageWriter.h"

int16_t WritePage(GenGlob& g, int16_t MemType, int16_t page, const unsigned char* data, int16_t length) {
    // The device takes 16-bit addresses; a larger product wraps as it would
    // on the device.
    const auto address = static_cast<uint16_t>(page * length);
    return WithSession(g, [&]() -> int16_t {
        int16_t r = WriteScratchpad(g, address, data, length, MemType);
        // A device pulled while its scratchpad is read back leaves the idle
        // bus's bytes: a difference that is its absence, not a memory that
        // kept other bytes. Counted as a failure, pulls spread over a long
        // session would add up to a failure message for a healthy device.
        if (r == -2 && g.Driver.OvAccess(g.SessionHandle, g.State()) != 1) r = -1;
        if (r == 1) r = CopyScratchpad(g, address, length, MemType);
        return r < 0 ? r : int16_t{1};
    });
}
