// What a finished copy is checked against: the destination is read back
// page by page and compared with what the copy wrote into it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "read/PageInfo.h"

// One read-back and the bytes of one row it must show. A row's bytes may
// span two device pages (an EPROM row shorter than a page lands at an
// address of its own), so a row can need two checks.
struct VerifyCheck {
    int16_t Kind = KindPage;  // KindPage, or KindAppRegister for the register
    int16_t Page = 0;         // device page to read
    int16_t Row = 0;          // row of the page list whose bytes are expected
    int16_t RowOffset = 0;    // first expected byte in the row
    int16_t PageOffset = 0;   // where that byte sits in the page read back
    int16_t Count = 0;        // bytes compared
};

// The checks for `list` written to a destination of memory type `memType`,
// in row order. Only what the copy wrote: pages outside the list, counters
// and tamper bytes are not compared.
std::vector<VerifyCheck> VerifyPlan(const PageList& list, int16_t memType);

struct VerifyDifference {
    bool Register = false;  // in the application register
    int16_t Page = 0;       // device page (not for the register)
    int16_t Byte = 0;       // offset in the page or register
    int Expected = 0;
    int Actual = -1;  // -1: the read gave fewer bytes
};

// The first difference between the expected bytes of `check` and what was
// read back, or nothing when they agree.
std::optional<VerifyDifference> CompareReadBack(const VerifyCheck& check, const PageInfo& row,
                                                const PageInfo& readBack);

// The operator's message for a difference.
std::string DifferenceMessage(const VerifyDifference& d);
