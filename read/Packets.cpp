#include "read/Packets.h"

#include <algorithm>

uint16_t CrcAcc = 0;

namespace {

uint16_t CrcStep(uint16_t acc, uint8_t b) {
    for (int bit = 0; bit < 8; ++bit) {
        const bool feedback = ((acc ^ b) & 1) != 0;
        acc = static_cast<uint16_t>(acc >> 1);
        if (feedback) acc ^= 0xA001;
        b = static_cast<uint8_t>(b >> 1);
    }
    return acc;
}

int16_t DataClass(uint8_t b) {
    return (b >= 0x20 && b <= 0x7E) ? ClassPrintable : ClassBinary;
}

// Only the valid bytes of a record belong to it, but never more than the
// class array holds.
void ResetClasses(PageInfo& info) {
    const int16_t length = std::clamp<int16_t>(info.Length, 0, static_cast<int16_t>(info.ByteClass.size()));
    std::fill_n(info.ByteClass.begin(), length, ClassNone);
}

void SetCaption(PageList& list, PageInfo& info, std::string caption) {
    info.Caption = std::move(caption);
    list.Touch();
}

// The walk seeds with the page number as the driver's file structure does;
// the register's -1 and any other page number keep their low 16 bits.
void Seed(const PageInfo& info) {
    CrcAcc = static_cast<uint16_t>(info.PageNum);
}

}  // namespace

void Crc16Update(uint8_t b) {
    CrcAcc = CrcStep(CrcAcc, b);
}

void AppendPacketCrc(std::vector<uint8_t>& bytes, uint16_t seed) {
    uint16_t acc = seed;
    for (uint8_t b : bytes) acc = CrcStep(acc, b);
    const auto check = static_cast<uint16_t>(~acc);
    bytes.push_back(static_cast<uint8_t>(check & 0xFF));
    bytes.push_back(static_cast<uint8_t>(check >> 8));
}

void PageFormatCheck(PageList& list, int16_t row) {
    if (row < 0 || row >= list.Count()) return;
    PageInfo& info = list.Row(row);
    ResetClasses(info);

    // The length byte is taken at its word, whatever Length says: the 8-byte
    // register record lends the zero bytes behind it to a long packet.
    const uint8_t length = info.Data[0];
    if (length <= 29) {
        Seed(info);
        for (int i = 0; i <= length + 2; ++i) Crc16Update(info.Data[static_cast<size_t>(i)]);
        if (CrcAcc == CrcResidue) {
            info.ByteClass[0] = ClassLength;
            for (int i = 1; i <= length; ++i) {
                info.ByteClass[static_cast<size_t>(i)] = DataClass(info.Data[static_cast<size_t>(i)]);
            }
            info.ByteClass[static_cast<size_t>(length + 1)] = ClassCrc;
            info.ByteClass[static_cast<size_t>(length + 2)] = ClassCrc;
        }
    }

    // Lock-test mode leaves no room for a length byte: 30 data bytes and
    // the CRC fill the page.
    if (info.Length == 32 && info.ByteClass[0] == ClassNone) {
        Seed(info);
        for (int i = 0; i < 32; ++i) Crc16Update(info.Data[static_cast<size_t>(i)]);
        if (CrcAcc == CrcResidue) {
            for (int i = 0; i < 30; ++i) {
                info.ByteClass[static_cast<size_t>(i)] = DataClass(info.Data[static_cast<size_t>(i)]);
            }
            info.ByteClass[30] = ClassCrc;
            info.ByteClass[31] = ClassCrc;
            SetCaption(list, info,
                       "Page " + Format2d(info.PageNum) + "    Lock-Test Mode Packet (no length byte)");
        }
    }
}

namespace {

// Two length bytes and two CRC bytes around 508 data bytes fill 16 pages.
constexpr const char* kMultiPageCaption = "    Mult-page CRC packet (";
constexpr int MaxPacketLength = 508;

// Walks one packet that starts on row `first`; returns the row it stopped on.
int16_t WalkPacket(PageList& list, int16_t first, int16_t rows, int16_t PageCount) {
    int16_t k = first;
    PageInfo* cur = &list.Row(k);
    int j = cur->PageNum;
    Seed(*cur);
    cur->ByteClass[0] = ClassLength;
    int n = cur->Data[0];
    int l = 1;
    Crc16Update(cur->Data[0]);
    if (n == 255) {
        cur->ByteClass[1] = ClassLength;
        n = 255 + cur->Data[1];
        l = 2;
        Crc16Update(cur->Data[1]);
    }
    if (n > MaxPacketLength) return k;

    for (int m = 0;;) {
        const uint8_t b = cur->Data[static_cast<size_t>(l)];
        cur->ByteClass[static_cast<size_t>(l)] = m < n ? DataClass(b) : ClassCrc;
        Crc16Update(b);
        ++l;
        ++m;
        if (m == n + 2) break;
        if (l >= 32) {
            // The pages are counted from the first row on; the next row's
            // own number is not consulted.
            if (!(j + 1 < PageCount)) break;
            ++j;
            ++k;
            l = 0;
            if (k >= rows) {
                --k;
                break;
            }
            cur = &list.Row(k);
            if (cur->ByteClass[0] != ClassNone) break;
        }
    }
    return k;
}

}  // namespace

void ReCalPackets(PageList& list, int16_t PageCount) {
    const int16_t rows = list.Count();
    // A walk stops at a row that already holds a packet and clears every row
    // it touched when its CRC fails. Classes left by an earlier run would
    // therefore steer this one: the row of a multi-page packet found last
    // time stops the walk that starts on the packet's own first row, and
    // the packet is lost. Every run starts from the rows' single-page
    // results, taken afresh from their bytes.
    // The same holds for the captions: a row captioned by an earlier walk
    // whose packet this walk does not find (the page count changed in
    // between) would keep a caption its colours contradict.
    for (int16_t i = 0; i < rows; ++i) {
        PageInfo& info = list.Row(i);
        if (info.Caption.find(kMultiPageCaption) != std::string::npos)
            SetCaption(list, info, "Page " + Format2d(info.PageNum));
        PageFormatCheck(list, i);
    }
    for (int16_t i = 0; i < rows; ++i) {
        const PageInfo& start = list.Row(i);
        if (start.Kind != KindPage || start.ByteClass[0] != ClassNone) continue;

        const int16_t k = WalkPacket(list, i, rows, PageCount);
        if (CrcAcc == CrcResidue) {
            if (k > i) {
                for (int16_t c = i; c <= k; ++c) {
                    PageInfo& info = list.Row(c);
                    SetCaption(list, info,
                               "Page " + Format2d(info.PageNum) + kMultiPageCaption + Format2d(c - i + 1) +
                                   " of " + Format2d(k - i + 1) + ")");
                }
            }
        } else {
            for (int16_t c = i; c <= k; ++c) ResetClasses(list.Row(c));
        }
    }
}
