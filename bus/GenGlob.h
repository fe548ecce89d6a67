// State shared by every part of the program for the whole run, and the bus
// primitives several of them use.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "bus/Clock.h"
#include "bus/Driver.h"

// A ROM number as the driver delivers it: eight entries of one byte value
// each, family code first.
using RomNumber = std::array<int16_t, 8>;

// Sixteen upper-case hexadecimal digits, entry 7 first, the family code last:
// the way a ROM number is shown and compared.
std::string RomText(const RomNumber& rom);

struct GenGlob {
    DriverTable Driver;                                     // the fourteen driver functions
    Clock* TickClock = nullptr;                             // millisecond tick seam; never null once set up
    int32_t SessionHandle = 0;                              // above 0 while a session is open
    std::array<unsigned char, OVFS_STATE_SIZE> StateBuf{};  // current device, search position
    int16_t PortNum = 0;                                    // the verified port in use (-1: none known)
    int16_t PortType = 0;
    int16_t PortState = 0;    // port selection state (1, 2, 3, 4, 10)
    std::string ProgramName;  // "Duplicon"
    std::string MsgTitle;     // title of every warning and information box

    explicit GenGlob(Clock* clock = &DefaultClock()) : TickClock(clock) {}

    uint32_t TickCount() const { return TickClock->TickCount(); }
    void* State() { return StateBuf.data(); }

    // Opens a driver session on PortNum/PortType into SessionHandle.
    // False (and nothing else called) when the driver gives 0 or less.
    bool OpenSession();
    // Ends the session held in SessionHandle.
    void CloseSession();
};

// Every device operation follows the same rule: its own session on the
// verified port, -200 without any further call when none can be opened, the
// session closed before the step ends.
template <class Work>
int16_t WithSession(GenGlob& g, Work&& work) {
    if (!g.OpenSession()) return -200;
    const int16_t r = work();
    g.CloseSession();
    return r;
}

// A device that was selected but then answered wrongly: a header or an echo
// that came back changed, or a copy status that says the copy did not
// happen. Unlike -1 (not selected: not on the bus) it counts as a failure,
// so a device that stays on the bus and keeps answering wrongly ends its copy
// with a message instead of being retried for as long as it stays.
constexpr int16_t WrongAnswer = -202;

// Scratchpad primitives shared by the page writer. Both run inside an open
// session on the destination that discovery left current in StateBuf.
//   WriteScratchpad: 1 written and read back equal; -1 device not selected;
//                    WrongAnswer header read back wrong; -2 a data byte read
//                    back differs.
//   CopyScratchpad:  1 copied; -1 device not selected; WrongAnswer a command
//                    byte that came back changed or a wrong status.
// A byte exchange of the read-back or the copy that the driver fails ends the
// routine with the driver's negative result (-1: the device did not answer).
int16_t WriteScratchpad(GenGlob& g, uint16_t address, const unsigned char* data, int16_t length,
                        int16_t memType);
int16_t CopyScratchpad(GenGlob& g, uint16_t address, int16_t length, int16_t memType);

// The byte that the EEPROM type (memory type 3) requires after its copy and
// lock commands.
constexpr unsigned char ValidationCode = 0xA5;
