// SHA-256 over bytes, for the fingerprint of an image. The platform's own
// library does the hashing: libcrypto on Linux, CNG (bcrypt.dll) on Windows,
// both kept up to date with the system and checked by many more eyes than a
// copy of our own.
#pragma once

#include <string>
#include <string_view>

// The digest of `text` as 64 lower-case hexadecimal digits, as sha256sum
// prints it. Empty only when the platform's library refuses the work (no
// SHA-256 provider at all): no fingerprint, so nothing can match one.
std::string Sha256Hex(std::string_view text);
