#include "store/Fingerprint.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "store/CopyImageFile.h"
#include "store/Sha256.h"

std::string CanonicalImageText(const PageList& list) {
    // The rows as the file holds them, whatever line ends the file was saved
    // with. The register's page number (whatever the bus echoed, or -1 from
    // a file) is not part of the text, so not of what the image holds.
    return ImageFileText(list, "\n");
}

std::string ImageFingerprint(const PageList& list) {
    if (list.Empty()) return "";
    return Sha256Hex(CanonicalImageText(list));
}

std::string ShortFingerprint(const std::string& full) {
    return full.substr(0, 16);
}

std::optional<std::string> ParseExpectedFingerprint(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    std::string digits = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    if (digits.size() != 16 && digits.size() != 64) return std::nullopt;
    for (char& c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return digits;
}

bool FingerprintMatches(const std::string& full, const std::string& expected) {
    return !expected.empty() && full.size() >= expected.size() &&
           full.compare(0, expected.size(), expected) == 0;
}

std::string FingerprintMismatchMessage(const std::string& full, const std::string& expected) {
    return "ERROR, the image in hand is not the expected image: its fingerprint is " +
           full.substr(0, expected.size()) + ", the expected image's is " + expected + ".";
}

const std::string& FingerprintCache::Of(const PageList& list) {
    if (list_ != &list || version_ != list.Version() || (value_.empty() != list.Empty())) {
        list_ = &list;
        version_ = list.Version();
        value_ = ImageFingerprint(list);
    }
    return value_;
}
