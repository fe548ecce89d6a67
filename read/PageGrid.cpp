/*
 * Turns one row of a page list into the texts, colours and boxes of 32 byte cells, each with an
 * index label above it. The constructor sets what stays fixed, DisplayPageItem fills the cells
 * from a row, and ResizePage derives the font size and positions from the window width. Neither of
 * the two draws anything; they fill the fields and then raise version_. ClassLegendOf reads the
 * same colour table as the cells, so legend and grid agree.
 */
#include "read/PageGrid.h"

#include <cstdio>
#include <iterator>

namespace {

constexpr Rgb Maroon{128, 0, 0};
constexpr Rgb Navy{0, 0, 128};
constexpr Rgb Purple{128, 0, 128};
constexpr Rgb Green{0, 128, 0};
constexpr Rgb Aqua{0, 255, 255};
constexpr Rgb White{255, 255, 255};
constexpr Rgb Yellow{255, 255, 0};
constexpr Rgb Silver{192, 192, 192};
constexpr Rgb Black{0, 0, 0};

// 0x41 gives "A\r41" and 0x05 gives "\r05": the separator stays even without a character, so the
// hex digits keep their place.
std::string CellText(uint8_t b) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%.2X", b);
    std::string text;
    // The space shows as nothing anyway, so it goes with the unprintables.
    if (b >= 0x21 && b <= 0x7E) text += static_cast<char>(b);
    return text + "\r" + hex;
}

// Background and text colour of each class a packet check produces.
struct ClassColour {
    Rgb background, foreground;
};
// Indexed by the class value, ClassLength 0 to ClassNone 4, so the order must follow those
// constants.
constexpr ClassColour ClassColours[] = {
    {Maroon, White},   // length byte
    {Navy, Yellow},    // printable data
    {Purple, Silver},  // other data
    {Green, White},    // CRC
    {Aqua, Black},     // outside any packet
};

}  // namespace

PageGrid::PageGrid() {
    for (size_t i = 0; i < 32; ++i) {
        ByteLabels[i].Foreground = White;
        IndexLabels[i].Text = std::to_string(i) + "\r";
        IndexLabels[i].Foreground = Black;
    }
}

void PageGrid::DisplayPageItem(const PageList& list, int16_t index) {
    if (index < 0 || index >= list.Count()) return;
    const PageInfo& info = list.Row(index);
    // A register row of length 8 shows eight cells and hides 24; the clamp keeps a length outside
    // 0..32 from upsetting the count.
    const int shown = info.Length < 0 ? 0 : (info.Length > 32 ? 32 : info.Length);
    for (size_t i = 0; i < 32; ++i) {
        GridCell& cell = ByteLabels[i];
        const bool visible = static_cast<int>(i) < shown;
        cell.Visible = visible;
        IndexLabels[i].Visible = visible;
        if (!visible) continue;
        cell.Text = CellText(info.Data[i]);
        // Any other class leaves the cell as it was.
        const int16_t byteClass = info.ByteClass[i];
        if (byteClass >= 0 && byteClass < static_cast<int16_t>(std::size(ClassColours))) {
            cell.Background = ClassColours[byteClass].background;
            cell.Foreground = ClassColours[byteClass].foreground;
            cell.Colored = true;
        }
    }
    ShownPage = index;
    ++version_;
}

void PageGrid::ResizePage(bool windowVisible, int noteBookClientWidth,
                          const std::function<std::pair<int, int>(int)>& measure) {
    if (!windowVisible) return;
    // The window layer's sizes are 16-bit values.
    const auto w = static_cast<int16_t>(static_cast<int16_t>(noteBookClientWidth) / 33);
    // Grows the size until the measured width reaches w, then steps back one, so 71 is the largest
    // result. A client width of 660 gives w = 20; if size 12 is the first to measure 20, size 11
    // is used.
    int size = 1;
    while (measure(size).first < w && size < 72) ++size;
    --size;
    const auto h = static_cast<int16_t>(measure(size).second);
    // One index line and two byte lines, 3 * h together, are centred in a height of 100: h = 12
    // gives 32.
    const auto top = static_cast<int16_t>((100 - 3 * h) / 2);
    const auto half = static_cast<int16_t>(w / 2);
    for (size_t i = 0; i < 32; ++i) {
        const auto left = static_cast<int16_t>(static_cast<int>(i) * w + half);
        IndexBoxes[i] = LabelBox{left, top, w, h, size - 1};
        ByteBoxes[i] = LabelBox{left, static_cast<int16_t>(top + h), w, static_cast<int16_t>(2 * h), size};
    }
    ++version_;
}

ClassLegend ClassLegendOf(int16_t byteClass) {
    static constexpr const char* kMeanings[] = {"length byte", "text", "other data", "CRC", "no packet"};
    // A class outside 0..4 counts as "no packet" here, whereas DisplayPageItem leaves such a
    // cell's colours alone.
    const auto i = static_cast<size_t>(byteClass < 0 || byteClass > 4 ? 4 : byteClass);
    return {ClassColours[i].background, ClassColours[i].foreground, kMeanings[i]};
}
