// The bench in use: its folder, ports and devices, the open sessions and the
// clock. One per process, guarded by one lock: the driver functions may be
// called from any thread, though the program calls them from one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "simbus/Device.h"
#include "simbus/Ports.h"

namespace simbus {

struct Session {
    int portType = 0;
    int portNum = 0;
    std::string selected;  // ROM text of the device the last access selected, "" for none
};

class Bench {
public:
    static Bench& Get();

    std::recursive_mutex mutex;

    // Loads `folder`: ports file and device files. Closes every session.
    std::string Load(const std::filesystem::path& folder);
    // Loads the bench named by DUPLICON_BENCH, or the default one (created
    // with the demo set on first use), unless one is loaded.
    void EnsureLoaded();
    // Forgets bench, sessions, counters and faults; back to real time.
    void Forget();
    // Looks at the bench folder again: files moved in or out of bus/, edited
    // or new. Devices whose file did not change keep their state.
    std::string Rescan();

    Device* Find(const std::string& romText);
    // Devices whose file lies in bus/, in file name order.
    std::vector<Device*> BusDevices();

    // Writes the device file atomically: a temporary file beside it, then a
    // rename over it, so a killed program never leaves half a file.
    bool Save(Device& dev);
    void SaveChanged();
    // Moves the device file into bus/ or out of it to spare/.
    bool Move(Device& dev, bool toBus);
    // The device was pulled: it drops out of every session's selection.
    void Unplug(Device& dev);

    bool loaded = false;
    std::filesystem::path folder;
    // What went wrong loading the bench, scanning it last and saving last;
    // "" when nothing did.
    std::string loadError, scanError, saveError;
    std::string Error() const;
    PortsConfig ports;
    std::map<std::string, std::unique_ptr<Device>> devices;  // by ROM text
    std::map<int32_t, Session> sessions;
    int32_t nextHandle = 1;
    std::map<std::string, int> calls;  // driver calls by function name

    bool virtualClock = false;
    uint64_t virtualMs = 0;

private:
    std::string ScanFile(const std::filesystem::path& path, std::map<std::string, bool>& seen);
};

// The default bench folder in the user's data folder.
std::filesystem::path DefaultBenchFolder();

}  // namespace simbus
