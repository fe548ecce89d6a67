// The master's ROM number kept beside an image. A copy image file may carry
// it under a key of its own ("SOURCE ROM="), which the image loader ignores,
// so a later write can pass the master over when it is still on the bus.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "read/PageInfo.h"

// The ROM text after the first "SOURCE ROM=" line of `text` (key matched
// without regard to case), trimmed and in upper case; nullopt without such a
// line or when the value is not sixteen hexadecimal digits.
std::optional<std::string> SourceRomOfText(std::string_view text);

// The image's file text, with the source line after the rows when `rom` is
// not empty and there are rows (an empty image gives an empty file).
std::string ImageFileTextWithSource(const PageList& list, const std::string& rom);
