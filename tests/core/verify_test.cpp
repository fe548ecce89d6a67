// What a finished copy is compared with: the checks made from the image and
// the first difference a read-back shows.
#include "write/Verify.h"

#include <gtest/gtest.h>

namespace {

PageList Image(std::initializer_list<std::pair<int16_t, int16_t>> rows) {  // kind, page
    PageList list;
    for (auto [kind, page] : rows) {
        auto info = std::make_unique<PageInfo>();
        info->Kind = kind;
        info->PageNum = page;
        info->Length = kind == KindAppRegister ? 8 : 32;
        for (size_t i = 0; i < 32; ++i) info->Data[i] = static_cast<unsigned char>(page * 16 + i);
        list.Add(std::move(info));
    }
    return list;
}

TEST(VerifyPlanTest, OneCheckPerRowOfTheImage) {
    const PageList list = Image({{KindAppRegister, -1}, {KindPage, 0}, {KindPage, 5}});
    const auto plan = VerifyPlan(list, 3);
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan[0].Kind, KindAppRegister);
    EXPECT_EQ(plan[0].Count, 8);
    EXPECT_EQ(plan[2].Page, 5);
    EXPECT_EQ(plan[2].Row, 2);
    EXPECT_EQ(plan[2].Count, 32);
}

// An EPROM row goes where the programmer sent its bytes: page number times
// the row's length. A short row lands inside another page, or across two.
TEST(VerifyPlanTest, EpromRowsAreCheckedWhereTheyWereProgrammed) {
    PageList list = Image({{KindPage, 3}});
    list.Row(0).Length = 20;  // bytes at 60..79: page 1 from byte 28, page 2 up to byte 15
    const auto plan = VerifyPlan(list, 2);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].Page, 1);
    EXPECT_EQ(plan[0].PageOffset, 28);
    EXPECT_EQ(plan[0].Count, 4);
    EXPECT_EQ(plan[1].Page, 2);
    EXPECT_EQ(plan[1].RowOffset, 4);
    EXPECT_EQ(plan[1].PageOffset, 0);
    EXPECT_EQ(plan[1].Count, 16);
}

TEST(CompareReadBackTest, FirstDifferenceOrAShortRead) {
    const PageList list = Image({{KindPage, 2}});
    const VerifyCheck check = VerifyPlan(list, 1)[0];
    PageInfo back = list.Row(0);
    EXPECT_FALSE(CompareReadBack(check, list.Row(0), back).has_value());

    back.Data[9] ^= 0x10;
    back.Data[20] ^= 0x01;
    auto d = CompareReadBack(check, list.Row(0), back);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->Byte, 9);
    EXPECT_EQ(d->Expected, 0x29);
    EXPECT_EQ(d->Actual, 0x39);
    EXPECT_EQ(DifferenceMessage(*d),
              "ERROR, destination device does not hold the copy: page 2 byte 9 reads 39, expected 29!");

    back = list.Row(0);
    back.Length = 30;
    d = CompareReadBack(check, list.Row(0), back);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->Byte, 30);
    EXPECT_EQ(DifferenceMessage(*d),
              "ERROR, destination device does not hold the copy: page 2 byte 30 reads nothing, expected 3E!");
}

}  // namespace
