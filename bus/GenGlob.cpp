// GenGlob: the run's shared state and its session helpers (see GenGlob.h).
#include "bus/GenGlob.h"

#include <cstdio>

std::string RomText(const RomNumber& rom) {
    std::string text;
    char digits[3];
    for (int i = 7; i >= 0; --i) {
        // The mask keeps an entry to one byte, so a sign-extended -1 prints as FF. The two digits
        // and the terminator then exactly fill the three-character buffer.
        std::snprintf(digits, sizeof digits, "%.2X",
                      static_cast<unsigned>(rom[static_cast<size_t>(i)] & 0xFF));
        text += digits;
    }
    return text;
}

bool GenGlob::OpenSession() {
    SessionHandle = Driver.OvExtendedStartSession(PortNum, PortType, nullptr);
    return SessionHandle > 0;
}

void GenGlob::CloseSession() {
    Driver.OvEndSession(SessionHandle);
}
