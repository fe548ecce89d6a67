#include "bus/AdapterProbe.h"

std::array<bool, 16> ProbeAdapters(GenGlob& g, int16_t portType) {
    std::array<bool, 16> answers{};
    for (int16_t port = 0; port < 16; ++port) {
        const int32_t h = g.Driver.OvExtendedStartSession(port, portType, nullptr);
        if (h <= 0) continue;
        const int16_t setup = g.Driver.OvSetup(h);
        if (setup == 1 || setup == 2) {
            const int16_t reset = g.Driver.OvTouchReset(h);
            answers[static_cast<size_t>(port)] = reset >= 0 && reset <= 2;
        }
        g.Driver.OvEndSession(h);
    }
    return answers;
}
