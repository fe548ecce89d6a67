#include "write/EpromProgrammer.h"

#include <algorithm>
#include <array>

namespace {

constexpr int16_t AreaData = 0;
constexpr int16_t AreaStatus = 1;
constexpr unsigned char Blank = 0xFF;

// The driver fills the page, then the redirection entry, into a buffer whose
// size it is not told.
constexpr size_t BlankCheckBufferSize = 36;
constexpr size_t PageSize = 32;

// Small devices keep both bits of every page in status byte 0 (write-protect
// in the low nibble, used-page in the high one); larger ones keep one byte of
// write-protect bits per eight pages, with the used-page bytes from 0x40 on.
struct StatusBit {
    int16_t Address;
    int Bit;
};

StatusBit WriteProtectBit(int16_t page, int16_t pageCount) {
    if (pageCount <= 4) return {0, page};
    return {static_cast<int16_t>(page / 8), page % 8};
}

StatusBit UsedPageBit(int16_t page, int16_t pageCount) {
    if (pageCount <= 4) return {0, page + 4};
    return {static_cast<int16_t>(0x40 + page / 8), page % 8};
}

// EPROM bits can only be programmed from 1 to 0: every bit but the one to
// program stays set.
int16_t StatusValue(int bit) {
    return static_cast<int16_t>(static_cast<uint16_t>(0xFFFF & ~(1u << bit)));
}

bool Protected(int16_t page, const ProtectChoice& protect) {
    return protect.ProtectAll || (protect.WPStartSpin <= page && page <= protect.WPEndSpin);
}

}  // namespace

uint16_t EpromDataAddress(const PageInfo& row, int16_t i) {
    return static_cast<uint16_t>(row.PageNum * row.Length + i);
}

int16_t Empty(GenGlob& g, int16_t page) {
    return WithSession(g, [&]() -> int16_t {
        std::array<unsigned char, BlankCheckBufferSize> buffer{};
        const int16_t r = g.Driver.OvExtendedReadPage(g.SessionHandle, g.State(), page, buffer.data(), 0);
        if (r <= 0) return r;
        // The whole page is looked at, whatever count the read gave.
        int16_t result = 1;
        if (std::any_of(buffer.begin(), buffer.begin() + PageSize,
                        [](unsigned char b) { return b != Blank; }))
            result = -3;
        // A redirected page is unusable whatever it holds.
        if (buffer[PageSize] != 0) result = -4;
        return result;
    });
}

int16_t ProgramPage(GenGlob& g, PageInfo& row, int16_t PageCount, const ProtectChoice& protect,
                    std::string& StatusLabel) {
    StatusLabel = "Writing EPROM page " + std::to_string(row.PageNum);
    // Status bits exist only for the device's own pages; programming a bit
    // computed for any other number would spoil another page's bits.
    if (row.PageNum < 0 || row.PageNum >= PageCount) return NoSuchEpromPage;

    return WithSession(g, [&]() -> int16_t {
        // The driver keeps its programming state in this value between the
        // calls of one page.
        int16_t work = 8;
        const auto program = [&](int16_t value, int16_t address, int16_t area) {
            return g.Driver.OvProgramByte(g.SessionHandle, g.State(), value, address, area, &work,
                                          area == AreaStatus ? 1 : 0);
        };
        const auto programBit = [&](StatusBit bit) {
            return program(StatusValue(bit.Bit), bit.Address, AreaStatus);
        };

        // Set again on every attempt: programming an already programmed bit
        // changes nothing.
        int16_t result = programBit(UsedPageBit(row.PageNum, PageCount));
        if (result != 1) return result;

        // Bytes already programmed are never programmed again.
        const int16_t length = std::min<int16_t>(row.Length, static_cast<int16_t>(row.Data.size()));
        for (int16_t i = std::max<int16_t>(row.Written, 0); i < length; ++i) {
            const auto address = static_cast<int16_t>(EpromDataAddress(row, i));
            result = program(row.Data[static_cast<size_t>(i)], address, AreaData);
            if (result != 1) return result;
            row.Written = static_cast<int16_t>(i + 1);
        }

        if (Protected(row.PageNum, protect)) result = programBit(WriteProtectBit(row.PageNum, PageCount));
        return result;
    });
}
