// The program's only door to the bus: one table of the fourteen driver
// functions, filled from the driver library loaded by name (or, in tests,
// from the statically linked stand-in).
#pragma once

#include <string>

#include "bus/ovfs32.h"

struct DriverTable {
#define OVFS_FIELD(ret, name, params) name##_fn name = nullptr;
    OVFS_FUNCTIONS(OVFS_FIELD)
#undef OVFS_FIELD

    // True when every one of the fourteen entries is set.
    bool Complete() const;
};

struct DriverLoad {
    bool ok = false;
    bool simulated = false;  // the stand-in driver with its simulated bus
    std::string path;        // file that was loaded (or tried)
    std::string error;       // what went wrong, naming the file and the function
    void* handle = nullptr;  // platform library handle, kept open for the whole run
};

// File names of the installed driver and of our stand-in on this platform.
std::string InstalledDriverName();
std::string StandInDriverName();

// Fills `table` from the library at `path`. On failure `table` is left
// untouched and the result names the file and, where it loaded, the first
// missing function.
DriverLoad LoadDriverFrom(const std::string& path, DriverTable& table);

// A further function the loaded library exports under `name`, or nullptr
// (also when the load failed). The stand-in's bench functions are found so.
void* DriverSymbol(const DriverLoad& load, const char* name);

// Closes the library of a successful load; the table filled from it must not
// be called afterwards.
void UnloadDriver(DriverLoad& load);

// Picks the driver the way the program does at start:
//   1. DUPLICON_DRIVER, when set, names the library explicitly;
//   2. the installed driver, looked up in the program's own folder and then
//      in the system's library folders (never the current directory);
//   3. the stand-in driver from the program's own folder, or where it has
//      none (an installed package), from ../lib/duplicon/ next to it.
// `programDir` is the folder of the running executable.
DriverLoad LoadDriver(const std::string& programDir, DriverTable& table);

// Folder of the running executable (UTF-8), or "" when the platform cannot say.
std::string ProgramDirectory();
