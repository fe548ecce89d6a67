// The careful read's votes: when a page counts as settled, and how the
// margin follows the noise a device has shown.
#include <gtest/gtest.h>

#include <array>

#include "read/PageVotes.h"

namespace {

TEST(PageVotesTest, AByteSettlesWhenItsValueLeadsByTheMargin) {
    PageVotes v;
    v.Start(2);
    const std::array<unsigned char, 2> right{0x41, 0x10}, flipped{0x41, 0x14};
    v.Add(right.data());
    v.Add(right.data());
    EXPECT_FALSE(v.Settled(3));
    v.Add(right.data());
    EXPECT_TRUE(v.Settled(3));
    EXPECT_FALSE(v.Disagreed());
    EXPECT_EQ(v.Minority(), 0);
    // A flip takes a vote from nobody but narrows the lead over its value.
    v.Add(flipped.data());
    EXPECT_TRUE(v.Disagreed());
    EXPECT_EQ(v.Minority(), 1);
    EXPECT_FALSE(v.Settled(3)) << "3 against 1";
    v.Add(right.data());
    v.Add(right.data());
    EXPECT_TRUE(v.Settled(4)) << "5 against 1";
    std::array<unsigned char, 2> out{};
    v.Leading(out.data());
    EXPECT_EQ(out, right);
}

TEST(PageVotesTest, MarginFollowsTheNoiseSeen) {
    const struct {
        long flips, byteReads;
        int margin;
    } cases[] = {
        {0, 96, 3},               // every read the same
        {1, 3200, 4},             // about 1 in 3200
        {32, 3200, 4},            // 1%
        {320, 3200, 4},           // 10%: 256 r^4 just under 1e-5
        {1920, 3200, 11},         // 60%: settles, slowly
        {3040, 3200, kNoMargin},  // 95%: a flip leads as often as the truth
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoiseMargin(c.flips, c.byteReads), c.margin) << c.flips << " of " << c.byteReads;
}

}  // namespace
