/*
 * Turns the text of a device file into DeviceData and back. Reading starts from a blank device
 * derived from the ROM line and lays the other keys over it, so a key that is absent keeps its
 * blank value. Writing puts comments and the ROM line first, then page lines of one fixed length,
 * then a tail of variable length. Because the page lines have a fixed length, the position of each
 * can be computed, and a write-back can replace single lines inside the previous text.
 * PageLinesOffset and FormatDeviceFile must therefore agree on the layout to the character.
 */
#include "simbus/DeviceFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <set>

#include "simbus/Catalog.h"
#include "simbus/Faults.h"
#include "simbus/SimCodes.h"

namespace simbus {

namespace {

// Gives -1 for anything that is no digit; callers must test for it before they combine two digits.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string Upper(std::string s) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 0x7F can have.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Byte tokens of two hexadecimal digits separated by blanks.
bool ParseBytes(const std::string& value, std::vector<uint8_t>& out) {
    // An empty value succeeds with no bytes, so callers check the count themselves. After a
    // failure the list may hold the bytes read so far.
    out.clear();
    size_t i = 0;
    while (i < value.size()) {
        if (value[i] == ' ' || value[i] == '\t') {
            ++i;
            continue;
        }
        // A token is two digits followed by a blank or the end: "0A 1B" gives two bytes, "0A1B"
        // fails at its third character and "0A 1" for want of a second digit.
        if (i + 1 >= value.size() || HexDigit(value[i]) < 0 || HexDigit(value[i + 1]) < 0) return false;
        if (i + 2 < value.size() && value[i + 2] != ' ' && value[i + 2] != '\t') return false;
        out.push_back(static_cast<uint8_t>(HexDigit(value[i]) * 16 + HexDigit(value[i + 1])));
        i += 2;
    }
    return true;
}

bool ParseNumber(const std::string& text, long long low, long long high, long long& out) {
    const std::string t = Trim(text);
    if (t.empty()) return false;
    // from_chars stops at the first character that does not fit, so the end pointer must be
    // compared too, or "12x" would pass as 12. A number too large for long long comes back as an
    // error. The result may be overwritten even when the range check then fails.
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    return ec == std::errc() && ptr == t.data() + t.size() && out >= low && out <= high;
}

// "PAGE 012" -> 12 for prefix "PAGE ".
bool NumberedKey(const std::string& key, const std::string& prefix, long long& number) {
    if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string digits = key.substr(prefix.size());
    // ParseNumber alone would trim blanks and take a minus sign; neither may stand in a key. The
    // size test above makes sure there is at least one digit.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    return ParseNumber(digits, 0, 99999, number);
}

}  // namespace

uint8_t ErasedByte(int memType) {
    return (memType == 2 || memType == 6) ? 0xFF : 0x00;
}

bool BlankDevice(const std::string& romText, DeviceData& out) {
    if (romText.size() != 16) return false;
    DeviceData d;
    for (int i = 0; i < 8; ++i) {
        // The text runs opposite to the array: i = 0 takes characters 14 and 15, the family code,
        // into rom[0], and i = 7 takes characters 0 and 1 into rom[7].
        const int hi = HexDigit(romText[static_cast<size_t>(14 - 2 * i)]);
        const int lo = HexDigit(romText[static_cast<size_t>(15 - 2 * i)]);
        if (hi < 0 || lo < 0) return false;
        d.rom[static_cast<size_t>(i)] = static_cast<uint8_t>(hi * 16 + lo);
    }
    d.romText = Upper(romText);
    // The family code alone settles memory type and page count, and these size every vector below.
    const FamilyModel model = ModelOfFamily(d.rom[0]);
    d.memType = model.memType;
    d.pages = model.pages;
    d.memory.assign(static_cast<size_t>(d.pages) * kPageSize, ErasedByte(d.memType));
    // Only the EPROM types get status memory. Parser and writer use an empty status vector as the
    // sign of a part without status bytes and redirections.
    d.status.assign(d.memType == 2 || d.memType == 6 ? kStatusSize : 0, 0xFF);
    d.redirect.assign(static_cast<size_t>(d.pages), 0);
    d.counters.assign(static_cast<size_t>(d.pages), 0);
    out = std::move(d);
    return true;
}

// Works in two passes over the lines and stops at the first error. The result is built in a local
// copy, so `out` is untouched unless the whole text is accepted.
std::string ParseDeviceFile(const std::string& text, const std::string& fileName, DeviceData& out) {
    DeviceData d;
    bool haveRom = false;
    std::set<std::string> seen;
    int lineNo = 0;
    size_t pos = 0;
    auto fail = [&](int line, const std::string& what) {
        return fileName + ":" + std::to_string(line) + ": " + what;
    };

    // The ROM decides the model, and every other key depends on it, so ROM=
    // is taken first wherever it stands.
    std::vector<std::pair<int, std::string>> lines;
    // With <= a final LF yields one more, empty line, and an empty text yields one line. Both are
    // harmless, since the second pass skips empty lines.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        // Every CR at a line's end belongs to its ending, not to the line: a
        // comment is written back as it was read, ending in LF, and a CR left
        // on it would make that line end in CR LF, which reads back with one
        // CR fewer, so the file would change at every write-back.
        while (!line.empty() && line.back() == '\r') line.pop_back();
        ++lineNo;
        lines.emplace_back(lineNo, line);
        pos = end + 1;
    }
    for (const auto& [no, line] : lines) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos || Upper(line.substr(0, eq)) != "ROM") continue;
        if (haveRom) return fail(no, "a second ROM= line");
        const std::string rom = Trim(line.substr(eq + 1));
        // BlankDevice replaces all of d, so nothing may be stored in d before this pass is over.
        if (!BlankDevice(rom, d)) return fail(no, "ROM= needs sixteen hexadecimal digits, family code last");
        haveRom = true;
    }
    if (!haveRom) return fail(1, "no ROM= line");

    const std::string model = "family " + d.romText.substr(14, 2) + " (memory type " +
                              std::to_string(d.memType) + ", " + std::to_string(d.pages) + " pages)";
    for (const auto& [no, raw] : lines) {
        const std::string line = Trim(raw);
        if (line.empty()) continue;
        if (line[0] == '#') {
            // The raw line is kept, not the trimmed one, so an indented comment keeps its
            // indentation when written back.
            d.comments.push_back(raw);
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return fail(no, "expected KEY=value, found '" + line + "'");
        const std::string key = Upper(Trim(line.substr(0, eq)));
        const std::string value = line.substr(eq + 1);
        if (key == "ROM") continue;
        // FAULT may be repeated, as each line adds one fault. Testing for it first keeps it out of
        // the set of seen keys.
        if (key != "FAULT" && !seen.insert(key).second) return fail(no, key + " given twice");

        std::vector<uint8_t> bytes;
        long long n = 0;
        if (NumberedKey(key, "PAGE ", n)) {
            // ParseNumber has already ruled out negative numbers, so only the upper bound is left
            // to check.
            if (n >= d.pages) return fail(no, "page " + std::to_string(n) + " does not exist on " + model);
            if (!ParseBytes(value, bytes) || bytes.size() != kPageSize)
                return fail(no, "a page needs 32 bytes of two hexadecimal digits each");
            // Page n starts at byte n * 32, so page 2 fills bytes 64 to 95.
            std::copy(bytes.begin(), bytes.end(), d.memory.begin() + n * kPageSize);
        } else if (key == "APPLICATION REGISTER") {
            if (d.memType != 3)
                return fail(no, "only memory type 3 has an application register, not " + model);
            if (!ParseBytes(value, bytes) || bytes.size() != 8)
                return fail(no, "the application register needs 8 bytes of two hexadecimal digits each");
            std::copy(bytes.begin(), bytes.end(), d.appReg.begin());
        } else if (key == "LOCKED") {
            if (d.memType != 3) return fail(no, "only memory type 3 has a register to lock, not " + model);
            if (!ParseNumber(value, 0, 1, n)) return fail(no, "LOCKED= takes 0 or 1");
            d.locked = n == 1;
        } else if (NumberedKey(key, "STATUS ", n)) {
            if (d.status.empty()) return fail(no, "only EPROM devices have status memory, not " + model);
            if (n >= kStatusSize) return fail(no, "status addresses go from 000 to 127");
            if (!ParseBytes(value, bytes) || bytes.size() != 1)
                return fail(no, "a status byte is two hexadecimal digits");
            d.status[static_cast<size_t>(n)] = bytes[0];
        } else if (NumberedKey(key, "REDIRECT ", n)) {
            long long target = 0;
            if (d.status.empty()) return fail(no, "only EPROM devices redirect pages, not " + model);
            if (n >= d.pages) return fail(no, "page " + std::to_string(n) + " does not exist on " + model);
            if (!ParseNumber(value, 0, 255, target)) return fail(no, "REDIRECT takes a page number 0 to 255");
            // A redirection leads to a page of the part; one that leads off
            // its end could never be read, and a reader would chase nothing.
            if (target >= d.pages)
                return fail(no, "REDIRECT " + key.substr(9) + "=" + std::to_string(target) +
                                    " leads to page " + std::to_string(target) + ", which " + model +
                                    " does not have");
            d.redirect[static_cast<size_t>(n)] = static_cast<uint8_t>(target);
        } else if (NumberedKey(key, "COUNTER ", n)) {
            if (d.memType != 4) return fail(no, "only memory type 4 has write-cycle counters, not " + model);
            if (n >= d.pages) return fail(no, "page " + std::to_string(n) + " does not exist on " + model);
            long long count = 0;
            // The upper limit is the largest uint32_t, so the cast below loses nothing.
            if (!ParseNumber(value, 0, 4294967295LL, count))
                return fail(no, "COUNTER takes a decimal number");
            d.counters[static_cast<size_t>(n)] = static_cast<uint32_t>(count);
        } else if (key == "TAMPER") {
            if (d.memType != 4) return fail(no, "only memory type 4 has tamper bytes, not " + model);
            if (!ParseBytes(value, bytes) || bytes.size() != 4)
                return fail(no, "TAMPER needs 4 bytes of two hexadecimal digits each");
            std::copy(bytes.begin(), bytes.end(), d.tamper.begin());
        } else if (key == "FAULT") {
            // The parsed fault serves only to check the line; what the device keeps is the trimmed
            // text, so write-back repeats the user's wording. Whether it fits is asked last, since
            // that needs a fault that parsed.
            Fault f;
            std::string problem = ParseFault(Trim(value), true, f);
            if (problem.empty()) problem = FaultFitsDevice(f, d.memType, d.pages);
            if (!problem.empty()) return fail(no, problem);
            d.faults.push_back(Trim(value));
        } else {
            return fail(no, "unknown key '" + line.substr(0, eq) + "'");
        }
    }
    out = std::move(d);
    return "";
}

