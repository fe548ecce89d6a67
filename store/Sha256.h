// SHA-256 (FIPS 180-4) over bytes, for the fingerprint of an image. Small and
// standard-library only: the program links nothing beyond it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class Sha256 {
public:
    Sha256();
    // Adds `size` bytes to the message; may be called any number of times.
    void Update(const void* data, size_t size);
    void Update(std::string_view text) { Update(text.data(), text.size()); }
    // The digest of everything added. The object is spent afterwards.
    std::array<uint8_t, 32> Final();

private:
    void Block(const uint8_t* block);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> buffer_{};
    size_t buffered_ = 0;
    uint64_t length_ = 0;  // bytes added
};

// The digest of `text` as 64 lower-case hexadecimal digits, as sha256sum
// prints it.
std::string Sha256Hex(std::string_view text);
