/*
 * Makes one search attempt per call: a session is opened, the driver steps to its next device, the
 * number is read and judged, and the session is closed. The outcome starts as EndOfSearch, becomes
 * NotFound once a device answers, and changes again only when the required text decides it.
 */
#include "bus/Discovery.h"

#include <algorithm>
#include <cctype>

namespace {

bool IsBlankOrControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Taken as unsigned, or UTF-8 bytes from 0x80 up could be negative and pass for control
    // characters.
    return u <= 0x20 || u == 0x7F;
}

// The edit hands its text over as UTF-8; its length is what the operator
// typed, so a letter outside ASCII counts once, not once per byte.
size_t CharacterCount(const std::string& text) {
    size_t count = 0;
    // Continuation bytes (10xxxxxx) are skipped: C3 A9, one accented letter, counts 1.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    // Sizes are compared first, since std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

int Byte(const RomNumber& rom, size_t i) {
    return rom[i] & 0xFF;
}

}  // namespace

std::string TrimControls(const std::string& text) {
    const auto first = std::find_if_not(text.begin(), text.end(), IsBlankOrControl);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), IsBlankOrControl).base();
    // For text of blanks only, first is the end and last the beginning, so the result is empty.
    return first < last ? std::string(first, last) : std::string();
}

bool PassedOver(const RomNumber& rom) {
    return Byte(rom, 0) == 0x81 && Byte(rom, 6) == 0 && Byte(rom, 5) < 0x10;
}

FindOutcome FindPart(GenGlob& g, RomNumber& Rom, const std::string& required, Operator& op,
                     const std::function<void(bool)>& setMainTimer) {
    if (!g.OpenSession()) return FindOutcome::NotFound;

    FindOutcome outcome = FindOutcome::EndOfSearch;
    if (static_cast<int16_t>(g.Driver.OvNext(g.SessionHandle, g.State())) > 0) {
        outcome = FindOutcome::NotFound;
        // Entry 0 = 0 asks the driver to fill the buffer rather than to make
        // the number in it current.
        Rom[0] = 0;
        g.Driver.OvRom(g.SessionHandle, g.State(), Rom.data());
        if (!PassedOver(Rom)) {
            const std::string wanted = TrimControls(required);
            if (wanted.empty()) {
                outcome = FindOutcome::Found;
            } else if (CharacterCount(wanted) == 16) {
                // Another number leaves NotFound standing, so a later attempt can go on to the
                // next device.
                if (EqualNoCase(wanted, RomText(Rom))) outcome = FindOutcome::Found;
            } else {
                if (setMainTimer) setMainTimer(false);
                op.PlainMessage("ERROR, the specified ROM number " + required +
                                " is not the correct length: a ROM number is 16 hexadecimal digits");
                if (setMainTimer) setMainTimer(true);
                outcome = FindOutcome::WrongLength;
            }
        }
    }
    g.CloseSession();
    return outcome;
}