namespace {

// Two digits per byte value, made once: the write-back formats every page of
// a device, and a formatted call per byte made that the cost of a write.
struct HexTable {
    char digits[256][2];
    HexTable() {
        const char* hex = "0123456789ABCDEF";
        for (int b = 0; b < 256; ++b) {
            digits[b][0] = hex[b >> 4];
            digits[b][1] = hex[b & 0xF];
        }
    }
};
const HexTable kHex;

// "%.2X " for each byte into `out`, which holds 3 * count characters.
void PutHexBytes(const uint8_t* bytes, size_t count, char* out) {
    for (size_t i = 0; i < count; ++i) {
        out[3 * i] = kHex.digits[bytes[i]][0];
        out[3 * i + 1] = kHex.digits[bytes[i]][1];
        out[3 * i + 2] = ' ';
    }
}

}  // namespace

std::string HexBytes(const uint8_t* bytes, size_t count) {
    // Each byte takes three characters, so the text ends in a blank, which ParseBytes skips when
    // the value is read again.
    std::string s(3 * count, ' ');
    PutHexBytes(bytes, count, s.data());
    return s;
}

void PutPageLine(const DeviceData& d, int page, char* out) {
    // Page numbers stay below 1000: the largest part has 256 pages.
    std::memcpy(out, "Page 000=", 9);
    // Page 137 gives 137 / 100 = 1, then 13 % 10 = 3, then 137 % 10 = 7.
    out[5] = static_cast<char>('0' + page / 100);
    out[6] = static_cast<char>('0' + page / 10 % 10);
    out[7] = static_cast<char>('0' + page % 10);
    PutHexBytes(d.memory.data() + static_cast<size_t>(page) * kPageSize, kPageSize, out + 9);
    // Nine characters of key and 96 of bytes put the LF at index 105. No terminating zero is
    // written, so the line can go into the middle of a longer text.
    out[kPageLineSize - 1] = '\n';
}

