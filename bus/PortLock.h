// One port of one station held by one program at a time. The driver's
// sessions cannot keep two programs apart, since each step opens and ends a
// session of its own: two runs on one port would take turns on the same
// devices and count them twice. So a run holds the port, from before its
// verification to its end.
//
// The hold is the system's: a lock on an open file (Linux and the like) or a
// named mutex (Windows), which the system lets go when the process ends in
// any way, a crash included. Nothing is left to clean up.
#pragma once

#include <string>

class PortLock {
public:
    PortLock() = default;
    ~PortLock();
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    enum class Result {
        Taken,   // held by us from now on (or already)
        Held,    // another program holds it: `holder` says which, where known
        Failed,  // the system would not say: `holder` says why
    };
    // Takes port `portNum` of type `portType` at `station`: the bus the
    // driver reaches there (for the simulated bus, its bench folder; "" for
    // the computer's own ports). Holding another port lets that one go.
    Result Take(int portType, int portNum, const std::string& station, std::string& holder);
    // Lets the port go; nothing when none is held.
    void Release();
    bool Held() const { return held_; }

    // The name the hold goes by, the same in every program for the same
    // port and station: letters, digits and '-' only.
    static std::string Name(int portType, int portNum, const std::string& station);

    // The station of the bus the driver reaches: for the simulated bus its
    // bench folder (DUPLICON_BENCH, else its default), so benches of their
    // own are buses of their own; "" for a real driver's ports.
    static std::string Station(bool simulated);

private:
    bool held_ = false;
    std::string name_;
#if defined(_WIN32)
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};
