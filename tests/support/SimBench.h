// A simulated bench for one test: a fresh bench folder, the virtual clock,
// and a GenGlob wired to the statically linked stand-in driver.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bus/Clock.h"
#include "bus/GenGlob.h"

// The stand-in's fourteen functions, taken directly from the linked library.
DriverTable StaticSimDriver();

// Reads the simulated bus's virtual clock; a busy wait moves it on.
class SimClock : public Clock {
public:
    uint32_t TickCount() override;
    void Idle() override;
};

class SimBench {
public:
    // Creates an empty bench folder without a ports file, so the default
    // ports apply (port type 1 with adapters on ports 0 and 1, port type 2
    // with one on port 1), loads it, switches the virtual clock on.
    SimBench();
    ~SimBench();

    const std::filesystem::path& Folder() const { return folder_; }
    std::filesystem::path BusFolder() const { return folder_ / "bus"; }

    // Writes a device file; `onBus` puts it in bus/, otherwise in spare/.
    // `body` holds further lines of the device file (pages, keys).
    std::filesystem::path AddDevice(const std::string& rom, const std::string& body, bool onBus = true);
    // Replaces the ports file and reloads the bench.
    void WritePorts(const std::string& text);
    // Reloads the bench from its folder; fails the test on a parse error.
    void Reload();

    // Port 0 of port type 1, the default bench's adapter.
    GenGlob& Glob() { return glob_; }
    SimClock& TickClock() { return clock_; }

    static std::string ReadFile(const std::filesystem::path& path);
    static void WriteFile(const std::filesystem::path& path, const std::string& text);

    // "Page 000=..." line text of 32 bytes, as device and image files use.
    static std::string PageLine(int page, const std::vector<uint8_t>& bytes);

private:
    std::filesystem::path folder_;
    SimClock clock_;
    GenGlob glob_;
};
