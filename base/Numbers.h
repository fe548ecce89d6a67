// Reading numbers out of text, the way the catalog, the image file and the
// settings store all need it, below every one of them.
#pragma once

#include <cstdint>
#include <string_view>

// Value of one hexadecimal digit character: "0".."9" give 0..9, "A".."F"
// and "a".."f" give 10..15. Any other character gives 255, which no caller
// mistakes for a digit.
uint8_t HexCharToByte(char c);

// Decimal text to a signed 32-bit number: leading blanks, an optional sign
// and at least one digit, nothing after. False (value untouched) for any
// other text and for numbers outside 32 bits.
bool DecimalToInt32(std::string_view text, int32_t& value);
