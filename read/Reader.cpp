#include "read/Reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "read/Packets.h"

namespace {

constexpr unsigned char ReadMemoryCommand = 0xF0;
constexpr unsigned char ReadAppRegCommand = 0xC3;
constexpr int16_t PageSize = 32;
constexpr int16_t AppRegSize = 8;

// The driver writes the page, then what follows it (redirection byte, or
// counter and tamper bytes), into the caller's buffer without being told its
// size; this is room for all of it.
constexpr size_t ExtendedBufferSize = 51;

// Votes the register's value must lead by: one more than the eleven
// repeats of a failure that the cycle lets pass before it gives up.
constexpr int kRegisterMargin = 12;

bool ReadsRaw(int16_t memType) {
    return memType == 1 || memType == 3;
}

// Page after `page` in the device's own order; 0 past the last page.
int16_t FollowingPage(int16_t page, int16_t pageCount) {
    return page < pageCount ? static_cast<int16_t>(page + 1) : int16_t{0};
}

std::string HexBytes(const unsigned char* bytes, size_t count) {
    std::string text;
    char hex[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(hex, sizeof hex, "%.2X", static_cast<unsigned>(bytes[i]));
        text += hex;
    }
    return text;
}

// Raw reads carry no check of their own: a transfer that went wrong only
// shows as bytes that differ from the read before, so the caller reads again
// until two reads agree.
int16_t ReadRaw(GenGlob& g, PageInfo& info, const ReaderInputs& in) {
    const auto send = [&g](int value) {
        return g.Driver.OvTouchByte(g.SessionHandle, static_cast<int16_t>(value));
    };

    if (info.Kind == KindAppRegister) {
        info.Caption = "Application Register ";
        info.NextPage = 0;
        send(ReadAppRegCommand);
        // The device echoes the register address; what came back is kept as
        // the record's page number.
        info.PageNum = send(0x00);
    } else {
        info.Caption = "Page " + Format2d(info.PageNum);
        const int address = info.PageNum * PageSize;
        send(ReadMemoryCommand);
        send(address & 0xFF);
        // The single-page EEPROM type takes a one-byte address.
        if (in.MemType != 3) send((address >> 8) & 0xFF);
        info.NextPage = FollowingPage(info.PageNum, in.PageCount);
    }

    int16_t result = 1;
    const int16_t length = std::clamp<int16_t>(info.Length, 0, static_cast<int16_t>(info.Data.size()));
    for (int16_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(send(0xFF) & 0xFF);
        if (byte != info.Data[static_cast<size_t>(i)]) {
            info.Data[static_cast<size_t>(i)] = byte;
            result = 2;
        }
    }
    return result;
}

int16_t ReadExtended(GenGlob& g, PageInfo& info, const ReaderInputs& in) {
    std::array<unsigned char, ExtendedBufferSize> buffer{};
    const int16_t r = g.Driver.OvExtendedReadPage(g.SessionHandle, g.State(), info.PageNum, buffer.data(), 0);
    if (r <= 0) return r;

    const std::string page = "Page " + Format2d(info.PageNum);
    if (in.MemType == 4) {
        // Counter devices always hold full pages; their caption shows the
        // write-cycle counter and the tamper bytes that follow the page.
        info.Length = PageSize;
        info.NextPage = FollowingPage(info.PageNum, in.PageCount);
        info.Caption =
            page + "   Counter:" + HexBytes(&buffer[32], 4) + "   Tamper:" + HexBytes(&buffer[36], 4);
    } else {
        // A page holds 32 bytes; a larger count from the driver would carry
        // the redirection byte and beyond into the record, so it is cut to a
        // page.
        info.Length = std::min<int16_t>(r, PageSize);
        info.Caption = page;
        const unsigned char redirect = buffer[32];
        if (redirect != 0) {
            info.Redirect = redirect;
            info.NextPage = redirect;
            info.Caption += "-> Redirected to Page " + std::to_string(redirect);
        } else {
            info.NextPage = FollowingPage(info.PageNum, in.PageCount);
        }
    }
    std::copy_n(buffer.begin(), info.Length, info.Data.begin());
    return 1;
}

}  // namespace

