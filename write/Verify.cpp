/*
 * Turns a page list into read-and-compare steps and judges each one against bytes the caller
 * supplies. The caller reads the page or register named by a check, then passes the result to
 * CompareReadBack with the list row at the check's Row index. That row must still hold the planned
 * bytes, since a check stores only offsets. A reported difference can go to DifferenceMessage for
 * wording.
 */
#include "write/Verify.h"

#include <algorithm>
#include <cstdio>

#include "write/EpromProgrammer.h"

namespace {

constexpr int16_t PageSize = 32;

std::string Hex(int value) {
    char text[3];
    // The mask limits output to two digits, which with the terminator fill the buffer: 10 gives
    // 0A.
    std::snprintf(text, sizeof text, "%.2X", static_cast<unsigned>(value & 0xFF));
    return text;
}

}  // namespace

std::vector<VerifyCheck> VerifyPlan(const PageList& list, int16_t memType) {
    std::vector<VerifyCheck> plan;
    for (int16_t r = 0; r < list.Count(); ++r) {
        const PageInfo& row = list.Row(r);
        // Clamped to 0 through Data.size(), so CompareReadBack never indexes past the row's data.
        const int16_t length =
            std::min<int16_t>(std::max<int16_t>(row.Length, 0), static_cast<int16_t>(row.Data.size()));
        if (row.Kind == KindAppRegister) {
            plan.push_back({KindAppRegister, 0, r, 0, 0, length});
            continue;
        }
        if (memType != 2) {
            plan.push_back({KindPage, row.PageNum, r, 0, 0, std::min(length, PageSize)});
            continue;
        }
        // Follow each byte to the address the programmer sent it to.
        for (int16_t i = 0; i < length;) {
            const uint16_t address = EpromDataAddress(row, i);
            const auto page = static_cast<int16_t>(address / PageSize);
            const auto offset = static_cast<int16_t>(address % PageSize);
            int16_t count = 1;
            // A run ends at the row's end, an address jump or a page boundary. Sixteen consecutive
            // bytes from address 24 give page 0 offset 24 count 8, then page 1 offset 0 count 8.
            while (i + count < length &&
                   EpromDataAddress(row, static_cast<int16_t>(i + count)) == address + count &&
                   offset + count < PageSize)
                ++count;
            plan.push_back({KindPage, page, r, i, offset, count});
            i = static_cast<int16_t>(i + count);
        }
    }
    return plan;
}

std::optional<VerifyDifference> CompareReadBack(const VerifyCheck& check, const PageInfo& row,
                                                const PageInfo& readBack) {
    for (int16_t i = 0; i < check.Count; ++i) {
        const int at = check.PageOffset + i;
        const int expected = row.Data[static_cast<size_t>(check.RowOffset + i)];
        // Positions beyond the read length become -1, so a short read counts as a difference.
        const int actual = at < readBack.Length ? readBack.Data[static_cast<size_t>(at)] : -1;
        if (actual != expected)
            return VerifyDifference{check.Kind == KindAppRegister, check.Page, static_cast<int16_t>(at),
                                    expected, actual};
    }
    return std::nullopt;
}

std::string DifferenceMessage(const VerifyDifference& d) {
    const std::string where = d.Register
                                  ? "application register byte " + std::to_string(d.Byte)
                                  : "page " + std::to_string(d.Page) + " byte " + std::to_string(d.Byte);
    const std::string found = d.Actual < 0 ? "nothing" : Hex(d.Actual);
    return "ERROR, destination device does not hold the copy: " + where + " reads " + found + ", expected " +
           Hex(d.Expected) + "!";
}
