// The result words are a stored format: logs and records written by earlier
// versions hold them, and gangs read them from their workers.
#include <gtest/gtest.h>

#include "base/Result.h"

TEST(ResultWords, EachResultKeepsItsWordBothWays) {
    const std::pair<Result, const char*> words[] = {
        {Result::Verified, "verified"},       {Result::Written, "written"},
        {Result::Matches, "matches"},         {Result::Refused, "refused"},
        {Result::Failed, "failed"},           {Result::VerifyFailed, "verify-failed"},
        {Result::Interrupted, "interrupted"}, {Result::Read, "read"}};
    for (const auto& [result, word] : words) {
        EXPECT_EQ(ResultWord(result), word);
        EXPECT_EQ(ResultFromWord(word), result) << word;
    }
    for (const char* other : {"", "Verified", "verify failed", "ok", "verified "})
        EXPECT_FALSE(ResultFromWord(other)) << '"' << other << '"';
}