int16_t PageReader::ReadPage(GenGlob& g, PageInfo& info, const ReaderInputs& in) {
    return WithSession(g, [&]() -> int16_t {
        // The source may no longer be the current device of the state buffer;
        // naming it again makes the access address it.
        RomNumber rom = in.Rom;
        g.Driver.OvRom(g.SessionHandle, g.State(), rom.data());

        const int16_t access = info.Strong ? g.Driver.OvStrongAccess(g.SessionHandle, g.State())
                                           : g.Driver.OvAccess(g.SessionHandle, g.State());
        info.Strong = !info.Strong;
        if (access != 1) {
            // The first access after a failure is always a strong one.
            info.Strong = true;
            return -1;
        }
        return ReadsRaw(in.MemType) ? ReadRaw(g, info, in) : ReadExtended(g, info, in);
    });
}

int16_t PageReader::ReadMemory(GenGlob& g, PageList& list, const ReaderInputs& in,
                               const std::function<void(int16_t)>& stored) {
    switch (ReadStep) {
        case 0: {
            CurInfo = std::make_unique<PageInfo>();
            if (ReadKind == 4) {
                if (in.MemType == 3) {
                    ReadKind = KindAppRegister;
                    CurInfo->Length = AppRegSize;
                } else {
                    ReadKind = KindPage;
                    CurInfo->Length = PageSize;
                    const bool fromStart = in.CopyAll || in.StartSpin < 0 || in.StartSpin >= in.PageCount;
                    NextRead = fromStart ? int16_t{0} : static_cast<int16_t>(in.StartSpin);
                }
            } else if (ReadKind == KindPage) {
                CurInfo->Length = PageSize;
            }
            CurInfo->Kind = ReadKind;
            CurInfo->PageNum = NextRead;
            CurInfo->Redirect = -1;
            CurInfo->Strong = true;
            Votes.Start(CurInfo->Length);
            ReadStep = 1;
            return 2;
        }
        case 1: {
            if (!CurInfo) {
                // Nothing prepared (the reader was left mid-way by a reset of
                // its step alone): prepare first.
                ReadStep = 0;
                return 2;
            }
            const int16_t r = ReadPage(g, *CurInfo, in);
            // The application register is always read carefully: a wrong
            // byte in it is written into every copy and locked there for
            // good, and two reads that agree on a repeated misread are no
            // proof.
            const bool careful = in.Careful || CurInfo->Kind == KindAppRegister;
            if (careful && ReadsRaw(in.MemType)) return Vote(r);
            if (r != 1) return r;
            ReadStep = 2;
            return 2;
        }
        case 2: {
            // Nothing left to store: the last record went into the list with
            // the previous call, and the reader waits for its reset.
            if (!CurInfo) return 4;
            const int16_t row = list.Add(std::move(CurInfo));
            PageFormatCheck(list, row);
            if (stored) stored(row);

            const PageInfo& info = list.Row(row);
            if (info.Kind == KindAppRegister) {
                // The single-page type is always read whole, whatever the range.
                NextRead = 0;
                ReadKind = KindPage;
                ReadStep = 0;
                return 2;
            }
            if (info.PageNum < in.PageCount - 1 && (in.CopyAll || info.PageNum < in.EndSpin)) {
                NextRead = static_cast<int16_t>(info.PageNum + 1);
                ReadStep = 0;
                return 2;
            }
            return 4;
        }
        default:
            ReadStep = 0;
            return 2;
    }
}

int16_t PageReader::Vote(int16_t r) {
    // 1 and 2 both carry a whole read in Data; what matters is how the
    // reads add up, not whether this one repeated the last.
    if (r != 1 && r != 2) return r;
    Votes.Add(CurInfo->Data.data());
    const long flips = Flips + Votes.Minority();
    const long byteReads = ByteReads + static_cast<long>(Votes.Reads()) * CurInfo->Length;
    int margin = NoiseMargin(flips, byteReads);
    // The register is locked into every copy: its value must lead by more
    // reads than a misread repeated as often as the failure rule lets a
    // fault repeat (eleven in a row) can give it. A few more 8-byte reads
    // cost nothing next to a copy; only a lie that never ends gets past.
    if (CurInfo->Kind == KindAppRegister) margin = std::max(margin, kRegisterMargin);
    if (!Votes.Settled(margin)) return Votes.Reads() % kVoteReads == 0 ? VotesUnsettled : int16_t{2};
    Votes.Leading(CurInfo->Data.data());
    Flips = flips;
    ByteReads = byteReads;
    ReadStep = 2;
    return 2;
}

void PageReader::Reset() {
    ReadStep = 0;
    ReadKind = 4;
    CurInfo.reset();
    Flips = ByteReads = 0;
}
