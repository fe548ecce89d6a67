// What became of a device, one word each. The words are the ones the copy
// log, the JSON lines and the production record have always held, so files
// written by earlier versions read back as the same results.
#pragma once

#include <optional>
#include <string_view>

enum class Result {
    Verified,      // written and read back the same
    Written,       // written, not read back (asked so)
    Matches,       // compared only, and it holds the image
    Refused,       // not touched: wrong type, too small, not blank, ...
    Failed,        // the bus or the device gave up part way
    VerifyFailed,  // written, but the read-back differs
    Interrupted,   // the program was stopped, or ended, during the copy
    Read,          // a source read and its image saved
};

// "verified", "written", "matches", "refused", "failed", "verify-failed",
// "interrupted", "read".
std::string_view ResultWord(Result r);
// The result a word names; nullopt for any other text.
std::optional<Result> ResultFromWord(std::string_view word);
// A copy made: verified, or written without a read-back.
inline bool IsCopy(Result r) {
    return r == Result::Verified || r == Result::Written;
}
// What the operator may take away as good: a copy, or a device that holds
// the image already.
inline bool IsGood(Result r) {
    return IsCopy(r) || r == Result::Matches || r == Result::Read;
}
