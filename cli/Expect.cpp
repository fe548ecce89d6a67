/*
 * Turns --expect into a comparable string and later holds it against the fingerprint of the core's
 * image; an empty string carries "nothing expected" from one step to the other.
 */
#include "cli/Expect.h"

#include "store/Fingerprint.h"

std::optional<int> ParseExpectOption(const Args& a, std::string& out) {
    // Cleared first, so an absent or malformed option leaves no earlier value behind.
    out.clear();
    const auto e = a.options.find("--expect");
    if (e == a.options.end()) return std::nullopt;
    const auto parsed = ParseExpectedFingerprint(e->second);
    if (!parsed)
        return Usage(
            "--expect takes an image's fingerprint: 16 or 64 hexadecimal digits ('duplicon-cli show "
            "FILE' prints it)",
            a.command);
    out = *parsed;
    return std::nullopt;
}

std::optional<std::string> ExpectRefusal(PkGenCore& core, const std::string& expected) {
    if (expected.empty()) return std::nullopt;
    const std::string& full = core.Fingerprint();
    if (FingerprintMatches(full, expected)) return std::nullopt;
    return FingerprintMismatchMessage(full, expected);
}