size_t PageLinesOffset(const DeviceData& d) {
    size_t offset = 0;
    for (const std::string& c : d.comments) offset += c.size() + 1;
    // The 4 is "ROM=", and the last 1 is its LF. Without comments the pages begin at 4 + 16 + 1 =
    // 21; one comment of ten characters moves them to 32.
    return offset + 4 + d.romText.size() + 1;
}

// Leaves out values a blank device already has, as parsing restores them. The application register
// is the exception: memory type 3 gets its line in any case.
std::string FormatDeviceFileTail(const DeviceData& d) {
    std::string s;
    char key[48];
    if (d.memType == 3) {
        s += "APPLICATION REGISTER=" + HexBytes(d.appReg.data(), d.appReg.size()) + "\n";
        if (d.locked) s += "LOCKED=1\n";
    }
    for (size_t a = 0; a < d.status.size(); ++a) {
        if (d.status[a] == 0xFF) continue;
        std::snprintf(key, sizeof key, "STATUS %.3d=%.2X\n", static_cast<int>(a), d.status[a]);
        s += key;
    }
    // Every part has a redirect entry per page, but the parser accepts the key only where status
    // memory exists, so the loop does not run without it.
    for (size_t p = 0; p < d.redirect.size() && !d.status.empty(); ++p) {
        if (d.redirect[p] == 0) continue;
        std::snprintf(key, sizeof key, "REDIRECT %.3d=%d\n", static_cast<int>(p), d.redirect[p]);
        s += key;
    }
    if (d.memType == 4) {
        for (size_t p = 0; p < d.counters.size(); ++p) {
            if (d.counters[p] == 0) continue;
            // %lu expects an unsigned long, and uint32_t need not be that type.
            std::snprintf(key, sizeof key, "COUNTER %.3d=%lu\n", static_cast<int>(p),
                          static_cast<unsigned long>(d.counters[p]));
            s += key;
        }
        if (d.tamper != std::array<uint8_t, 4>{}) s += "TAMPER=" + HexBytes(d.tamper.data(), 4) + "\n";
    }
    for (const std::string& f : d.faults) s += "FAULT=" + f + "\n";
    return s;
}

