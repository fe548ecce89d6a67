/*
 * Adds, clears and moves the page list's rows, counting each change in the version, and formats
 * numbers to two places.
 */
#include "read/PageInfo.h"

#include <cstdio>

int16_t PageList::Add(std::unique_ptr<PageInfo> info) {
    rows_.push_back(std::move(info));
    ++version_;
    return static_cast<int16_t>(rows_.size() - 1);
}

int16_t PageList::Clear() {
    const auto removed = static_cast<int16_t>(rows_.size());
    rows_.clear();
    itemIndex_ = -1;
    ++version_;
    return removed;
}

int16_t PageList::TakeRows(PageList& from) {
    const int16_t removed = Clear();
    rows_ = std::move(from.rows_);
    from.rows_.clear();
    // The move has taken the rows, but `from` still needs its selection dropped and its version
    // raised, which Clear does.
    from.Clear();
    return removed;
}

void PageList::SetItemIndex(int16_t index) {
    itemIndex_ = (index >= 0 && index < Count()) ? index : int16_t{-1};
    ++version_;
}

std::string Format2d(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%2d", value);
    return text;
}
