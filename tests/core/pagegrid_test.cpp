/*
 * Drives a PageGrid with hand-built rows and checks the 32 value cells and 32 column numbers it
 * fills in. The row tests put rows into a PageList, show one by its index and read the labels
 * back; several show a second row on the same grid, because colours and visibility carry over
 * between calls. The resize tests need no rows: they pass a client width and a function that
 * measures text, and compare the resulting boxes with arithmetic done here. An unchanged Version
 * is the sign that a call did nothing.
 */
#include "read/PageGrid.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class Grid : public ::testing::Test {
protected:
    PageList list;
    PageGrid grid;

    // The vectors may be shorter than length: entries past their end keep what a new PageInfo
    // holds, so a test can set only bytes or only classes. The list takes ownership of the row,
    // and the tests count on rows being indexed from 0 in the order they were added.
    int16_t AddRow(int16_t length, const std::vector<uint8_t>& bytes, const std::vector<int16_t>& classes) {
        auto info = std::make_unique<PageInfo>();
        info->Length = length;
        for (size_t i = 0; i < bytes.size(); ++i) info->Data[i] = bytes[i];
        for (size_t i = 0; i < classes.size(); ++i) info->ByteClass[i] = classes[i];
        return list.Add(std::move(info));
    }
};

// Nothing is displayed here, so these are the values construction alone leaves. Foreground is
// already white while Colored is false: the flag, not the colour, tells whether a class was ever
// applied.
TEST_F(Grid, BeforeAnyRowColumnNumbersShowAndCellsAreBlank) {
    for (size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(grid.IndexLabels[i].Text, std::to_string(i) + "\r");
        EXPECT_TRUE(grid.IndexLabels[i].Visible);
        EXPECT_EQ(grid.ByteLabels[i].Text, "");
        EXPECT_FALSE(grid.ByteLabels[i].Colored);
        EXPECT_EQ(grid.ByteLabels[i].Foreground, (Rgb{255, 255, 255}));
        EXPECT_EQ(grid.IndexLabels[i].Foreground, (Rgb{0, 0, 0}));
    }
}

// Bytes 0x21 to 0x7E put their character before the carriage return; the rest, the blank 0x20
// included, leave that part empty but keep the return, so 0x20 gives "\r20". The cases sit on both
// sides of each limit.
TEST_F(Grid, CellTextShowsPrintableCharactersAboveTheirHexValue) {
    const struct {
        uint8_t b;
        const char* text;
    } cases[] = {
        {0x41, "A\r41"}, {0x20, "\r20"}, {0x21, "!\r21"}, {0x7E, "~\r7E"},
        {0x7F, "\r7F"},  {0xFF, "\rFF"}, {0x00, "\r00"},  {0x0A, "\r0A"},
    };
    std::vector<uint8_t> bytes;
    for (const auto& c : cases) bytes.push_back(c.b);
    AddRow(static_cast<int16_t>(bytes.size()), bytes, {});
    grid.DisplayPageItem(list, 0);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(grid.ByteLabels[i].Text, cases[i].text);
}

