/*
 * Converts text to numbers by character arithmetic, with bad input reported through the return
 * value rather than an exception.
 */
#include "base/Numbers.h"

#include <limits>

uint8_t HexCharToByte(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    return 255;
}

bool DecimalToInt32(std::string_view text, int32_t& value) {
    size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos == text.size()) return false;
    // The limit is checked after each digit, so a step starts from 2147483648 at most and
    // multiplying by ten cannot overflow 64 bits.
    int64_t magnitude = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9') return false;
        magnitude = magnitude * 10 + (c - '0');
        // One past INT32_MAX still fits the negative side.
        if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
    }
    const int64_t result = negative ? -magnitude : magnitude;
    // "2147483648" passes the loop's check and is refused here, while "-2147483648" goes through.
    if (result > std::numeric_limits<int32_t>::max()) return false;
    value = static_cast<int32_t>(result);
    return true;
}
