// The settings store: the bus port last used and the main window's place,
// per user; the driver installation's default port, machine-wide. On Windows
// these are the registry keys
//   HKEY_CURRENT_USER\Software\Korvane\Duplicon\3.10        (read and written)
//   HKEY_LOCAL_MACHINE\Software\Korvane\Pucklet Ovrik\3.00  (read only)
// elsewhere two files in the registry's export format (store/SettingsFile.h).
// No failure is ever reported: what cannot be read yields the default, what
// cannot be written is not stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr const char* UserKeyPath = "Software\\Korvane\\Duplicon\\3.10";
constexpr const char* DriverKeyPath = "Software\\Korvane\\Pucklet Ovrik\\3.00";

// Text value `name` of the driver's machine-wide key, or `def` when the key
// or value is missing, is not text, or is longer than 254 characters.
std::string ReadDriverSetting(const std::string& name, const std::string& def);

// 32-bit value `name` of the per-user key, or `def` when it is missing or
// stored as anything but a 32-bit number.
int32_t ReadUserSetting(const std::string& name, int32_t def);

// Stores `value` as a 32-bit number under the per-user key, creating the key
// (and, on Windows, each parent level with class "Per-User Data") as needed.
// True when stored.
bool WriteUserSetting(const std::string& name, int32_t value);

struct UserSetting {
    std::string name;
    int32_t value = 0;
    // Set: the value is this text instead of the number.
    std::optional<std::string> text{};
};

// Text value `name` of the per-user key, or `def` when it is missing, is
// not text, or is longer than 254 characters.
std::string ReadUserText(const std::string& name, const std::string& def);

// Stores each of `settings` as WriteUserSetting would, one after the other,
// in a single write: a settings file is saved once, not once a value (each
// save waits for the disk twice). True when all were stored.
bool WriteUserSettings(const std::vector<UserSetting>& settings);

// What the program starts with.
struct StartSettings {
    int16_t PortType = 0, PortNum = 0;  // stay 0 when PortState is 1
    int16_t PortState = 1;              // 1 ask the operator, 3 verify the stored port
    bool placeWindow = false;           // false: the system places the window at its designed size
    int32_t Top = 0, Left = 0, Width = 0, Height = 0;
    bool maximized = false;
};

// Reads the settings at start: the port (per-user value, else the driver's
// default, else none, which makes the port dialog ask) and the window's
// bounds, used only when all four are non-zero and fit the primary screen.
StartSettings ReadStartSettings(int screenWidth, int screenHeight);

struct WindowGeometry {
    int32_t Top = 0, Left = 0, Width = 0, Height = 0;
    bool minimized = false, maximized = false;
};

// The bounds of a window in the normal state, kept by the main window.
struct SavedBounds {
    int16_t SavedTop = 0, SavedLeft = 0, SavedWidth = 0, SavedHeight = 0;
};

// Remembers the bounds of a window in the normal state; a minimised or
// maximised window leaves `saved` as it is.
void GetSizePos(const WindowGeometry& w, SavedBounds& saved);

// Stores the settings of an exit in one WriteUserSettings, in this order:
// PortType, PortNum; Top, Left, Width, Height only for a normal window whose
// saved bounds are all non-zero (otherwise an earlier run's bounds stay);
// WindowState 1 for a maximised window, else 0; then `more`. Remembers the
// window's bounds in `saved` first.
bool WriteExitSettings(int16_t PortType, int16_t PortNum, const WindowGeometry& w, SavedBounds& saved,
                       const std::vector<UserSetting>& more = {});
