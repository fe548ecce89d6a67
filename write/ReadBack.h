// The read-back of a finished copy, one read per page where noise cannot
// plausibly have produced what was read.
//
// The read-back knows what each page must hold, so a read that equals it
// needs no second read to agree with, unless noise could have made a wrong
// page read right. Raw reads (memory types 1 and 3) carry no check: a flip
// of the bus can turn a stuck bit back. With a byte flipped with chance p
// (one of its 8 bits), a page with one wrong bit reads exactly right with
// chance p/8 (1-p)^31:
//   1% noise: 9.1e-4;  10% noise: 4.8e-4;  at most 1.5e-3 (near 3%).
// Far too likely to call such a copy good on one read. But the same noise
// shows elsewhere: the other pages of the copy read clean only with chance
// (1-p)^(bytes read). So a page that reads right is taken on that one read
// only while the whole read-back stays clean, and only once at least
// kQuietBytes bytes have read clean; then the chance that one wrong bit went
// unseen is p/8 (1-p)^(B-1) for B bytes read:
//   768 bytes (24 pages): 1%: 5.6e-7,  10%: below 1e-30
//   2048 bytes (64 pages): 1%: 1.4e-12
// (largest for a noise of about 1/B: 6.0e-5 at 768 bytes, 2.2e-5 at 2048).
// Once any read has differed from the image, every page read right is read
// right a second time, including those taken before: two reads both turned
// back, (p/8 (1-p)^31)^2, is 8.3e-7 at 1%, 2.3e-7 at 10%.
// A read that differs is no verdict either: such a page is read on until
// each byte's votes settle with the margin the noise seen asks for
// (read/PageVotes.h: wrong with chance 6.5e-10 at 1%, below 1e-5 at 10%),
// and the copy fails only when the settled page differs. Noise alone then
// fails a good copy no more often than that.
// Extended reads (the other writable types) are checked by the driver and
// taken at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "read/PageInfo.h"
#include "read/PageVotes.h"
#include "write/Verify.h"

enum class ReadBackOutcome {
    Going,       // a read done, more to come
    Verified,    // every check holds: the copy is good
    Differs,     // the device settled on other bytes (Difference())
    ReadFailed,  // the read failed with Code(); the same check is read again next time
};

class ReadBack {
public:
    // Bytes that must read clean before a page may be taken on one read.
    static constexpr int kQuietBytes = 768;

    // Starts over with `plan`; `noisy`: the reads are raw and carry no check.
    void Start(std::vector<VerifyCheck> plan, bool noisy);
    bool Done() const { return done_; }
    // The check the next step reads.
    const VerifyCheck& Current() const;
    // Checks passed in the first pass over the plan, for a progress bar.
    int16_t Index() const { return static_cast<int16_t>(index_); }

    // One read of the current check by `read` (which fills the record it is
    // given and returns as ReadPage does), compared with the rows of `list`.
    ReadBackOutcome Step(const PageList& list, const std::function<int16_t(PageInfo&)>& read);
    int16_t Code() const { return code_; }
    const std::optional<VerifyDifference>& Difference() const { return difference_; }

    // How many reads the read-back took so far, and whether it re-read pages
    // for noise (for tests and benchmarks).
    int Reads() const { return reads_; }
    bool Confirming() const { return confirming_; }

private:
    size_t CurrentIndex() const;
    // The current check holds; on to the next, or to confirming the pages
    // taken on one read.
    void Next();

    std::vector<VerifyCheck> plan_;
    bool noisy_ = false;
    size_t index_ = 0;                // first pass
    std::vector<size_t> takenOnOne_;  // checks taken on a single read
    size_t confirmAt_ = 0;            // position in takenOnOne_ while confirming
    bool confirming_ = false;
    bool noiseSeen_ = false;
    int cleanBytes_ = 0;
    long flips_ = 0, byteReads_ = 0;  // of the pages done: how noisy the reads are
    bool done_ = true;
    // The current check's reads.
    std::unique_ptr<PageInfo> probe_;
    PageVotes votes_;
    int matches_ = 0;
    bool differed_ = false;
    int reads_ = 0;
    int16_t code_ = 0;
    std::optional<VerifyDifference> difference_;
};
