#include "store/Sha256.h"

#include <algorithm>
#include <array>
#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
// windows.h first: bcrypt.h takes its types from it.
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

namespace {

constexpr size_t kDigestSize = 32;

std::string Hex(const std::array<unsigned char, kDigestSize>& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * digest.size());
    for (const unsigned char b : digest) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0x0f];
    }
    return hex;
}

#if defined(_WIN32)

// The provider, the hash object and their calls are those of Windows Vista
// and later; the one-call BCryptHash came only with Windows 10, which would
// keep the program from starting on the older systems it still supports.
bool Digest(std::string_view text, std::array<unsigned char, kDigestSize>& digest) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        return false;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    // A ULONG counts the bytes of one call: a longer text goes in pieces.
    constexpr size_t kPiece = 1u << 30;
    for (size_t at = 0; ok && at < text.size(); at += kPiece) {
        const size_t size = std::min(kPiece, text.size() - at);
        auto* bytes = reinterpret_cast<PUCHAR>(const_cast<char*>(text.data() + at));
        ok = BCRYPT_SUCCESS(BCryptHashData(hash, bytes, static_cast<ULONG>(size), 0));
    }
    ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
    if (hash != nullptr) BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return ok;
}

#else

bool Digest(std::string_view text, std::array<unsigned char, kDigestSize>& digest) {
    unsigned int size = 0;
    return EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_sha256(), nullptr) == 1 &&
           size == digest.size();
}

#endif

}  // namespace

std::string Sha256Hex(std::string_view text) {
    std::array<unsigned char, kDigestSize> digest{};
    if (!Digest(text, digest)) return "";
    return Hex(digest);
}
