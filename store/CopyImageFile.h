// The copy image file (PKF): the application register and the pages of a
// source image as lines of hexadecimal bytes, saved from and loaded into the
// page list, so one master image can be written to many devices.
//
//   APPLICATION REGISTER=xx xx xx xx xx xx xx xx
//   Page 000=xx xx ... (32 groups)
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/Operator.h"
#include "read/PageInfo.h"
#include "store/AtomicFile.h"

// Converts a value into bytes. Tokens are separated by spaces: two hex
// digits give their value, one character gives its code ("A" is 0x41), a
// non-digit followed by one hex digit gives that digit ("-5" is 0x05).
// Result: bytes stored, or -1 when a token is malformed or there are more
// than `capacity` bytes; never writes past buffer[capacity - 1].
int16_t ConvertToBin(std::string_view value, unsigned char* buffer, int16_t capacity);

// The file text of the list: one line per row in row order, every line
// (the last one too) ended by CR LF. An empty list gives an empty text.
std::string ImageFileText(const PageList& list);

// Where a load puts its results. `rowsRemoved` runs when the load removed
// at least one earlier row: the owner resets its page reader and empties the
// source's type and ROM labels.
struct ImageLoadTarget {
    PageList& list;
    int16_t& PageCount;
    Operator& op;
    std::function<void()> rowsRemoved;
    // Set when the file could not be opened or read at all (the error box
    // has been shown and the list is unchanged).
    bool unreadable = false;
};

// Replaces the list with the image in `text`. The text ends at its first zero
// byte; lines end at CR LF, CR or LF; keys are matched without regard to case
// and the first line of a key counts. Rows come out as the register, then the
// pages in ascending order, each passed to PageFormatCheck. A value that does
// not give exactly the row's bytes stops the load with an exclamation beep and
// "ERROR, reading file, incorrect format.", keeping the rows before it.
// PageCount is set to the key number at which the scan stopped: 255 after an
// ordinary image, -1 when the register line was rejected. The 16-bit key
// counter looks at pages up to 32766 and stops at 32767 at the latest, so a
// line for page 32767 is never read. A register row with all of pages 0 to
// 32766 would be one row more than a 16-bit row index reaches: the last page
// is then rejected as a format error.
// Result: true when the list holds at least one row.
bool LoadPuckletText(std::string_view text, ImageLoadTarget& target);

// LoadPuckletText on the contents of a file. A file that cannot be opened is
// reported with op.ErrorBox("Cannot open file \"<path>\". <reason>",
// "Duplicon"); the list is then untouched and the result is false.
bool LoadPuckletFileMap(const std::string& path, ImageLoadTarget& target);
