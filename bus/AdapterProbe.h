// Which ports of a port type have an adapter that answers, for the port
// dialog to point out. Each port is tried once: a session, the adapter's
// setup and one bus reset; every session opened is ended before the next
// port is tried.
#pragma once

#include <array>
#include <cstdint>

#include "bus/GenGlob.h"

std::array<bool, 16> ProbeAdapters(GenGlob& g, int16_t portType);
