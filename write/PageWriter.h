// Writes one page image through the destination's scratchpad.
#pragma once

#include <cstdint>

#include "bus/GenGlob.h"

// Writes `length` bytes of `data` to page `page` of the current destination
// (memory types 1, 3 and 4) in a session of its own: scratchpad write,
// read-back check, copy into memory.
//   1    written and copied
//  -1    device not selected, or gone from the bus when a data byte read
//        back differed
//  WrongAnswer  read-back header wrong, copy command not taken (on every
//        memory type) or copy status wrong
//  -2    a data byte read back differs, the device still answering
//  -200  no session could be opened
//  other negative values: a byte exchange the driver failed, its result
//        passed on
// A failed page is written again whole by the next call.
int16_t WritePage(GenGlob& g, int16_t MemType, int16_t page, const unsigned char* data, int16_t length);
