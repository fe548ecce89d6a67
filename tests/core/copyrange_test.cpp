/*
 * Exercises the linked spin values of CopyRangeSettings, its radio groups and its version counter.
 * Each case builds fresh settings around a ScriptedOperator that records beeps as events, so
 * nothing carries over. In the table-driven test, setup moves and the move under test go through
 * the same setters; the events are cleared between them, then the four values and the beeps are
 * compared. The other tests drive text entry, radio clicks and Version directly.
 */
#include "app/CopyRange.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "support/ScriptedOperator.h"

namespace {

enum class Field { Start, End, WPStart, WPEnd };

struct Move {
    Field field;
    int value;
};

void Apply(CopyRangeSettings& s, const Move& m) {
    switch (m.field) {
        case Field::Start:
            s.SetStartSpin(m.value);
            break;
        case Field::End:
            s.SetEndSpin(m.value);
            break;
        case Field::WPStart:
            s.SetWPStartSpin(m.value);
            break;
        case Field::WPEnd:
            s.SetWPEndSpin(m.value);
            break;
    }
}

std::array<int, 4> Values(const CopyRangeSettings& s) {
    return {s.StartSpin(), s.EndSpin(), s.WPStartSpin(), s.WPEndSpin()};
}

struct RuleCase {
    const char* name;
    // These moves obey the rules too, so their order matters. To reach a write-protect range of 6
    // to 8, End goes to 10 first, then WPEnd to 8, then WPStart to 6; with WPEnd still at 3,
    // WPStart 6 would come back as 3.
    std::vector<Move> before;  // from the defaults 0, 3, 0, 3
    Move move;
    std::array<int, 4> expected;  // Start, End, WPStart, WPEnd
    int beeps;                    // during `move` only
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RuleCase.
void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}

class SpinRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(SpinRules, SettleAsTheRulesSay) {
    const RuleCase& c = GetParam();
    ScriptedOperator op;
    CopyRangeSettings s(op);
    for (const auto& m : c.before) Apply(s, m);
    op.Clear();

    Apply(s, c.move);

