// Result codes and sizes shared inside the simulated bus.
#pragma once

#include <cstdint>

namespace simbus {

// Failures the stand-in driver answers with. They stay clear of the values
// the program gives a meaning of its own (-2, -3, -4 and -200), so a failing
// driver call is never mistaken for a verdict about the device's contents.
constexpr int16_t kNoDevice = -1;      // the addressed device is not on the bus
constexpr int16_t kRefused = -5;       // the device cannot do it: protected page, no such page or command
constexpr int16_t kBadHandle = -6;     // no open session with this handle
constexpr int16_t kBadArgument = -7;   // a null buffer or state, a negative count
constexpr int16_t kProgramFault = -8;  // an injected programming failure, unless the fault names another
constexpr int16_t kReadFault = -9;     // an injected extended read failure, unless the fault names another

constexpr int kPageSize = 32;
// Status memory of an EPROM: write-protect bits from address 0, used-page
// bits from 0x40 on the larger devices.
constexpr int kStatusSize = 0x80;
// The byte the EEPROM device requires after its copy and lock commands.
constexpr uint8_t kValidationCode = 0xA5;
// Longest text a caller's buffer takes, without the terminating zero.
constexpr int kTextMax = 200;

}  // namespace simbus
