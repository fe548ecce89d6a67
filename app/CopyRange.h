// The Setup tab's copy settings without their widgets: which source pages
// are read, which programmed EPROM pages are write-protected, and the ROM
// number a destination must have. None of it is kept between runs.
//
// The four page numbers keep each other consistent through the spin rules:
// Start <= End, WPStart <= WPEnd, and the write-protect range never reaches
// below Start or above End. A value set by a rule changes that spin and runs
// its own rule in turn, as a spin edit's change event would.
//
// When the write-protect range lies wholly outside the copy range (WPEnd
// below Start, or WPStart above End) the two clamps of a write-protect rule
// contradict each other and would chase each other for ever. There the copy
// range wins: WPStart and WPEnd are both brought into [Start, End] at once,
// silently and without running their rules again, which leaves the
// write-protect range as the single page at the nearer end of the copy range.
#pragma once

#include <cstdint>
#include <string>

#include "base/Operator.h"

class CopyRangeSettings {
public:
    // Beeps go through op.MessageBeep(BeepKind::Default).
    explicit CopyRangeSettings(Operator& op);

    bool CopyAll = true;     // "Copy All" chosen
    bool ProtectAll = true;  // "WP All Copy Pages" chosen

    int StartSpin() const { return start_; }
    int EndSpin() const { return end_; }
    int WPStartSpin() const { return wpStart_; }
    int WPEndSpin() const { return wpEnd_; }

    // Spin edits and labels are enabled when the window opens whatever the
    // radio groups show; from the first click on a group on, exactly while
    // its second item is chosen.
    bool RangeEnabled() const { return rangeEnabled_; }
    bool WPRangeEnabled() const { return wpRangeEnabled_; }

    int PagesRadio = 0;  // 0 "Copy All", 1 "Copy Range Only"
    int WPRadio = 0;     // 0 "WP All Copy Pages", 1 "WP Range Only"

    // A click on a radio group's item (-1: none chosen). Other indexes do
    // not exist in a two-item group and are ignored.
    void PagesRadioClick(int itemIndex);
    void WPRadioClick(int itemIndex);

    // A value typed or set by the arrows: clamped to 0..255, then the spin's
    // rule runs if the value changed.
    void SetStartSpin(int v) { Set(Spin::Start, v); }
    void SetEndSpin(int v) { Set(Spin::End, v); }
    void SetWPStartSpin(int v) { Set(Spin::WPStart, v); }
    void SetWPEndSpin(int v) { Set(Spin::WPEnd, v); }

    // The same for the spin's text: at most its first 3 characters count
    // (the edit takes no more), blanks around the number are ignored, and a
    // text that is not a whole number reads as 0.
    void SetStartSpinText(const std::string& t) { Set(Spin::Start, SpinTextValue(t)); }
    void SetEndSpinText(const std::string& t) { Set(Spin::End, SpinTextValue(t)); }
    void SetWPStartSpinText(const std::string& t) { Set(Spin::WPStart, SpinTextValue(t)); }
    void SetWPEndSpinText(const std::string& t) { Set(Spin::WPEnd, SpinTextValue(t)); }

    // The text of RequiredSNLabel, no length limit. Discovery reads it as
    // typed; SetRequiredSN also tells a view to refresh.
    std::string RequiredSN;
    void SetRequiredSN(const std::string& text);

    // Raised on every change made through this class, so a view can refresh.
    uint64_t Version() const { return version_; }

    static int SpinTextValue(const std::string& text);

private:
    enum class Spin { Start, End, WPStart, WPEnd };

    int& Value(Spin spin);
    void Set(Spin spin, int v);
    void StartSpinChange();
    void EndSpinChange();
    void WPStartSpinChange();
    void WPEndSpinChange();
    void CopyRangeWins();
    void Beep() { op_.MessageBeep(BeepKind::Default); }

    Operator& op_;
    int start_ = 0, end_ = 3, wpStart_ = 0, wpEnd_ = 3;
    bool rangeEnabled_ = true, wpRangeEnabled_ = true;
    uint64_t version_ = 0;
};
