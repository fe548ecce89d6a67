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
    KillAfterBytes,      // the program driving the bus dies after so many bus bytes
    Noise,               // raw memory reads flip a bit now and then
    ScratchpadReadback,  // the first data byte of a scratchpad read-back is wrong
    ScratchpadHeader,    // the address echo of a scratchpad read-back is wrong
    CopyStatus,          // a copy does not happen and its status says so
    ExtendedRead,        // the driver's page read fails
    RegisterReadback,    // an application register read gives a wrong first byte
    ProgramFail,         // an EPROM programming call fails
    StuckBit,            // one bit of one memory byte keeps a fixed level whatever is written
    LostWrite,           // writes into a page report success and leave it as it was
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
    int value = 0;          // result to answer, milliseconds, byte budget or rate in whole percent
    int thousandths = 0;    // noise: the rate's thousandths of a percent beyond `value`
    long long occasions = 0;
    std::mt19937 rng;  // noise only; the standard fixes what mt19937 yields, so runs repeat anywhere
    // Where a stuck bit or a lost write sits. The fault is parsed before the
    // device it belongs to is known, so a page left out is kept as a number
    // drawn from the seed and taken modulo the device's pages when used.
    int page = -1;  // -1: not named, pageDraw decides
    uint32_t pageDraw = 0;
    int byte = 0;
    int bit = 0;  // a stuck bit's level is in `value`
};

// Reads "name args..." into `out`. Returns "" or what is wrong with it.
std::string ParseFault(const std::string& text, bool forDevice, Fault& out);

// One occasion for the fault: true when it fires now.
bool Fire(Fault& fault);

// The page a stuck bit or lost write sits on, on a device with `pages` pages.
int FaultPage(const Fault& fault, int pages);

// Whether a parsed device fault can sit on a device of this memory type and
// page count. Returns "" or what is wrong.
std::string FaultFitsDevice(const Fault& fault, int memType, int pages);

}  // namespace simbus
