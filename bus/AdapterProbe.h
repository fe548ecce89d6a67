// Which ports of a port type have an adapter, for the port dialog and the
// gang window to point out, and only when the operator asks: other
// equipment may hang on a PC's ports. A port has an adapter when a driver
// session opens on it; the session is ended at once. Nothing is sent: no
// setup, no bus reset.
#pragma once

#include <array>
#include <cstdint>

#include "bus/GenGlob.h"

std::array<bool, 16> ProbeAdapters(GenGlob& g, int16_t portType);
