/*
 * Puts a recording layer between a GenGlob and its driver table for as long as one BusTap lives.
 * The constructor swaps in the tap functions, and the destructor puts the saved table back. A
 * tapped call appends its event, goes to a test's hook if one is set for it or else to the saved
 * driver, then stores the result in that event and returns it to the caller unchanged. Tests read
 * the events back through the query methods, in call order. The free functions at the end turn a
 * ROM text into driver form and select that device.
 */
#include "support/BusTap.h"

#include <gtest/gtest.h>

namespace {

// The driver table holds plain function pointers that carry no object, so the tap functions find
// their BusTap here. That is why one tap can be active at a time.
BusTap* current = nullptr;

// Needed for its TickClock; without a clock the events keep 0 as their times.
GenGlob* glob = nullptr;

// Events are appended before the call, so a hook that records nothing of its
// own still finds its call last.
void Record(std::string name, std::vector<int> args) {
    current->Events.push_back(TapEvent{std::move(name), std::move(args), 0, {}, {}, 0, 0, 0});
    if (glob && glob->TickClock) current->Events.back().Began = glob->TickClock->TickCount();
}

// The driver call is an argument of Done, so it has finished before the clock is read here: Began
// to At spans the whole call. R keeps the driver's own width, 16 or 32 bits.
template <class R>
R Done(TapEvent& e, R result, GenGlob* g) {
    e.Result = result;
    if (g && g->TickClock) e.At = g->TickClock->TickCount();
    return result;
}

int16_t OVFS_CALL TapGetVersion(char* text) {
    Record("Get_Version", {});
    return Done(current->Events.back(), current->Real.Get_Version(text), glob);
}

int16_t OVFS_CALL TapGetTypeVersion(int16_t portType, char* text) {
    Record("OvGetTypeVersion", {portType});
    return Done(current->Events.back(), current->Real.OvGetTypeVersion(portType, text), glob);
}

int32_t OVFS_CALL TapStartSession(int16_t portNum, int16_t portType, void* options) {
    Record("OvExtendedStartSession", {portNum, portType});
    // A hook takes the place of the real call; one that wants the real effect as well must call
    // Real itself. It is looked up on each call, so a test may set or clear it midway.
    const int32_t r = current->StartSession
                          ? current->StartSession(portNum, portType, options)
                          : current->Real.OvExtendedStartSession(portNum, portType, options);
    return Done(current->Events.back(), r, glob);
}

int16_t OVFS_CALL TapEndSession(int32_t session) {
    Record("OvEndSession", {static_cast<int>(session)});
    return Done(current->Events.back(), current->Real.OvEndSession(session), glob);
}

int16_t OVFS_CALL TapSetup(int32_t session) {
    Record("OvSetup", {static_cast<int>(session)});
    return Done(current->Events.back(), current->Real.OvSetup(session), glob);
}

int16_t OVFS_CALL TapTouchReset(int32_t session) {
    Record("OvTouchReset", {static_cast<int>(session)});
    return Done(current->Events.back(), current->Real.OvTouchReset(session), glob);
}

int16_t OVFS_CALL TapTouchByte(int32_t session, int16_t sendByte) {
    Record("OvTouchByte", {static_cast<int>(session), sendByte});
    const int16_t r = current->TouchByte ? current->TouchByte(session, sendByte)
                                         : current->Real.OvTouchByte(session, sendByte);
    return Done(current->Events.back(), r, glob);
}

int16_t OVFS_CALL TapBlockStream(int32_t session, unsigned char* buffer, int16_t count) {
    Record("OvBlockStream", {static_cast<int>(session), count});
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    // The driver answers in the same buffer, so what was sent must be copied before the call and
    // what came back after it. A count of zero or less records empty blocks, yet is passed on as
    // given.
    current->Events.back().In.assign(buffer, buffer + n);
    const int16_t r = current->BlockStream ? current->BlockStream(session, buffer, count)
                                           : current->Real.OvBlockStream(session, buffer, count);
    current->Events.back().Out.assign(buffer, buffer + n);
    return Done(current->Events.back(), r, glob);
}

int16_t OVFS_CALL TapNext(int32_t session, void* state) {
    Record("OvNext", {static_cast<int>(session)});
    return Done(current->Events.back(), current->Real.OvNext(session, state), glob);
}

int16_t OVFS_CALL TapRom(int32_t session, void* state, int16_t* rom) {
    Record("OvRom", {static_cast<int>(session)});
    return Done(current->Events.back(), current->Real.OvRom(session, state, rom), glob);
}

int16_t OVFS_CALL TapAccess(int32_t session, void* state) {
    Record("OvAccess", {static_cast<int>(session)});
    const int16_t r =
        current->Access ? current->Access(session, state) : current->Real.OvAccess(session, state);
    return Done(current->Events.back(), r, glob);
}

int16_t OVFS_CALL TapStrongAccess(int32_t session, void* state) {
    Record("OvStrongAccess", {static_cast<int>(session)});
    const int16_t r = current->StrongAccess ? current->StrongAccess(session, state)
                                            : current->Real.OvStrongAccess(session, state);
    return Done(current->Events.back(), r, glob);
}

int16_t OVFS_CALL TapExtendedReadPage(int32_t session, void* state, int16_t page, unsigned char* buffer,
                                      int16_t options) {
    Record("OvExtendedReadPage", {static_cast<int>(session), page, options});
    const int16_t r = current->ExtendedReadPage
                          ? current->ExtendedReadPage(session, state, page, buffer, options)
                          : current->Real.OvExtendedReadPage(session, state, page, buffer, options);
    return Done(current->Events.back(), r, glob);
}

int16_t OVFS_CALL TapProgramByte(int32_t session, void* state, int16_t value, int16_t address, int16_t area,
                                 int16_t* work, int16_t statusFlag) {
    Record("OvProgramByte", {static_cast<int>(session), value, address, area, statusFlag});
    // Holds the value before the call, since the driver gets the pointer and may change it; -1
    // stands for a null pointer.
    current->Events.back().Work = work ? *work : -1;
    const int16_t r =
        current->ProgramByte
            ? current->ProgramByte(session, state, value, address, area, work, statusFlag)
            : current->Real.OvProgramByte(session, state, value, address, area, work, statusFlag);
    return Done(current->Events.back(), r, glob);
}

}  // namespace

