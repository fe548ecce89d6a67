/*
 * Translates results to words and back by scanning one shared table, so the two directions cannot
 * disagree.
 */
#include "base/Result.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<Result, std::string_view>, 8> kWords{{
    {Result::Verified, "verified"},
    {Result::Written, "written"},
    {Result::Matches, "matches"},
    {Result::Refused, "refused"},
    {Result::Failed, "failed"},
    {Result::VerifyFailed, "verify-failed"},
    {Result::Interrupted, "interrupted"},
    {Result::Read, "read"},
}};

}  // namespace

std::string_view ResultWord(Result r) {
    for (const auto& [result, word] : kWords)
        if (result == r) return word;
    // Reached only by a value that has no row in the table; its word then reads back as
    // Result::Failed.
    return "failed";
}

std::optional<Result> ResultFromWord(std::string_view word) {
    for (const auto& [result, w] : kWords)
        if (w == word) return result;
    return std::nullopt;
}
