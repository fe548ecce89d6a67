// Blank check and programming of one-time-programmable EPROM pages.
#pragma once

#include <cstdint>
#include <string>

#include "bus/GenGlob.h"
#include "read/PageInfo.h"

// Reads page `page` of the current destination in a session of its own.
//   1    blank (all 32 bytes 0xFF) and not redirected
//  -3    a byte is not blank
//  -4    the page is redirected (reported even when it is not blank)
//  -200  no session could be opened
//   0 or negative: the failing page read's result
int16_t Empty(GenGlob& g, int16_t page);

// The operator's write-protect choice, read at the moment a page is finished.
struct ProtectChoice {
    bool ProtectAll = true;  // "WP All Copy Pages"
    int WPStartSpin = 0;     // "WP Range Only": pages WPStartSpin..WPEndSpin
    int WPEndSpin = 0;
};

// Programs `row` into page row.PageNum of the current destination, a device
// of `PageCount` pages, in a session of its own: the used-page bit, the data
// bytes from row.Written on (row.Written advances with every byte
// programmed, so an interrupted page resumes where it stopped), then the
// write-protect bit when the choice covers the page. StatusLabel receives the
// progress text.
//   1    programmed (and protected when due)
//  -200  no session could be opened
//  -5    the row's page number has no status bits on this device; nothing sent
//   otherwise the failing programming call's result
int16_t ProgramPage(GenGlob& g, PageInfo& row, int16_t PageCount, const ProtectChoice& protect,
                    std::string& StatusLabel);

constexpr int16_t NoSuchEpromPage = -5;

// Data address that byte `i` of `row` is programmed at: the row's page
// number times its length, plus i, kept to 16 bits.
uint16_t EpromDataAddress(const PageInfo& row, int16_t i);
