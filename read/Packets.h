// Recognises the data packets of the driver's file structure in the pages of
// a source image and marks the role of every byte for the grid. A packet is
// known only by its CRC-16, seeded with the number of the page it starts on.
#pragma once

#include <cstdint>
#include <vector>

#include "read/PageInfo.h"

// Byte roles, the values of PageInfo::ByteClass.
constexpr int16_t ClassLength = 0;     // length byte of a recognised packet
constexpr int16_t ClassPrintable = 1;  // data byte 0x20..0x7E of a recognised packet
constexpr int16_t ClassBinary = 2;     // any other data byte of a recognised packet
constexpr int16_t ClassCrc = 3;        // CRC byte of a recognised packet
constexpr int16_t ClassNone = 4;       // byte outside every recognised packet

// A packet's CRC bytes hold the complement of the CRC before them, low byte
// first; running the CRC over the whole packet then always leaves this.
constexpr uint16_t CrcResidue = 0xB001;

// Accumulator of the routines below; each check seeds it and feeds bytes.
// Not re-entrant: one check at a time.
extern uint16_t CrcAcc;

// Feeds one byte into CrcAcc: reflected CRC-16, polynomial 0x8005 (the
// CRC-16/ARC step), no final inversion.
void Crc16Update(uint8_t b);

// Classifies one freshly added row: a single-page packet (length byte 0..29,
// data, CRC) or, for a 32-byte row without one, a lock-test page (30 data
// bytes and a CRC, no length byte), which also gets its caption. Every other
// byte gets ClassNone. An index outside the list is ignored.
void PageFormatCheck(PageList& list, int16_t row);

// Walks the complete list for packets that run over several pages (one or
// two length bytes, at most 508 data bytes, one CRC at the end). A packet
// never runs past page PageCount - 1, past the last row, or into a row that
// already holds a packet. Recognised packets over more than one row caption
// their rows; a failed walk sets its rows back to ClassNone. Every row is
// first checked afresh as PageFormatCheck does, so the walk gives the same
// classes and captions however often it runs on the same list.
void ReCalPackets(PageList& list, int16_t PageCount);

// Appends the two CRC bytes that make `bytes` a packet on page `seed`:
// the complemented CRC of the bytes, low byte first. Leaves CrcAcc alone.
void AppendPacketCrc(std::vector<uint8_t>& bytes, uint16_t seed);
