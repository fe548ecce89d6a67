// One page, or the application register, of a source image, and the page
// list that owns the records of its rows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct PageInfo {
    int16_t PageNum = 0;   // page on the device; the register: what the bus echoed, or -1 from a file
    int16_t NextPage = 0;  // page on which the data continue (redirection target or PageNum + 1)
    int16_t Redirect = 0;  // redirection target, -1 when not redirected
    int16_t Length = 0;    // valid bytes in Data (32 for a page, 8 for the register)
    int16_t Kind = 0;      // 1 memory page, 3 application register
    std::array<unsigned char, 34> Data{};
    std::array<int16_t, 33> ByteClass{};  // display class of each byte, 0..4
    bool Strong = false;                  // next access for this record is a strong access
    int16_t Written = 0;                  // bytes already written to the current destination
    std::string Caption;                  // text of the record's row
};

constexpr int16_t KindPage = 1;
constexpr int16_t KindAppRegister = 3;

// The rows of the Source tab's list. Each row's text is its record's Caption;
// the list owns the records and releases them when rows are removed.
class PageList {
public:
    int16_t Count() const { return static_cast<int16_t>(rows_.size()); }
    bool Empty() const { return rows_.empty(); }
    PageInfo& Row(int16_t index) { return *rows_.at(static_cast<size_t>(index)); }
    const PageInfo& Row(int16_t index) const { return *rows_.at(static_cast<size_t>(index)); }
    PageInfo& Last() { return *rows_.back(); }

    // Appends a row and returns its index; the list now owns the record.
    int16_t Add(std::unique_ptr<PageInfo> info);
    // Removes every row and releases its record; returns how many were removed.
    int16_t Clear();
    // Replaces every row with the rows of `from`, which is left empty; returns
    // how many rows were removed. A load builds its rows aside this way, so a
    // load that fails leaves the rows in hand as they were.
    int16_t TakeRows(PageList& from);

    // Selected row, -1 for none.
    int16_t ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int16_t index);

    // Raised on every change of rows or captions, so a view can tell when
    // to rebuild.
    uint64_t Version() const { return version_; }
    void Touch() { ++version_; }

private:
    std::vector<std::unique_ptr<PageInfo>> rows_;
    int16_t itemIndex_ = -1;
    uint64_t version_ = 0;
};

// "%2d": right-aligned in two places, wider numbers as they need.
std::string Format2d(int value);
