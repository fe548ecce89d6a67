// The search for a device on the bus: one attempt per timer step, each in a
// driver session of its own.
#pragma once

#include <functional>
#include <string>

#include "base/Operator.h"
#include "bus/GenGlob.h"

enum class FindOutcome {
    NotFound,     // no session, a device passed over, or another ROM number
    EndOfSearch,  // the search went past the last device present; the next attempt starts over
    Found,        // Rom holds the device's number; it is the current device in g.StateBuf
    WrongLength,  // the required number has a wrong length; the message has been shown
};

// One search attempt on g.PortNum/g.PortType. The driver steps through the
// devices present from one attempt to the next (the position lives in
// g.StateBuf), so a device passed over here is followed by the next one at a
// later attempt.
//
// `required` is the ROM number a destination must have, as typed; blank
// accepts any device. Trimmed of blanks and control characters, it must be
// sixteen characters and is compared with RomText(Rom) without regard to
// letter case. Any other length is reported only once a device has been met
// (op.PlainMessage, with `setMainTimer` false/true around it): the caller
// must then stop its cycle. `setMainTimer` may be empty.
//
// When no session can be opened nothing else is called, OvEndSession
// included.
FindOutcome FindPart(GenGlob& g, RomNumber& Rom, const std::string& required, Operator& op,
                     const std::function<void(bool)>& setMainTimer = {});

// The kind of family-0x81 device that sits on the bus beside Pucklets and
// must be stepped past: entry 6 is 0 and the upper four bits of entry 5 are
// 0.
bool PassedOver(const RomNumber& rom);

// `text` without leading and trailing blanks and control characters.
std::string TrimControls(const std::string& text);
