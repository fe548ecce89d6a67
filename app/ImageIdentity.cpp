// Whether the image in hand is the released one: its fingerprint, set
// against the one the operator expects.
#include "app/PkGenCore.h"
#include "store/Fingerprint.h"

std::optional<std::string> PkGenCore::ExpectedImageRefusal() {
    if (ExpectedImage.find_first_not_of(" \t") == std::string::npos) return std::nullopt;
    const auto expected = ParseExpectedFingerprint(ExpectedImage);
    if (!expected)
        return "ERROR, the expected image (" + ExpectedImage +
               ") is not a fingerprint: give 16 or 64 hexadecimal digits, or leave it empty.";
    const std::string& full = Fingerprint();
    if (FingerprintMatches(full, *expected)) return std::nullopt;
    return FingerprintMismatchMessage(full, *expected);
}

bool PkGenCore::RefuseUnexpectedImage() {
    const auto refusal = ExpectedImageRefusal();
    if (!refusal) return false;
    OwnMessage(*refusal, false);
    return true;
}

std::string PkGenCore::FingerprintLabel() {
    // A read under way has only some of its rows: no fingerprint yet.
    if (Pages.Empty() || ReadButtonCaption == CancelReadCaption) return "";
    const std::string& full = Fingerprint();
    std::string text = "Image " + ShortFingerprint(full);
    if (ExpectedImage.find_first_not_of(" \t") == std::string::npos) return text;
    const auto expected = ParseExpectedFingerprint(ExpectedImage);
    // Short enough for the width of the list; the Setup tab and the
    // refusal say the rest.
    if (!expected) return text + ": the Expected image on the Setup tab is not a fingerprint";
    if (FingerprintMatches(full, *expected)) return text + ": the expected image";
    return text + ": NOT the expected one";
}
