// The fourteen driver functions over the simulated bus.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "simbus/Bench.h"
#include "simbus/Exports.h"
#include "simbus/SimClock.h"
#include "simbus/SimCodes.h"

namespace simbus {
namespace {

// What the driver keeps in the caller's state buffer: the current device and
// the search position, so both outlive the session that set them.
//   0..3  "SIMB" once the buffer is in use (it starts zero-filled)
//   4     1 while a search is under way
//   5     1 when a current device is set
//   8..15 the current device's ROM number, family code first
//   16..  file name of the device the search met last, zero-terminated
constexpr size_t kMagic = 0, kSearching = 4, kHasCurrent = 5, kRom = 8, kLastName = 16;
constexpr size_t kNameMax = OVFS_STATE_SIZE - kLastName - 1;

unsigned char* Prepared(void* state) {
    auto* s = static_cast<unsigned char*>(state);
    if (std::memcmp(s + kMagic, "SIMB", 4) != 0) {
        std::memset(s, 0, kLastName + 1);
        std::memcpy(s + kMagic, "SIMB", 4);
    }
    return s;
}

std::string CurrentRom(void* state) {
    const unsigned char* s = Prepared(state);
    if (!s[kHasCurrent]) return "";
    static const char* hex = "0123456789ABCDEF";
    std::string text;
    for (int i = 7; i >= 0; --i) {
        text += hex[s[kRom + static_cast<size_t>(i)] >> 4];
        text += hex[s[kRom + static_cast<size_t>(i)] & 0xF];
    }
    return text;
}

void SetCurrent(void* state, const std::array<uint8_t, 8>& rom) {
    unsigned char* s = Prepared(state);
    std::copy(rom.begin(), rom.end(), s + kRom);
    s[kHasCurrent] = 1;
}

struct Call {
    Bench& bench = Bench::Get();
    std::lock_guard<std::recursive_mutex> lock{bench.mutex};
    explicit Call(CallId id) {
        bench.EnsureLoaded();
        bench.CountCall(id);
    }
    Session* Open(int32_t handle) {
        auto it = bench.sessions.find(handle);
        return it == bench.sessions.end() ? nullptr : &it->second;
    }
    // The current device of `state`, when it is on the bus of the session's port.
    Device* Current(void* state, const Session& session) {
        Device* dev = bench.Find(CurrentRom(state));
        return dev && bench.OnSessionBus(*dev, session) ? dev : nullptr;
    }
    // The device uses `bytes` bus bytes; false when a pull fault takes it off
    // the bus first. A device pulled after its last allowed byte is gone
    // before the next call.
    bool Spend(Device& dev, int bytes) {
        for (const Fault& f : dev.faults)
            if (f.kind == FaultKind::KillAfterBytes && dev.busBytes + bytes > f.value) Die();
        for (const Fault& f : dev.faults) {
            if (f.kind != FaultKind::PullAfterBytes) continue;
            if (dev.busBytes + bytes > f.value) {
                Pull(dev);
                return false;
            }
        }
        dev.busBytes += bytes;
        dev.busByteCount += bytes;
        for (const Fault& f : dev.faults)
            if (f.kind == FaultKind::PullAfterBytes && dev.busBytes >= f.value) pulled_ = &dev;
        return true;
    }
    void Pull(Device& dev) {
        // The fault is spent: once back on the bus the device stays there.
        std::erase_if(dev.faults, [](const Fault& f) { return f.kind == FaultKind::PullAfterBytes; });
        // What the session changed goes into the file before the file moves:
        // the file that leaves holds the device whole, and nothing is left to
        // write after the move, whenever a hand puts the file back.
        if (dev.dirty) bench.Save(dev);
        if (!bench.Move(dev, false)) bench.Unplug(dev);
    }
    ~Call() {
        if (pulled_) Pull(*pulled_);
    }
    // As a driver that crashes takes its program along: nothing is written
    // back, the device keeps what earlier sessions saved.
    [[noreturn]] static void Die() {
#if defined(SIGKILL)
        std::raise(SIGKILL);
#elif defined(_WIN32)
        // As an access violation ends a program there: that exception's
        // code as the exit code, without the crash dialog or debugger a
        // real one may call up.
        std::_Exit(static_cast<int>(0xC0000005u));
#endif
        std::abort();
    }

private:
    Device* pulled_ = nullptr;
};

int16_t Touch(Call& call, Session& session, uint8_t sent) {
    Device* dev = call.bench.Find(session.selected);
    if (!dev || !call.bench.OnSessionBus(*dev, session) || !call.Spend(*dev, 1)) return 0xFF;
    return static_cast<int16_t>(dev->model->Touch(*dev, sent) & sent);
}

int16_t Access(CallId id, int32_t session, void* state) {
    Call call(id);
    Session* s = call.Open(session);
    if (!s) return kBadHandle;
    if (!state) return kBadArgument;
    s->selected.clear();
    Device* dev = call.Current(state, *s);
    if (!dev) return 0;
    s->selected = dev->data.romText;
    dev->model->Select();
    return 1;
}

void CopyText(char* text, const std::string& s) {
    const size_t n = std::min(s.size(), static_cast<size_t>(kTextMax));
    std::memcpy(text, s.data(), n);
    text[n] = '\0';
}

}  // namespace
}  // namespace simbus