std::string FormatDeviceFile(const DeviceData& d) {
    std::string s;
    const size_t pagesAt = PageLinesOffset(d);
    s.reserve(pagesAt + static_cast<size_t>(d.pages) * kPageLineSize + 64);
    for (const std::string& c : d.comments) s += c + "\n";
    s += "ROM=" + d.romText + "\n";
    // The text is exactly pagesAt long here. Resizing opens a gap for the page lines, which the
    // loop then fills completely, so no filler character remains.
    s.resize(pagesAt + static_cast<size_t>(d.pages) * kPageLineSize);
    for (int p = 0; p < d.pages; ++p)
        PutPageLine(d, p, s.data() + pagesAt + static_cast<size_t>(p) * kPageLineSize);
    s += FormatDeviceFileTail(d);
    return s;
}

std::string ReformatDeviceFile(const DeviceData& d, const std::vector<uint8_t>& before,
                               const std::string& text) {
    const size_t pagesAt = PageLinesOffset(d);
    const size_t pagesEnd = pagesAt + static_cast<size_t>(d.pages) * kPageLineSize;
    // Without a matching earlier memory, or with a text too short to hold all page lines, nothing
    // can be reused and the whole file is formatted.
    if (before.size() != d.memory.size() || text.size() < pagesEnd) return FormatDeviceFile(d);
    // Comments and ROM line are taken over unchecked, so the caller must pass a text made with the
    // same ones. With no comments, page 3 is then found at 21 + 3 * 106 = 339.
    std::string s(text, 0, pagesEnd);
    for (int p = 0; p < d.pages; ++p) {
        const size_t at = static_cast<size_t>(p) * kPageSize;
        if (std::memcmp(d.memory.data() + at, before.data() + at, kPageSize) != 0)
            PutPageLine(d, p, s.data() + pagesAt + static_cast<size_t>(p) * kPageLineSize);
    }
    // The tail is always made anew, because its lines come and go with their values and have no
    // fixed place.
    s += FormatDeviceFileTail(d);
    return s;
}

}  // namespace simbus
