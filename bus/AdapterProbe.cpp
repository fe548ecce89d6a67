/*
 * Tries ports 0 to 15 in turn; each handle stays local and is ended before the next port is tried.
 */
#include "bus/AdapterProbe.h"

std::array<bool, 16> ProbeAdapters(GenGlob& g, int16_t portType) {
    std::array<bool, 16> answers{};
    for (int16_t port = 0; port < 16; ++port) {
        const int32_t h = g.Driver.OvExtendedStartSession(port, portType, nullptr);
        if (h <= 0) continue;
        g.Driver.OvEndSession(h);
        answers[static_cast<size_t>(port)] = true;
    }
    return answers;
}
