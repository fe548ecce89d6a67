// Reads the source device into the page list, one small step per timer tick.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "bus/GenGlob.h"
#include "read/PageInfo.h"
#include "read/PageVotes.h"

// What a read needs to know of the source and of the operator's copy range,
// taken fresh at every step.
struct ReaderInputs {
    int16_t MemType = 0;    // memory-type code of the source
    int16_t PageCount = 0;  // pages of the source type
    bool CopyAll = true;    // "Copy All" chosen: the range spins do not matter
    int StartSpin = 0;
    int EndSpin = 0;
    RomNumber Rom{};  // the source, made current before every access
    // Raw pages are settled by byte-wise votes (read/PageVotes.h) instead of
    // by two reads that agree: noise then cannot slip a wrong byte into the
    // image. Pages read with the extended read are checked by the driver and
    // are taken at once either way.
    bool Careful = false;
};

class PageReader {
public:
    // 0 prepare a record, 1 read it, 2 store it.
    int16_t ReadStep = 0;
    // What the next record is: 4 a read is starting, 3 the application
    // register, 1 a memory page.
    int16_t ReadKind = 4;
    // Page number of the next page record.
    int16_t NextRead = 0;
    // The record being read; it belongs to the reader until it is stored.
    std::unique_ptr<PageInfo> CurInfo;
    // The careful read's votes on CurInfo, and the flips and byte reads of
    // the pages of this read already stored: how noisy the source is.
    PageVotes Votes;
    long Flips = 0, ByteReads = 0;

    // One step. `stored(row)` is called after a row was added and its
    // packets were checked (the window shows row 0 from there while nothing
    // is shown yet); may be empty.
    //   2  a step was done, or a raw read changed and must be confirmed
    //   4  the last record of the range is stored
    //  -1  the source did not answer the access
    //  -200 no session could be opened
    //   0 or other negative values: the failing extended read's result, or
    //      VotesUnsettled: kVoteReads more reads of a page that did not settle
    // Never 1.
    int16_t ReadMemory(GenGlob& g, PageList& list, const ReaderInputs& in,
                       const std::function<void(int16_t)>& stored = {});

    // Reads `info` once in a session of its own.
    //   1 accepted; 2 a raw read differed from the previous contents (the new
    //   bytes are kept); -1 access failed; -200 no session; 0 or negative: the
    //   failing extended read's result.
    int16_t ReadPage(GenGlob& g, PageInfo& info, const ReaderInputs& in);

    // Back to the start of a fresh read; an unfinished record is released.
    void Reset();

private:
    // The careful read's step 1 after the read `r`: 2 while the votes have
    // not settled every byte (or the read's own failure), then on to storing.
    int16_t Vote(int16_t r);
};
