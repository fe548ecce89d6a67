// Whether a read/write destination is blank before anything is written to
// it: every page the image will write reads as all 0x00 or all 0xFF, the two
// states a device leaves the factory or an eraser in. A raw read is only
// believed once a second read agrees with it, so bus noise neither hides a
// written byte nor refuses a blank device.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "read/PageInfo.h"

enum class BlankOutcome {
    Going,       // a read done, more to come
    Blank,       // every page is blank
    NotBlank,    // Page() holds data
    ReadFailed,  // the read failed with Code(); the same page is read again next time
};

class BlankCheck {
public:
    // Starts over with the memory pages of `list` (the application register
    // is not a page and is left to its own writer).
    void Start(const PageList& list);
    void Stop() { pages_.clear(), running_ = false; }
    bool Running() const { return running_; }
    // One read of the current page by `read` (which fills the record it is
    // given and returns as ReadPage does: 1 the read agrees with the last).
    BlankOutcome Step(const std::function<int16_t(PageInfo&)>& read);
    int16_t Page() const { return page_; }
    int16_t Code() const { return code_; }
    int Index() const { return static_cast<int>(index_); }
    int Total() const { return static_cast<int>(pages_.size()); }

private:
    std::vector<int16_t> pages_;
    size_t index_ = 0;
    bool running_ = false;
    std::unique_ptr<PageInfo> probe_;
    int16_t page_ = -1;
    int16_t code_ = 0;
};