TEST_F(Grid, ClassesColourTheCellsAndUnknownClassesKeepEarlierColours) {
    const struct {
        int16_t byteClass;
        Rgb background, foreground;
    } colours[] = {
        {0, {128, 0, 0}, {255, 255, 255}},   {1, {0, 0, 128}, {255, 255, 0}},
        {2, {128, 0, 128}, {192, 192, 192}}, {3, {0, 128, 0}, {255, 255, 255}},
        {4, {0, 255, 255}, {0, 0, 0}},
    };
    std::vector<int16_t> classes;
    for (const auto& c : colours) classes.push_back(c.byteClass);
    AddRow(5, {}, classes);
    // Only position 4 holds a known class. 5, -1, 7 and 100 have no colours, so positions 0 to 3
    // must keep what row 0 left there; position 1, for example, stays on {0, 0, 128}. Row 0
    // therefore has to be displayed first.
    AddRow(5, {}, {5, -1, 7, 100, 4});
    grid.DisplayPageItem(list, 0);
    for (size_t i = 0; i < std::size(colours); ++i) {
        EXPECT_TRUE(grid.ByteLabels[i].Colored);
        EXPECT_EQ(grid.ByteLabels[i].Background, colours[i].background) << "class " << colours[i].byteClass;
        EXPECT_EQ(grid.ByteLabels[i].Foreground, colours[i].foreground) << "class " << colours[i].byteClass;
    }
    grid.DisplayPageItem(list, 1);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(grid.ByteLabels[i].Background, colours[i].background) << "position " << i;
        EXPECT_EQ(grid.ByteLabels[i].Foreground, colours[i].foreground) << "position " << i;
    }
    EXPECT_EQ(grid.ByteLabels[4].Background, (Rgb{0, 255, 255}));

    // A cell that never had a class keeps the view's own colours.
    PageGrid fresh;
    fresh.DisplayPageItem(list, 1);
    EXPECT_FALSE(fresh.ByteLabels[0].Colored);
    EXPECT_TRUE(fresh.ByteLabels[4].Colored);
}

TEST_F(Grid, ShortRowHidesTheRestAndAFullRowShowsThemAgain) {
    std::vector<uint8_t> full(32);
    for (size_t i = 0; i < 32; ++i) full[i] = static_cast<uint8_t>(0x41 + i);
    AddRow(32, full, std::vector<int16_t>(32, 4));
    AddRow(8, std::vector<uint8_t>(8, 0x30), std::vector<int16_t>(8, 1));

    // The full row comes first so that the short one has visible labels to hide. Showing the full
    // row again must bring back positions 8 to 31 and also replace the class 1 colours in
    // positions 0 to 7.
    grid.DisplayPageItem(list, 0);
    grid.DisplayPageItem(list, 1);
    EXPECT_EQ(grid.ShownPage, 1);
    for (size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(grid.ByteLabels[i].Visible, i < 8) << i;
        EXPECT_EQ(grid.IndexLabels[i].Visible, i < 8) << i;
    }
    EXPECT_EQ(grid.ByteLabels[7].Text, "0\r30");
    EXPECT_EQ(grid.ByteLabels[7].Background, (Rgb{0, 0, 128}));

    grid.DisplayPageItem(list, 0);
    EXPECT_EQ(grid.ShownPage, 0);
    for (size_t i = 0; i < 32; ++i) {
        EXPECT_TRUE(grid.ByteLabels[i].Visible) << i;
        EXPECT_TRUE(grid.IndexLabels[i].Visible) << i;
        EXPECT_EQ(grid.ByteLabels[i].Background, (Rgb{0, 255, 255})) << i;
    }
    EXPECT_EQ(grid.ByteLabels[0].Text, "A\r41");
    EXPECT_EQ(grid.ByteLabels[7].Text, "H\r48");
    EXPECT_EQ(grid.ByteLabels[15].Text, "P\r50");
    EXPECT_EQ(grid.ByteLabels[31].Text, "`\r60");
}

TEST_F(Grid, RowsOutsideTheListChangeNothing) {
    AddRow(8, {0x41}, {0});
    grid.DisplayPageItem(list, 0);
    const uint64_t version = grid.Version();
    // The list holds one row, so 1 is the first index past its end, and -32768 is the lowest value
    // an int16_t can hold.
    for (const int16_t index : {int16_t{-1}, int16_t{1}, int16_t{-32768}}) {
        grid.DisplayPageItem(list, index);
        EXPECT_EQ(grid.ShownPage, 0);
        EXPECT_EQ(grid.Version(), version);
        EXPECT_EQ(grid.ByteLabels[0].Text, "A\r41");
    }
    PageGrid fresh;
    fresh.DisplayPageItem(PageList{}, 0);
    // A new grid already has ShownPage 0, so it is the Version of 0 that shows the empty list left
    // no trace.
    EXPECT_EQ(fresh.ShownPage, 0);
    EXPECT_EQ(fresh.Version(), 0u);
}