    EXPECT_EQ(Values(s), c.expected);
    EXPECT_EQ(op.Count("beep:default"), c.beeps);
    // The total must equal the default beeps, so an event of another kind fails the case even when
    // the values are right.
    EXPECT_EQ(op.events.size(), static_cast<size_t>(c.beeps)) << "only default beeps are expected";
}

// Crossing the partner value beeps, while being pulled or held by the copy range is silent. With
// End at 10, Start 20 comes back as 10 with one beep; WPStart is then pulled to 10 and WPEnd
// follows from 3 to 10 without a second beep.
const RuleCase kRuleCases[] = {
    {"StartRaisedAboveEndReturnsWithBeep", {{Field::Start, 3}}, {Field::Start, 4}, {3, 3, 3, 3}, 1},
    {"EndLoweredBelowStartBecomesStartWithBeep", {{Field::Start, 2}}, {Field::End, 1}, {2, 2, 2, 2}, 1},
    {"StartRaisedPullsWPStartSilently", {}, {Field::Start, 2}, {2, 3, 2, 3}, 0},
    {"EndLoweredPullsWPEndSilently", {}, {Field::End, 2}, {0, 2, 0, 2}, 0},
    {"WPStartTypedAboveWPEndBecomesWPEndWithBeep", {}, {Field::WPStart, 5}, {0, 3, 3, 3}, 1},
    {"WPEndTypedBelowWPStartBecomesWPStartWithBeep",
     {{Field::WPStart, 2}},
     {Field::WPEnd, 1},
     {0, 3, 2, 2},
     1},
    {"WPStartTypedBelowStartReturnsSilently", {{Field::Start, 2}}, {Field::WPStart, 1}, {2, 3, 2, 3}, 0},
    {"WPEndTypedAboveEndReturnsSilently", {}, {Field::WPEnd, 9}, {0, 3, 0, 3}, 0},
    {"EndRaisedLeavesWriteProtectRange", {}, {Field::End, 10}, {0, 10, 0, 3}, 0},
    {"ValueAboveBoundsTakesUpperBound", {}, {Field::End, 300}, {0, 255, 0, 3}, 0},
    {"ValueBelowBoundsTakesLowerBound", {{Field::Start, 2}}, {Field::Start, -5}, {0, 3, 2, 3}, 0},
    // The write-protect range ends up wholly outside the copy range: the
    // copy range wins and the rules come to rest.
    {"StartRaisedPastWPEndCollapsesWPRangeOnStart", {{Field::End, 10}}, {Field::Start, 5}, {5, 10, 5, 5}, 0},
    {"EndLoweredBelowWPStartCollapsesWPRangeOnEnd",
     {{Field::End, 10}, {Field::WPEnd, 8}, {Field::WPStart, 6}},
     {Field::End, 4},
     {0, 4, 4, 4},
     0},
    {"StartBeyondEndAndPastWPRangeComesToRest", {{Field::End, 10}}, {Field::Start, 20}, {10, 10, 10, 10}, 1},
    {"EndBelowStartAndWPRangeComesToRest",
     {{Field::End, 10}, {Field::WPEnd, 9}, {Field::WPStart, 8}, {Field::Start, 2}},
     {Field::End, 1},
     {2, 2, 2, 2},
     1},
};

INSTANTIATE_TEST_SUITE_P(CopyRange, SpinRules, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CopyRangeText, TypedTextReadsAsTheSpinWould) {
    struct Case {
        const char* text;
        int end;
    };
    // End starts at 3, so a 0 shows that unreadable text was taken as zero and not ignored. "1234"
    // gives 123 because only three characters count; applying the bounds to the whole number would
    // give 255, as "999" does.
    const Case cases[] = {
        {"7", 7},  {"42", 42},    {"abc", 0},   {"12a", 0}, {"", 0},
        {"-1", 0}, {"1234", 123}, {"999", 255}, {" 9 ", 9},
    };
    for (const auto& c : cases) {
        ScriptedOperator op;
        CopyRangeSettings s(op);
        s.SetEndSpinText(c.text);
        EXPECT_EQ(s.EndSpin(), c.end) << '"' << c.text << '"';
    }
}

TEST(CopyRangeText, TextRunsTheSpinRule) {
    ScriptedOperator op;
    CopyRangeSettings s(op);
    // Unreadable text leaves WPStart at 0, so the next edit, Start 2, has something to pull.
    s.SetWPStartSpinText("x");
    s.SetStartSpinText("2");
    EXPECT_EQ(Values(s), (std::array<int, 4>{2, 3, 2, 3}));
    s.SetWPStartSpinText("7");
    EXPECT_EQ(s.WPStartSpin(), 3);
    EXPECT_EQ(op.Count("beep:default"), 1);
}

TEST(CopyRangeRadio, SpinsEnabledAtStartThenFollowTheSecondItem) {
    ScriptedOperator op;
    CopyRangeSettings s(op);
    EXPECT_TRUE(s.CopyAll);
    EXPECT_TRUE(s.ProtectAll);
    // Before the first click the spins are enabled although both "all" flags are set; only a click
    // ties the two together.
    EXPECT_TRUE(s.RangeEnabled());
    EXPECT_TRUE(s.WPRangeEnabled());

    s.PagesRadioClick(0);
    EXPECT_FALSE(s.RangeEnabled());
    EXPECT_TRUE(s.CopyAll);
    EXPECT_TRUE(s.WPRangeEnabled()) << "the other group is not touched";

    s.PagesRadioClick(1);
    EXPECT_TRUE(s.RangeEnabled());
    EXPECT_FALSE(s.CopyAll);
    EXPECT_EQ(s.PagesRadio, 1);

    s.WPRadioClick(1);
    EXPECT_TRUE(s.WPRangeEnabled());
    EXPECT_FALSE(s.ProtectAll);
    s.WPRadioClick(0);
    EXPECT_FALSE(s.WPRangeEnabled());
    EXPECT_TRUE(s.ProtectAll);
    EXPECT_FALSE(s.CopyAll);
}

TEST(CopyRangeRadio, IndexOutsideTheGroupIsIgnored) {
    ScriptedOperator op;
    CopyRangeSettings s(op);
    // The second item is chosen first, so a stray index that reset the group or its flag would
    // show.
    s.PagesRadioClick(1);
    s.PagesRadioClick(5);
    EXPECT_EQ(s.PagesRadio, 1);
    EXPECT_FALSE(s.CopyAll);
}

TEST(CopyRangeVersion, RaisedByChangesOnly) {
    ScriptedOperator op;
    CopyRangeSettings s(op);
    auto v = s.Version();
    s.SetStartSpin(0);  // unchanged: a spin edit reports nothing
    EXPECT_EQ(s.Version(), v);
    s.SetStartSpin(1);
    EXPECT_GT(s.Version(), v);
    // The version is read again before each step, as only its growth is checked and not its size.
    v = s.Version();
    s.WPRadioClick(1);
    EXPECT_GT(s.Version(), v);
    v = s.Version();
    s.SetRequiredSN("0123456789ABCDEF");
    EXPECT_GT(s.Version(), v);
    EXPECT_EQ(s.RequiredSN, "0123456789ABCDEF");
}

}  // namespace
