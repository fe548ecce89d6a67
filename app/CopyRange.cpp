#include "app/CopyRange.h"

#include <algorithm>
#include <cctype>

CopyRangeSettings::CopyRangeSettings(Operator& op) : op_(op) {}

void CopyRangeSettings::PagesRadioClick(int itemIndex) {
    if (itemIndex < -1 || itemIndex > 1) return;
    PagesRadio = itemIndex;
    rangeEnabled_ = itemIndex == 1;
    CopyAll = !rangeEnabled_;
    ++version_;
}

void CopyRangeSettings::WPRadioClick(int itemIndex) {
    if (itemIndex < -1 || itemIndex > 1) return;
    WPRadio = itemIndex;
    wpRangeEnabled_ = itemIndex == 1;
    ProtectAll = !wpRangeEnabled_;
    ++version_;
}

void CopyRangeSettings::SetRequiredSN(const std::string& text) {
    RequiredSN = text;
    ++version_;
}

int CopyRangeSettings::SpinTextValue(const std::string& text) {
    std::string t = text.substr(0, 3);
    const auto notBlank = [](char c) { return c != ' '; };
    t.erase(t.begin(), std::find_if(t.begin(), t.end(), notBlank));
    t.erase(std::find_if(t.rbegin(), t.rend(), notBlank).base(), t.end());
    if (t.empty()) return 0;
    size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i == t.size()) return 0;
    int value = 0;
    for (; i < t.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return 0;
        value = value * 10 + (t[i] - '0');
    }
    return t[0] == '-' ? -value : value;
}

int& CopyRangeSettings::Value(Spin spin) {
    switch (spin) {
        case Spin::Start:
            return start_;
        case Spin::End:
            return end_;
        case Spin::WPStart:
            return wpStart_;
        case Spin::WPEnd:
            break;
    }
    return wpEnd_;
}

void CopyRangeSettings::Set(Spin spin, int v) {
    v = std::clamp(v, 0, 255);
    int& value = Value(spin);
    if (value == v) return;  // a spin edit reports changes only
    value = v;
    ++version_;
    switch (spin) {
        case Spin::Start:
            StartSpinChange();
            break;
        case Spin::End:
            EndSpinChange();
            break;
        case Spin::WPStart:
            WPStartSpinChange();
            break;
        case Spin::WPEnd:
            WPEndSpinChange();
            break;
    }
}

// Each rule re-reads the values after every step: a value it sets runs that
// spin's rule first, which may already have settled what comes next.

void CopyRangeSettings::StartSpinChange() {
    if (start_ > end_) {
        Set(Spin::Start, end_);
        Beep();
    }
    if (wpStart_ < start_) WPStartSpinChange();
}

void CopyRangeSettings::EndSpinChange() {
    if (end_ < start_) {
        Set(Spin::End, start_);
        Beep();
    }
    if (wpEnd_ > end_) WPEndSpinChange();
}

void CopyRangeSettings::WPStartSpinChange() {
    if (wpStart_ > wpEnd_) {
        Set(Spin::WPStart, wpEnd_);
        Beep();
    }
    if (wpStart_ < start_) {
        if (wpEnd_ < start_)
            CopyRangeWins();
        else
            Set(Spin::WPStart, start_);
    }
}

void CopyRangeSettings::WPEndSpinChange() {
    if (wpEnd_ < wpStart_) {
        Set(Spin::WPEnd, wpStart_);
        Beep();
    }
    if (wpEnd_ > end_) {
        if (wpStart_ > end_)
            CopyRangeWins();
        else
            Set(Spin::WPEnd, end_);
    }
}

void CopyRangeSettings::CopyRangeWins() {
    // Start <= End holds here: rules 1 and 2 never leave it otherwise.
    const int lo = std::min(start_, end_), hi = std::max(start_, end_);
    wpStart_ = std::clamp(wpStart_, lo, hi);
    wpEnd_ = std::clamp(wpEnd_, lo, hi);
    ++version_;
}