// "AA" two pixels wide per point; one text line `lineHeight` high.
std::function<std::pair<int, int>(int)> Measure(int widthPerPoint, int lineHeight) {
    return [=](int size) { return std::pair<int, int>{widthPerPoint * size, lineHeight}; };
}

// The expected font size is the largest whose "AA" is narrower than a column. The expected tops
// follow (100 - 3 * lineHeight) / 2 in integer arithmetic: height 16 gives 52 / 2 = 26, and height
// 35 gives -5 / 2 = -2.
TEST_F(Grid, ResizeFitsThirtyThreeColumnsAndCentresThreeLines) {
    const struct {
        int clientWidth;
        int widthPerPoint, lineHeight;
        int column, fontSize, top;
    } cases[] = {
        // 660 / 33 = 20; "AA" is 20 wide at size 10, so size 9.
        {660, 2, 16, 20, 9, 26},
        // Even size 1 is a column wide: size 0.
        {66, 5, 10, 2, 0, 35},
        // Text that never fills a column stops at the size limit.
        {660, 0, 12, 20, 71, 32},
        // A top that falls above the page truncates towards zero.
        {660, 2, 35, 20, 9, -2},
        {660, 2, 37, 20, 9, -5},
    };
    for (const auto& c : cases) {
        PageGrid g;
        g.ResizePage(true, c.clientWidth, Measure(c.widthPerPoint, c.lineHeight));
        SCOPED_TRACE("width " + std::to_string(c.clientWidth) + ", line " + std::to_string(c.lineHeight));
        for (size_t i = 0; i < 32; ++i) {
            // The 33rd column is split into half a column of margin on each side. At width 660 the
            // last box starts at 31 * 20 + 10 = 630 and ends at 650, which leaves 10 on the right.
            const int left = static_cast<int>(i) * c.column + c.column / 2;
            const LabelBox& index = g.IndexBoxes[i];
            const LabelBox& cell = g.ByteBoxes[i];
            EXPECT_EQ(index.Left, left);
            EXPECT_EQ(index.Top, c.top);
            EXPECT_EQ(index.Width, c.column);
            EXPECT_EQ(index.Height, c.lineHeight);
            EXPECT_EQ(index.FontSize, c.fontSize - 1);
            EXPECT_EQ(cell.Left, left);
            EXPECT_EQ(cell.Top, c.top + c.lineHeight);
            EXPECT_EQ(cell.Width, c.column);
            EXPECT_EQ(cell.Height, 2 * c.lineHeight);
            EXPECT_EQ(cell.FontSize, c.fontSize);
        }
    }
    PageGrid g;
    g.ResizePage(true, 660, Measure(2, 16));
    EXPECT_EQ(g.ByteBoxes[0].Left, 10);
    EXPECT_EQ(g.ByteBoxes[31].Left, 630);
}

TEST_F(Grid, MeasureIsAskedForTheFittedSize) {
    std::vector<int> asked;
    grid.ResizePage(true, 660, [&](int size) {
        asked.push_back(size);
        // Height grows with the size so the height must come from size 9.
        return std::pair<int, int>{2 * size, size + 7};
    });
    // The search has to try size 10 to learn that it is too wide, but the height must be measured
    // again at 9: 9 + 7 = 16. Using size 10 would give height 17 and top 24.
    EXPECT_EQ(grid.IndexBoxes[0].Height, 16);
    EXPECT_EQ(grid.IndexBoxes[0].Top, 26);
    EXPECT_EQ(asked.back(), 9);
}

TEST_F(Grid, ResizeBeforeTheWindowIsShownLeavesTheLabels) {
    const uint64_t version = grid.Version();
    bool measured = false;
    grid.ResizePage(false, 660, [&](int) {
        measured = true;
        return std::pair<int, int>{0, 0};
    });
    EXPECT_FALSE(measured);
    EXPECT_EQ(grid.Version(), version);
    for (const LabelBox& box : grid.ByteBoxes) {
        EXPECT_EQ(box.Left, 1);
        EXPECT_EQ(box.Top, 1);
    }
    EXPECT_EQ(grid.IndexBoxes[31].Left, 1);
}

}  // namespace
