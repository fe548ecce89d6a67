#include "write/PageWriter.h"

int16_t WritePage(GenGlob& g, int16_t MemType, int16_t page, const unsigned char* data, int16_t length) {
    // The device takes 16-bit addresses; a larger product wraps as it would
    // on the device.
    const auto address = static_cast<uint16_t>(page * length);
    return WithSession(g, [&]() -> int16_t {
        int16_t r = WriteScratchpad(g, address, data, length, MemType);
        if (r == 1) r = CopyScratchpad(g, address, length, MemType);
        return r < 0 ? r : int16_t{1};
    });
}
