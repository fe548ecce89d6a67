// A recording wrapper around a GenGlob's driver table, for tests that need
// the exact calls a routine makes, or one driver answer changed. Every call
// is recorded and passed on to the wrapped driver, unless a hook for that
// function is set; a hook can still reach the real driver through Real.
// One tap at a time; the table is restored when the tap goes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bus/GenGlob.h"

struct TapEvent {
    std::string Name;       // driver function
    std::vector<int> Args;  // the plain (non-pointer) arguments, session included, in order
    int Result = 0;
    std::vector<uint8_t> In;   // OvBlockStream: bytes sent
    std::vector<uint8_t> Out;  // OvBlockStream: the buffer afterwards
    int Work = 0;              // OvProgramByte: the work value passed in
    uint32_t At = 0;           // tick count when the call returned
    uint32_t Began = 0;        // tick count when the call was made
};

class BusTap {
public:
    explicit BusTap(GenGlob& g);
    ~BusTap();
    BusTap(const BusTap&) = delete;
    BusTap& operator=(const BusTap&) = delete;

    DriverTable Real;  // the table that was in place
    std::vector<TapEvent> Events;

    // Hooks replace the real call when set.
    std::function<int32_t(int16_t, int16_t, void*)> StartSession;
    std::function<int16_t(int32_t, int16_t)> TouchByte;
    std::function<int16_t(int32_t, unsigned char*, int16_t)> BlockStream;
    std::function<int16_t(int32_t, void*)> Access;
    std::function<int16_t(int32_t, void*)> StrongAccess;
    std::function<int16_t(int32_t, void*, int16_t, unsigned char*, int16_t)> ExtendedReadPage;
    std::function<int16_t(int32_t, void*, int16_t, int16_t, int16_t, int16_t*, int16_t)> ProgramByte;

    // Names of the calls in order.
    std::vector<std::string> Names() const;
    // The bytes sent through OvTouchByte, in order.
    std::vector<int> TouchedBytes() const;
    // Events of one function.
    std::vector<TapEvent> Of(const std::string& name) const;
    void Clear() { Events.clear(); }

    static BusTap* Current();

private:
    GenGlob& g_;
};

// The ROM number of a ROM text (sixteen digits, family code last).
RomNumber RomFromText(const std::string& text);

// Makes the device current in the glob's state buffer, as discovery leaves
// it for the writers.
void MakeCurrent(GenGlob& g, const std::string& romText);
