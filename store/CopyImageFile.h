// The copy image file (PKF): the application register and the pages of a
// source image as lines of hexadecimal bytes, saved from and loaded into the
// page list, so one master image can be written to many devices.
//
//   APPLICATION REGISTER=xx xx xx xx xx xx xx xx
//   Page 000=xx xx ... (32 groups)
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Operator.h"
#include "read/PageInfo.h"
#include "store/AtomicFile.h"

// Converts a value into bytes. Tokens are separated by spaces: two hex
// digits give their value, one character gives its code ("A" is 0x41), a
// non-digit followed by one hex digit gives that digit ("-5" is 0x05).
// Result: bytes stored, or -1 when a token is malformed or there are more
// than `capacity` bytes; never writes past buffer[capacity - 1].
int16_t ConvertToBin(std::string_view value, unsigned char* buffer, int16_t capacity);

// The file text of the list: one line per row in row order, every line
// (the last one too) ended by `lineEnd`. An empty list gives an empty text.
std::string ImageFileText(const PageList& list, const char* lineEnd = "\r\n");

// No image reaches this size: 32 767 pages (the most a 16-bit key counter
// can look at) take 3.6 MB as the writer writes them. A file larger than this
// is not an image, and reading it would only stall the program.
constexpr uintmax_t kMaxImageFileBytes = 4u * 1024 * 1024;

// A line the loader passed over without using it: the loader's rules accept
// such a file, and a command tells the user what was left out.
struct ImageLineNote {
    ImageLineNote() = default;
    ImageLineNote(int at, std::string why, bool cut = false) : line(at), text(std::move(why)), cutOff(cut) {}
    int line = 0;      // from 1, counted as the loader splits lines
    std::string text;  // what the line is and why it was not used
    // The file ends inside this line, before its '=': the file itself was
    // cut off, and what followed it is missing.
    bool cutOff = false;
};

// Where a load puts its results. `rowsRemoved` runs when the load replaced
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
    // The file's name for messages; "" for a text that is no file.
    std::string path{};
    // Filled by the load: the lines passed over, in line order, and after a
    // format error the line and key that stopped it.
    std::vector<ImageLineNote> passedOver{};
    int badLine = 0;
    std::string badKey{};
    // After a load that succeeded: the master's ROM number from the same
    // text ("SOURCE ROM=", see store/SourceRom.h), if it names one.
    std::optional<std::string> sourceRom{};
};

// Loads the image in `text` and, when the load succeeds, replaces the list
// with it. The text ends at its first zero byte; a byte-order mark at its start
// is skipped (editors on Windows put one there); lines end at CR LF, CR or LF;
// keys are matched without regard to case and the first line of a key counts.
// Rows come out as the register, then the pages in ascending order, each
// passed to PageFormatCheck. A value that does not give exactly the row's
// bytes stops the load with an exclamation beep and "ERROR, reading file,
// incorrect format." followed by the file and the line. PageCount is set to
// the key number at which the scan stopped: 255 after an ordinary image. The
// 16-bit key counter looks at pages up to 32766 and stops at 32767 at the
// latest, so a line for page 32767 is never read. A register row with all of
// pages 0 to 32766 would be one row more than a 16-bit row index reaches: the
// last page is then rejected as a format error.
// A load that fails (a format error, or no row at all) leaves the list and
// PageCount as they were.
// Result: true when the load gave at least one row.
bool LoadPuckletText(std::string_view text, ImageLoadTarget& target);

// LoadPuckletText on the contents of a file. A file that cannot be opened, or
// is not a regular file (a folder, a pipe, a device), or is larger than
// kMaxImageFileBytes, is reported with
// op.ErrorBox("Cannot open file \"<path>\". <reason>", "Duplicon"); the list
// is then untouched and the result is false.
bool LoadPuckletFileMap(const std::string& path, ImageLoadTarget& target);

// Reads an image file for LoadPuckletText with the checks of
// LoadPuckletFileMap. Nullopt with `why` when it cannot be read: the system's
// reason, or "it is a named pipe, not a copy image file" and the like.
std::optional<std::string> ReadImageFile(const std::string& path, std::string& why);
