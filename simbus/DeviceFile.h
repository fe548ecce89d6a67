// A device file (*.pkd): the whole state of one simulated device as plain
// text, in the copy image file's syntax plus keys of the simulator's own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace simbus {

struct DeviceData {
    std::array<uint8_t, 8> rom{};  // family code first
    std::string romText;           // sixteen upper-case digits, family code last
    int memType = 0;
    int pages = 0;
    std::vector<uint8_t> memory;  // pages * 32
    std::array<uint8_t, 8> appReg{};
    bool locked = false;
    std::vector<uint8_t> status;     // EPROM status memory, erased 0xFF
    std::vector<uint8_t> redirect;   // per page, 0 when not redirected
    std::vector<uint32_t> counters;  // write cycles per page
    std::array<uint8_t, 4> tamper{};
    std::vector<std::string> faults;    // FAULT= values, kept as written
    std::vector<std::string> comments;  // '#' lines, kept at the top
};

// Value of an erased memory byte: EPROM cells start with every bit set.
uint8_t ErasedByte(int memType);

// A blank device of the family the ROM text names. False for a text that is
// not sixteen hexadecimal digits.
bool BlankDevice(const std::string& romText, DeviceData& out);

// Parses a device file. Returns "" or "<fileName>:<line>: <what is wrong>".
std::string ParseDeviceFile(const std::string& text, const std::string& fileName, DeviceData& out);

// The file text: ROM, then every page of the device in ascending order, so
// the file shows the whole memory, then the keys for register, status,
// redirection, counters and faults that differ from a blank part.
std::string FormatDeviceFile(const DeviceData& data);

// "%.2X " for each byte: the value syntax of page lines.
std::string HexBytes(const uint8_t* bytes, size_t count);

// A page line as FormatDeviceFile writes it: "Page NNN=", 32 bytes, LF.
constexpr size_t kPageLineSize = 9 + 3 * 32 + 1;
// Where the page lines begin in FormatDeviceFile's text: after the comments
// and the ROM line.
size_t PageLinesOffset(const DeviceData& data);
// Writes page `page`'s line into `out` (kPageLineSize characters).
void PutPageLine(const DeviceData& data, int page, char* out);
// The keys FormatDeviceFile writes after the pages.
std::string FormatDeviceFileTail(const DeviceData& data);

// FormatDeviceFile(data), given `text` = FormatDeviceFile of the same device
// when its memory was `before`: only the page lines whose memory changed are
// formatted again, so writing back after each page costs what that page
// costs, not what the whole device costs.
std::string ReformatDeviceFile(const DeviceData& data, const std::vector<uint8_t>& before,
                               const std::string& text);

}  // namespace simbus
