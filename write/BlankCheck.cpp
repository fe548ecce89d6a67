/*
 * Judges one page at a time, one read per Step call, and stops at the first page that is not
 * blank. Start must come first, since it collects the page numbers that Step walks through.
 */
#include "write/BlankCheck.h"

#include <algorithm>

void BlankCheck::Start(const PageList& list) {
    pages_.clear();
    for (int16_t i = 0; i < list.Count(); ++i)
        if (list.Row(i).Kind != KindAppRegister) pages_.push_back(list.Row(i).PageNum);
    index_ = 0;
    probe_.reset();
    page_ = -1;
    code_ = 0;
    running_ = true;
}

BlankOutcome BlankCheck::Step(const std::function<int16_t(PageInfo&)>& read) {
    if (index_ >= pages_.size()) {
        running_ = false;
        return BlankOutcome::Blank;
    }
    // The record outlives the call, so a repeated read of the same page still finds the bytes of
    // the one before.
    if (!probe_) {
        probe_ = std::make_unique<PageInfo>();
        probe_->PageNum = pages_[index_];
        probe_->Kind = KindPage;
        probe_->Length = 32;
        // A first raw read must differ from this, so it is never taken
        // without a second one.
        probe_->Data.fill(0x5A);
        probe_->Data[0] = 0xA5;
    }
    code_ = read(*probe_);
    // Neither return moves index_ or drops the probe, and running_ stays true.
    if (code_ == 2) return BlankOutcome::Going;
    if (code_ != 1) return BlankOutcome::ReadFailed;
    const auto begin = probe_->Data.begin();
    const auto end = begin + std::clamp<int>(probe_->Length, 0, 32);
    // A page mixing 0x00 and 0xFF bytes passes neither test and counts as written.
    const bool blank = std::all_of(begin, end, [](unsigned char b) { return b == 0x00; }) ||
                       std::all_of(begin, end, [](unsigned char b) { return b == 0xFF; });
    page_ = probe_->PageNum;
    probe_.reset();
    if (!blank) {
        running_ = false;
        return BlankOutcome::NotBlank;
    }
    ++index_;
    if (index_ < pages_.size()) return BlankOutcome::Going;
    running_ = false;
    return BlankOutcome::Blank;
}