// Real copies the table before the body replaces it; otherwise the tap functions would call
// themselves. The GenGlob must outlive the tap, whose destructor writes to it.
BusTap::BusTap(GenGlob& g) : Real(g.Driver), g_(g) {
    EXPECT_EQ(current, nullptr) << "one BusTap at a time";
    current = this;
    glob = &g;
    DriverTable t;
    t.Get_Version = &TapGetVersion;
    t.OvGetTypeVersion = &TapGetTypeVersion;
    t.OvExtendedStartSession = &TapStartSession;
    t.OvEndSession = &TapEndSession;
    t.OvSetup = &TapSetup;
    t.OvTouchReset = &TapTouchReset;
    t.OvTouchByte = &TapTouchByte;
    t.OvBlockStream = &TapBlockStream;
    t.OvNext = &TapNext;
    t.OvRom = &TapRom;
    t.OvAccess = &TapAccess;
    t.OvStrongAccess = &TapStrongAccess;
    t.OvExtendedReadPage = &TapExtendedReadPage;
    t.OvProgramByte = &TapProgramByte;
    g.Driver = t;
}

BusTap::~BusTap() {
    // The driver goes back first, so the table no longer leads to a tap function once current is
    // null.
    g_.Driver = Real;
    current = nullptr;
    glob = nullptr;
}

BusTap* BusTap::Current() {
    return current;
}

std::vector<std::string> BusTap::Names() const {
    std::vector<std::string> names;
    for (const auto& e : Events) names.push_back(e.Name);
    return names;
}

// Args[1] is the byte sent, after the session in Args[0]. Bytes sent through OvBlockStream are not
// included.
std::vector<int> BusTap::TouchedBytes() const {
    std::vector<int> bytes;
    for (const auto& e : Events)
        if (e.Name == "OvTouchByte") bytes.push_back(e.Args[1]);
    return bytes;
}

std::vector<TapEvent> BusTap::Of(const std::string& name) const {
    std::vector<TapEvent> found;
    for (const auto& e : Events)
        if (e.Name == name) found.push_back(e);
    return found;
}

// The text has its highest byte first, the array its lowest: "8100000012345604" gives rom[0] =
// 0x04, rom[1] = 0x56 and rom[7] = 0x81. A wrong length fails the test and returns all zeros.
RomNumber RomFromText(const std::string& text) {
    RomNumber rom{};
    if (text.size() != 16) {
        ADD_FAILURE() << "a ROM text has sixteen digits: " << text;
        return rom;
    }
    for (size_t i = 0; i < rom.size(); ++i)
        rom[i] = static_cast<int16_t>(std::stoi(text.substr(14 - 2 * i, 2), nullptr, 16));
    return rom;
}

void MakeCurrent(GenGlob& g, const std::string& romText) {
    RomNumber rom = RomFromText(romText);
    // ASSERT leaves this function at once when no session opens, while the EXPECT below lets a
    // failed OvRom still reach CloseSession.
    ASSERT_TRUE(g.OpenSession());
    EXPECT_EQ(g.Driver.OvRom(g.SessionHandle, g.State(), rom.data()), 1);
    g.CloseSession();
}