using namespace simbus;

extern "C" {

int16_t OVFS_CALL Get_Version(char* text) {
    Call call(CallId::GetVersion);
    if (!text) return kBadArgument;
    // The text that carries the bench's errors looks at every file for them,
    // those off the bus too.
    call.bench.RescanForErrors();
    std::string version = "Duplicon simulated Strandnet driver 3.10 (no hardware)";
    if (std::string e = call.bench.Error(); !e.empty()) {
        std::replace(e.begin(), e.end(), '\n', ' ');
        version += " BENCH ERROR: " + e;
    }
    CopyText(text, version);
    return 1;
}

int16_t OVFS_CALL OvGetTypeVersion(int16_t portType, char* text) {
    Call call(CallId::OvGetTypeVersion);
    if (!text) return kBadArgument;
    auto it = call.bench.ports.types.find(portType);
    if (it == call.bench.ports.types.end()) {
        text[0] = '\0';
        return 0;
    }
    CopyText(text, it->second.text);
    return 1;
}

int32_t OVFS_CALL OvExtendedStartSession(int16_t portNum, int16_t portType, void*) {
    Call call(CallId::OvExtendedStartSession);
    Bench& b = call.bench;
    b.Rescan();
    auto type = b.ports.types.find(portType);
    if (type == b.ports.types.end() || !type->second.adapters.count(portNum)) return 0;
    for (Fault& f : b.ports.faults[{portType, portNum}])
        if (f.kind == FaultKind::RefuseSession && Fire(f)) return 0;
    const int32_t handle = b.nextHandle++;
    if (b.nextHandle <= 0) b.nextHandle = 1;
    b.sessions[handle] = Session{portType, portNum, ""};
    return handle;
}

int16_t OVFS_CALL OvEndSession(int32_t session) {
    Call call(CallId::OvEndSession);
    if (!call.Open(session)) return kBadHandle;
    call.bench.sessions.erase(session);
    call.bench.SaveChanged();
    return 1;
}

int16_t OVFS_CALL OvSetup(int32_t session) {
    Call call(CallId::OvSetup);
    Session* s = call.Open(session);
    if (!s) return kBadHandle;
    for (Fault& f : call.bench.ports.faults[{s->portType, s->portNum}])
        if (f.kind == FaultKind::SetupResult && Fire(f)) return static_cast<int16_t>(f.value);
    return 1;
}

int16_t OVFS_CALL OvTouchReset(int32_t session) {
    Call call(CallId::OvTouchReset);
    Session* s = call.Open(session);
    if (!s) return kBadHandle;
    s->selected.clear();
    uint32_t ms = 2;
    bool sleep = false;
    int16_t failed = 0;
    bool fails = false;
    for (Fault& f : call.bench.ports.faults[{s->portType, s->portNum}]) {
        if (f.kind == FaultKind::SlowReset && Fire(f)) ms = static_cast<uint32_t>(f.value), sleep = true;
        if (f.kind == FaultKind::FailReset && Fire(f)) failed = static_cast<int16_t>(f.value), fails = true;
    }
    TakeTime(ms, sleep);
    if (fails) return failed;
    return call.bench.BusDevices(*s).empty() ? 0 : 1;
}

int16_t OVFS_CALL OvTouchByte(int32_t session, int16_t sendByte) {
    Call call(CallId::OvTouchByte);
    Session* s = call.Open(session);
    if (!s) return kBadHandle;
    return Touch(call, *s, static_cast<uint8_t>(sendByte & 0xFF));
}

int16_t OVFS_CALL OvBlockStream(int32_t session, unsigned char* buffer, int16_t count) {
    Call call(CallId::OvBlockStream);
    Session* s = call.Open(session);
    if (!s) return kBadHandle;
    if (!buffer || count < 0) return kBadArgument;
    // Bytes go out whether or not a device listens; a device pulled part-way
    // cuts the block short.
    const bool selected = !s->selected.empty();
    for (int16_t i = 0; i < count; ++i) {
        Device* dev = selected ? call.bench.Find(s->selected) : nullptr;
        if (selected && (!dev || !call.bench.OnSessionBus(*dev, *s) || !call.Spend(*dev, 1))) return i;
        buffer[i] = dev ? static_cast<unsigned char>(dev->model->Touch(*dev, buffer[i]) & buffer[i]) : 0xFF;
    }
    return count;
}

int16_t OVFS_CALL OvNext(int32_t session, void* state) {
    Call call(CallId::OvNext);
    Session* open = call.Open(session);
    if (!open) return kBadHandle;
    if (!state) return kBadArgument;
    unsigned char* s = Prepared(state);
    // The caller owns the buffer: never read past its end, whatever it holds.
    const char* stored = reinterpret_cast<const char*>(s + kLastName);
    const std::string last(stored, strnlen(stored, kNameMax));
    // One pass over the bus in file name order; the call after the last
    // device answers "none" and the next pass starts over.
    for (Device* dev : call.bench.BusDevices(*open)) {
        const std::string name = dev->file.filename().string();
        if (s[kSearching] && name <= last) continue;
        SetCurrent(state, dev->data.rom);
        s[kSearching] = 1;
        const size_t n = std::min(name.size(), kNameMax);
        std::memcpy(s + kLastName, name.data(), n);
        s[kLastName + n] = 0;
        return 1;
    }
    s[kSearching] = 0;
    s[kLastName] = 0;
    return 0;
}

int16_t OVFS_CALL OvRom(int32_t session, void* state, int16_t* rom) {
    Call call(CallId::OvRom);
    if (!call.Open(session)) return kBadHandle;
    if (!state || !rom) return kBadArgument;
    unsigned char* s = Prepared(state);
    if (rom[0] == 0) {
        for (size_t i = 0; i < 8; ++i) rom[i] = s[kHasCurrent] ? s[kRom + i] : 0;
        return s[kHasCurrent] ? 1 : 0;
    }
    std::array<uint8_t, 8> bytes{};
    for (size_t i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(rom[i] & 0xFF);
    SetCurrent(state, bytes);
    return 1;
}

int16_t OVFS_CALL OvAccess(int32_t session, void* state) {
    return Access(CallId::OvAccess, session, state);
}

int16_t OVFS_CALL OvStrongAccess(int32_t session, void* state) {
    return Access(CallId::OvStrongAccess, session, state);
}

int16_t OVFS_CALL OvExtendedReadPage(int32_t session, void* state, int16_t page, unsigned char* buffer,
                                     int16_t) {
    Call call(CallId::OvExtendedReadPage);
    Session* s = call.Open(session);
    if (!s) return kBadHandle;
    if (!state || !buffer) return kBadArgument;
    s->selected.clear();
    Device* dev = call.Current(state, *s);
    if (!dev) return kNoDevice;
    int value = 0;
    if (dev->FaultFires(FaultKind::ExtendedRead, &value)) return static_cast<int16_t>(value);
    if (!call.Spend(*dev, kPageSize)) return kNoDevice;
    return dev->model->ExtendedRead(*dev, page, buffer);
}

int16_t OVFS_CALL OvProgramByte(int32_t session, void* state, int16_t value, int16_t address, int16_t area,
                                int16_t*, int16_t) {
    Call call(CallId::OvProgramByte);
    Session* s = call.Open(session);
    if (!s) return kBadHandle;
    if (!state) return kBadArgument;
    s->selected.clear();
    Device* dev = call.Current(state, *s);
    if (!dev) return kNoDevice;
    if (!call.Spend(*dev, 1)) return kNoDevice;
    int failure = 0;
    if (dev->FaultFires(FaultKind::ProgramFail, &failure)) return static_cast<int16_t>(failure);
    const int where = static_cast<uint16_t>(address);
    const int16_t r = dev->model->Program(*dev, area, where, static_cast<uint8_t>(value & 0xFF));
    if (r == 1) {
        ++dev->programs[{area, where}];
        ++dev->programTotal;
    }
    return r;
}

}  // extern "C"
