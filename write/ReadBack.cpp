#include "write/ReadBack.h"

#include <algorithm>
#include <array>

void ReadBack::Start(std::vector<VerifyCheck> plan, bool noisy) {
    plan_ = std::move(plan);
    noisy_ = noisy;
    index_ = 0;
    takenOnOne_.clear();
    confirmAt_ = 0;
    confirming_ = false;
    noiseSeen_ = false;
    cleanBytes_ = 0;
    flips_ = byteReads_ = 0;
    done_ = plan_.empty();
    probe_.reset();
    reads_ = 0;
    code_ = 0;
    difference_.reset();
}

size_t ReadBack::CurrentIndex() const {
    return confirming_ ? takenOnOne_[confirmAt_] : index_;
}

const VerifyCheck& ReadBack::Current() const {
    return plan_.at(CurrentIndex());
}

ReadBackOutcome ReadBack::Step(const PageList& list, const std::function<int16_t(PageInfo&)>& read) {
    if (done_) return ReadBackOutcome::Verified;
    const VerifyCheck& check = Current();
    if (!probe_) {
        probe_ = std::make_unique<PageInfo>();
        probe_->Kind = check.Kind;
        probe_->PageNum = check.Page;
        probe_->Length = check.Kind == KindAppRegister ? 8 : 32;
        probe_->Redirect = -1;
        probe_->Strong = true;
        votes_.Start(check.Count);
        matches_ = 0;
        differed_ = false;
    }
    code_ = read(*probe_);
    if (code_ != 1 && code_ != 2) return ReadBackOutcome::ReadFailed;
    ++reads_;
    const PageInfo& row = list.Row(check.Row);
    const auto difference = CompareReadBack(check, row, *probe_);

    // A checked read is what the device holds: one is the verdict.
    if (!noisy_) {
        if (difference) {
            difference_ = difference;
            return ReadBackOutcome::Differs;
        }
        Next();
        return done_ ? ReadBackOutcome::Verified : ReadBackOutcome::Going;
    }

    if (!difference) {
        ++matches_;
    } else {
        differed_ = true;
        noiseSeen_ = true;
    }
    // A short read cannot be voted on; the device did not give the page.
    if (check.PageOffset + check.Count > probe_->Length) {
        difference_ = difference;
        return ReadBackOutcome::Differs;
    }
    votes_.Add(probe_->Data.data() + check.PageOffset);

    if (!differed_) {
        // Before a difference was seen anywhere a match stands alone (to be
        // confirmed later if noise shows up); afterwards it needs a second.
        // A confirmation is itself the second read.
        const int needed = (confirming_ || !noiseSeen_) ? 1 : 2;
        if (matches_ < needed) return ReadBackOutcome::Going;
        if (!confirming_ && matches_ == 1) takenOnOne_.push_back(index_);
        cleanBytes_ += probe_->Length;
        Next();
        return done_ ? ReadBackOutcome::Verified : ReadBackOutcome::Going;
    }
    const long flips = flips_ + votes_.Minority();
    const long byteReads = byteReads_ + static_cast<long>(votes_.Reads()) * check.Count;
    // A difference was seen: the margin is at least 4 whatever the count says.
    if (!votes_.Settled(std::max(4, NoiseMargin(flips, byteReads)))) {
        // Bounded as the source's read is (read/PageVotes.h): the check is
        // read again next time, its votes kept.
        if (votes_.Reads() % kVoteReads != 0) return ReadBackOutcome::Going;
        code_ = VotesUnsettled;
        return ReadBackOutcome::ReadFailed;
    }
    std::array<unsigned char, 34> settled{};
    votes_.Leading(settled.data());
    PageInfo page = *probe_;
    std::copy_n(settled.begin(), check.Count, page.Data.begin() + check.PageOffset);
    if (const auto d = CompareReadBack(check, row, page)) {
        difference_ = d;
        return ReadBackOutcome::Differs;
    }
    Next();
    return done_ ? ReadBackOutcome::Verified : ReadBackOutcome::Going;
}

void ReadBack::Next() {
    flips_ += votes_.Minority();
    byteReads_ += static_cast<long>(votes_.Reads()) * votes_.Length();
    probe_.reset();
    if (confirming_) {
        done_ = ++confirmAt_ >= takenOnOne_.size();
        return;
    }
    if (++index_ < plan_.size()) return;
    const bool quiet = !noiseSeen_ && cleanBytes_ >= kQuietBytes;
    if (takenOnOne_.empty() || quiet) {
        done_ = true;
        return;
    }
    confirming_ = true;
    confirmAt_ = 0;
}
