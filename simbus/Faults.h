// Injected faults: each one named in a bench file or set from the control
// API, counted and seeded so that a run can be repeated exactly.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace simbus {

enum class FaultKind {
    // devices
    PullAfterBytes,      // pulled from the bus after so many bus bytes
    Noise,               // raw memory reads flip a bit now and then
    ScratchpadReadback,  // the first data byte of a scratchpad read-back is wrong
    ScratchpadHeader,    // the address echo of a scratchpad read-back is wrong
    CopyStatus,          // a copy does not happen and its status says so
    ExtendedRead,        // the driver's page read fails
    RegisterReadback,    // an application register read gives a wrong first byte
    ProgramFail,         // an EPROM programming call fails
    // ports
    RefuseSession,  // sessions are refused
    SetupResult,    // setup answers a given value
    SlowReset,      // resets take long
    FailReset,      // resets answer a failure
};

struct Fault {
    FaultKind kind = FaultKind::Noise;
    std::string text;       // as written, so a device file keeps it on write-back
    bool fromFile = false;  // re-armed whenever its file is read again
    int remaining = -1;     // firings left; -1 for ever
    int every = 1;          // fires on every Nth occasion only
    int value = 0;          // result to answer, milliseconds, byte budget or rate in percent
    long long occasions = 0;
    std::mt19937 rng;  // noise only; the standard fixes what mt19937 yields, so runs repeat anywhere
};

// Reads "name args..." into `out`. Returns "" or what is wrong with it.
std::string ParseFault(const std::string& text, bool forDevice, Fault& out);

// One occasion for the fault: true when it fires now.
bool Fire(Fault& fault);

}  // namespace simbus
