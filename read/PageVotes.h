// Byte-wise votes over repeated raw reads of one page, for a read that noise
// cannot fool. A raw read has no check of its own; a bus that flips a bit of
// a byte now and then only shows as reads that differ.
//
// Why votes and not "reads that agree": two successive identical reads are
// wrong together when both carry the same flip, which for a byte flipped with
// chance p (one of its 8 bits) is p/8 * p/8 per byte, 32 * 8 * (p/8)^2 = 4p^2
// per page: 4e-4 at 1% noise, and at 10% (conditioned on two reads agreeing
// at all, which then happens once in some 850 pairs) about 4.7%. Asking for
// three identical reads gives p^3/2: 5e-7 at 1%, but 5e-4 at 10%, and
// 0.9^96 makes three clean reads in a row so rare at 10% that the read
// would take minutes a page.
//
// Votes are counted per byte instead, over every read of the page; a byte
// is settled when one value leads every other seen there by a margin m.
// A wrong value w next to the true v gains a vote with chance p/8 and loses
// ground with chance 1-p, so it ever leads by m with chance at most r^m,
// r = p / (8 (1 - p)); over the 8 values one flip away and 32 bytes, a page
// is settled wrong with chance at most 256 r^m:
//   1% noise: r = 1.26e-3; m = 3: 5.1e-7, m = 4: 6.5e-10
//   10% noise: r = 1.39e-2; m = 3: 6.9e-4, m = 4: 9.5e-6
// The margin therefore follows the noise the device has shown (NoiseMargin):
// 3 while every read of it has been the same, which means three identical
// reads with every other byte clean, at most 0.5 p^3 (1-p)^93 <= 8.0e-7 for
// any p (largest near 3%); once reads have differed, the least m >= 4 with
// 256 r^m <= 1e-5 for the noise seen, 4 at 1% and 4 or 5 at 10%, more on a
// worse bus; and none at all once the leading values no longer stand out
// (r >= 1/2), where votes could settle on a flip as readily as on the truth.
// On a quiet bus a page costs three reads, one more than two agreeing
// reads; at 10% noise, where two identical 32-byte reads in a row take some
// 850 reads to come by, the votes settle in about eight.
//
// Votes may also never settle: past some 80% of bytes read wrong no margin
// is safe (kNoMargin), and well before that a page takes more reads than a
// master is worth reading on such a bus. So every kVoteReads reads of one
// page without a settled vote count as one failed read (VotesUnsettled)
// under the cycle's failure rule; the votes are kept, so a page that needs
// a few more reads still settles. 64 is about twice what a page takes where
// half the bytes read are wrong (margin 8 or 9, some 45 reads, rarely past
// 60); at 10% a page takes about nine. Twelve such failures in a row give up
// the read after 768 reads of one page, some 15 s at a read a tick, instead
// of reading for ever.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

class PageVotes {
public:
    // Forgets every vote; the page has `length` bytes (at most 34).
    void Start(int16_t length);
    // One read's bytes, `length` of them.
    void Add(const unsigned char* bytes);
    // Every byte has a value that leads each other value read there by at
    // least `margin` votes.
    bool Settled(int margin) const;
    // The leading value of each byte, into `out` (`length` bytes).
    void Leading(unsigned char* out) const;
    // Some byte has been read with two different values.
    bool Disagreed() const { return disagreed_; }
    // Byte reads that gave another value than their byte's leading one: the
    // flips seen, as far as the votes can tell.
    long Minority() const;
    int Reads() const { return reads_; }
    int16_t Length() const { return length_; }

private:
    // Values read at one byte with their votes; rarely more than a few.
    using Tally = std::vector<std::pair<unsigned char, int>>;
    std::array<Tally, 34> tallies_{};
    int16_t length_ = 0;
    int reads_ = 0;
    bool disagreed_ = false;
};

// Never settles: the reads do not tell the bytes apart.
inline constexpr int kNoMargin = 1 << 30;

// Reads of one page after which unsettled votes count as a failed read, and
// the result code of that failed read (see above).
inline constexpr int kVoteReads = 64;
inline constexpr int16_t VotesUnsettled = -203;

// The margin for a device whose reads so far gave `minority` flips among
// `byteReads` byte reads (see above).
int NoiseMargin(long minority, long byteReads);
