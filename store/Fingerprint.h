// The fingerprint of an image: a SHA-256 over what the image holds, so an
// operator can tell that the image in hand is the one released, whichever
// way it reached the program (read from a master, loaded from a file saved
// on another machine, with either line ends).
//
// What is hashed is the image's canonical text: one line per row, in row
// order, ended by a line feed:
//   APPLICATION REGISTER=XX XX XX XX XX XX XX XX \n     the register
//   Page NNN=XX XX ... XX \n                             a page (NNN: "%.3d")
// with each byte as two upper-case digits and a space. That is exactly the
// file this program saves, without its "SOURCE ROM=" line and with LF for
// CR LF, so for such a file
//   grep -iv '^SOURCE ROM=' IMAGE.PKF | tr -d '\r' | sha256sum
// prints the same value. The master's ROM number, the file's line ends,
// letter case and spacing are not part of the image and change nothing.
#pragma once

#include <optional>
#include <string>

#include "read/PageInfo.h"

std::string CanonicalImageText(const PageList& list);

// 64 lower-case hexadecimal digits; empty for an empty list (no image).
std::string ImageFingerprint(const PageList& list);

// What fits a label: the first 16 digits.
std::string ShortFingerprint(const std::string& full);

// A released fingerprint as given by a person: 16 or 64 hexadecimal digits,
// blanks around it allowed. Lower case, or nullopt when it is neither.
std::optional<std::string> ParseExpectedFingerprint(const std::string& text);

// True when `full` (64 digits) begins with `expected` (parsed, 16 or 64).
bool FingerprintMatches(const std::string& full, const std::string& expected);

// The refusal when the image in hand is not the released one; names both
// values, the image's as long as the expected one is given.
std::string FingerprintMismatchMessage(const std::string& full, const std::string& expected);

// The fingerprint of a list, made again only when the list has changed: the
// window asks for it at every tick.
class FingerprintCache {
public:
    const std::string& Of(const PageList& list);

private:
    const PageList* list_ = nullptr;
    uint64_t version_ = 0;
    std::string value_;
};
