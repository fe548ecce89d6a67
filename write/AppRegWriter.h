// Writes and locks the application register of the single-page EEPROM type.
#pragma once

#include <cstdint>

#include "bus/GenGlob.h"

// Writes the 8 bytes at `data` to the register of the current destination and
// reads them back, up to six times, in a session of its own.
//   1    written and read back equal
//  -1    device not selected, or a block not exchanged whole
//  -2    the register read back differs on the last attempt
//  -200  no session could be opened
int16_t WriteApplicationReg(GenGlob& g, const unsigned char* data);

// Locks the register for good, then gives the device 100 ms to burn the lock.
//   1 locked; -1 device not selected or the block not exchanged whole;
//  -200 no session could be opened.
int16_t LockApplicationReg(GenGlob& g);
