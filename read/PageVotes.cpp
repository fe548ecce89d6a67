/*
 * Tallies the values read at each byte position and works out from them when a page counts as read
 * and how noisy its source is. Start must set the length before the first Add; with a length of 0,
 * Add counts reads without looking at a byte. Settled, Leading and Minority then work on the same
 * tallies, and NoiseMargin turns the flips seen into the margin to ask Settled for.
 */
#include "read/PageVotes.h"

#include <algorithm>
#include <cmath>

void PageVotes::Start(int16_t length) {
    length_ = std::clamp<int16_t>(length, 0, static_cast<int16_t>(tallies_.size()));
    for (Tally& t : tallies_) t.clear();
    reads_ = 0;
    disagreed_ = false;
}

void PageVotes::Add(const unsigned char* bytes) {
    for (int16_t i = 0; i < length_; ++i) {
        Tally& t = tallies_[static_cast<size_t>(i)];
        auto it = std::find_if(t.begin(), t.end(), [&](const auto& e) { return e.first == bytes[i]; });
        if (it == t.end()) {
            if (!t.empty()) disagreed_ = true;
            t.emplace_back(bytes[i], 1);
        } else {
            ++it->second;
        }
    }
    ++reads_;
}

namespace {

// The leading entry and its lead over the runner-up (its votes when alone).
std::pair<unsigned char, int> Lead(const std::vector<std::pair<unsigned char, int>>& t) {
    unsigned char value = 0;
    int best = 0, second = 0;
    for (const auto& [v, n] : t) {
        if (n > best) {
            second = best;
            best = n;
            value = v;
        } else if (n > second) {
            second = n;
        }
    }
    // Votes of 5 for 0x41 and 2 for 0x40 give {0x41, 3}; a tie gives a lead of 0, which meets no
    // positive margin.
    return {value, best - second};
}

}  // namespace

bool PageVotes::Settled(int margin) const {
    // With a length of 0 the loop below checks nothing, and the page would count as settled before
    // any read.
    if (reads_ == 0) return false;
    for (int16_t i = 0; i < length_; ++i)
        if (Lead(tallies_[static_cast<size_t>(i)]).second < margin) return false;
    return true;
}

void PageVotes::Leading(unsigned char* out) const {
    for (int16_t i = 0; i < length_; ++i) out[i] = Lead(tallies_[static_cast<size_t>(i)]).first;
}

long PageVotes::Minority() const {
    long minority = 0;
    for (int16_t i = 0; i < length_; ++i) {
        const Tally& t = tallies_[static_cast<size_t>(i)];
        int total = 0, best = 0;
        for (const auto& e : t) {
            total += e.second;
            best = std::max(best, e.second);
        }
        minority += total - best;
    }
    return minority;
}

int NoiseMargin(long minority, long byteReads) {
    if (minority <= 0) return 3;
    // One flip more than seen and two reads more: a guess that errs on the
    // noisy side while the reads are few.
    const double p = (static_cast<double>(minority) + 1) / (static_cast<double>(byteReads) + 2);
    if (p >= 1) return kNoMargin;
    const double r = p / (8 * (1 - p));
    if (r >= 0.5) return kNoMargin;
    constexpr double kTargetPerPage = 1e-5;
    // For p = 0.1, r is 0.0139 and this gives ceil(17.06 / 4.28) = 4; for p = 0.5, r is 0.125 and
    // it gives 9.
    const double m = std::ceil(std::log(kTargetPerPage / 256) / std::log(r));
    return std::max(4, static_cast<int>(m));
}
