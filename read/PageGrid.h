// The Source tab's grid: one row of the page list as 32 byte cells under 32
// column numbers. Text, colours, visibility and geometry live here; the
// window layer only renders them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "read/PageInfo.h"

struct Rgb {
    uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Colored is false until a class gave the cell its colours; the view then
// uses its own default (the tab page's background for a byte cell, the
// button face for a column number). Text lines are separated by "\r".
struct GridCell {
    std::string Text;
    Rgb Background{0, 0, 0};
    Rgb Foreground{0, 0, 0};
    bool Colored = false;
    bool Visible = true;
};

// Placement within the Source tab page, in pixels; FontSize in points.
struct LabelBox {
    int Left = 1, Top = 1, Width = 0, Height = 0, FontSize = 1;
};

class PageGrid {
public:
    PageGrid();

    // Byte cell i: the character (0x21..0x7E only) and "\r" and "%.2X",
    // or "\r" and "%.2X". Foreground white until a row is shown.
    std::array<GridCell, 32> ByteLabels;
    // Column number i: "i\r", black on the button face.
    std::array<GridCell, 32> IndexLabels;
    std::array<LabelBox, 32> ByteBoxes, IndexBoxes;
    // Row last shown; only DisplayPageItem changes it, always to a valid row.
    int16_t ShownPage = 0;

    uint64_t Version() const { return version_; }

    // Shows row `index`; the positions from the row's Length on are hidden.
    // An index outside the list changes nothing, ShownPage included. Rows
    // longer than 32 bytes show their first 32.
    void DisplayPageItem(const PageList& list, int16_t index);

    // Fits the labels to the tab control's client width: 33 columns, the
    // largest font at which "AA" stays narrower than a column, the three text
    // lines centred 50 pixels below the top of the tab page.
    // measure(fontSize) -> {width, height} of "AA" in bold Arial at that size;
    // it may be asked for size 0 when even size 1 is a column wide.
    // Does nothing while the window is not visible.
    void ResizePage(bool windowVisible, int noteBookClientWidth,
                    const std::function<std::pair<int, int>(int)>& measure);

private:
    uint64_t version_ = 0;
};

// What a byte's display class looks like and means, for a legend beside the
// grid: the cell's background and text colours and a word or two.
struct ClassLegend {
    Rgb background, foreground;
    const char* meaning;
};
ClassLegend ClassLegendOf(int16_t byteClass);
