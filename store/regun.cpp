// regun: the settings store, per user and machine-wide (see regun.h).
#include "store/regun.h"

#include <cstdint>

#include "base/Numbers.h"
#include "bus/Platform.h"

#ifdef _WIN32
#include <windows.h>

#include <cstring>
#include <cwchar>
#else
#include "store/SettingsFile.h"
#endif

#ifdef _WIN32

// Starts from the default and replaces it only after a successful query of type REG_SZ, so a
// failure at any step leaves `def` as the answer.
std::string ReadDriverSetting(const std::string& name, const std::string& def) {
    std::string result = def;
    HKEY key = nullptr;
    // The driver and its installer are 32-bit, so its key lives in the
    // machine's 32-bit view, which a 64-bit build must ask for by name.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, DriverKeyPath, 0, KEY_READ | KEY_WOW64_32KEY, &key) !=
        ERROR_SUCCESS)
        return def;
    char buffer[255] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    // A value that does not fit answers ERROR_MORE_DATA and keeps the default.
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
        // The registry does not guarantee a terminating zero, so the search for one is bounded by
        // the byte count the query returned.
        result.assign(buffer, strnlen(buffer, size));
    }
    RegCloseKey(key);
    return result;
}

int32_t ReadUserSetting(const std::string& name, int32_t def) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, UserKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return def;
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    int32_t result = def;
    // The type must be checked as well as the result: a short text such as "1" also fits in four
    // bytes and would otherwise be taken for a number.
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD) {
        result = static_cast<int32_t>(value);
    }
    RegCloseKey(key);
    return result;
}

// Texts go through the registry's wide calls: a folder name outside the
// system's code page must come back as it was stored.
std::string ReadUserText(const std::string& name, const std::string& def) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, UserKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return def;
    std::string result = def;
    const std::wstring wname = WideText(name);
    DWORD type = 0, size = 0;
    // The first query passes no buffer and only learns the type and the size in bytes. The limit
    // keeps an oversized value from causing a large allocation; such a value yields the default.
    if (RegQueryValueExW(key, wname.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ && size <= 64 * 1024) {
        // The size is in bytes and the buffer in characters, with one spare for a zero. "abc" with
        // its terminator takes 8 bytes, so the buffer gets 5 characters and is cut to 3 below. If
        // the value grows between the two queries, the second fails and the default stays.
        std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(key, wname.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()),
                             &size) == ERROR_SUCCESS &&
            type == REG_SZ) {
            buffer.resize(wcsnlen(buffer.c_str(), size / sizeof(wchar_t)));
            result = Utf8Text(buffer);
        }
    }
    RegCloseKey(key);
    return result;
}

// Opens or creates the key path first and then sets the values one by one. A value that fails
// makes the result false but does not stop the later ones, so false can mean that some were
// stored.
bool WriteUserSettings(const std::vector<UserSetting>& settings) {
    HKEY software = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_WRITE, &software) != ERROR_SUCCESS) return false;

    // One level at a time, so every level the program makes carries its class.
    const char* const levels[] = {"Korvane", "Duplicon", "3.10"};
    // A writable array, since the call takes the class name as a non-const pointer.
    char keyClass[] = "Per-User Data";
    HKEY keys[3] = {};
    int opened = 0;
    HKEY parent = software;
    for (const char* level : levels) {
        DWORD disposition = 0;
        if (RegCreateKeyExA(parent, level, 0, keyClass, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                            &keys[opened], &disposition) != ERROR_SUCCESS) {
            break;
        }
        // Each new key is the parent of the next level. `opened` counts the successes, so keys[0]
        // to keys[opened - 1] are the handles that must be closed.
        parent = keys[opened];
        ++opened;
    }

    // If a level is missing, keys[2] is not open and no value may be written.
    bool stored = opened == 3;
    if (stored) {
        for (const UserSetting& setting : settings) {
            if (setting.text) {
                const std::wstring text = WideText(*setting.text);
                // The length is in bytes and must include the terminating zero: "ab" gives (2 + 1)
                // * 2 = 6.
                if (RegSetValueExW(keys[2], WideText(setting.name).c_str(), 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(text.c_str()),
                                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
                    stored = false;
                continue;
            }
            // A negative number keeps its bits, so -1 is stored as 0xffffffff and ReadUserSetting
            // casts it back to -1.
            const DWORD data = static_cast<DWORD>(setting.value);
            if (RegSetValueExA(keys[2], setting.name.c_str(), 0, REG_DWORD,
                               reinterpret_cast<const BYTE*>(&data), sizeof data) != ERROR_SUCCESS)
                stored = false;
        }
    }
    for (int i = opened - 1; i >= 0; --i) RegCloseKey(keys[i]);
    RegCloseKey(software);
    return stored;
}

#else

namespace {

// Key lines in the file carry the full path with the hive name, whereas the registry calls take
// the hive as a separate handle.
std::string UserKey() {
    return std::string("HKEY_CURRENT_USER\\") + UserKeyPath;
}
std::string DriverKey() {
    return std::string("HKEY_LOCAL_MACHINE\\") + DriverKeyPath;
}

// The registry query's buffer holds 254 characters and the terminating zero.
constexpr size_t MaxDriverText = 254;

}  // namespace

// The file is read anew on each call, and the temporary object is gone after this statement; Find
// returns its value by copy, so the result outlives it.
std::string ReadDriverSetting(const std::string& name, const std::string& def) {
    const auto value = SettingsFile(MachineSettingsPath()).Find(DriverKey(), name);
    if (!value || value->type != SettingType::Text || value->text.size() > MaxDriverText) return def;
    return value->text;
}

int32_t ReadUserSetting(const std::string& name, int32_t def) {
    const auto value = SettingsFile(UserSettingsPath()).Find(UserKey(), name);
    if (!value || value->type != SettingType::Dword) return def;
    return value->number;
}

std::string ReadUserText(const std::string& name, const std::string& def) {
    const auto value = SettingsFile(UserSettingsPath()).Find(UserKey(), name);
    if (!value || value->type != SettingType::Text) return def;
    return value->text;
}

// Collects the changes in one SettingsFile and saves once at the end. The file is loaded first, so
// values not named in `settings` keep their lines.
bool WriteUserSettings(const std::vector<UserSetting>& settings) {
    SettingsFile file(UserSettingsPath());
    bool stored = true;
    for (const UserSetting& setting : settings) {
        // SetText stands before `&& stored` so that it still runs after an earlier text was
        // refused.
        if (setting.text)
            stored = file.SetText(UserKey(), setting.name, *setting.text) && stored;
        else
            file.SetDword(UserKey(), setting.name, setting.value);
    }
    // Save comes first for the same reason: a refused text makes the result false, but the other
    // values are still written.
    return file.Save() && stored;
}

#endif

bool WriteUserSetting(const std::string& name, int32_t value) {
    return WriteUserSettings({{name, value}});
}

namespace {

// The driver's default port is decimal text; anything else means no default.
int32_t DriverNumber(const std::string& name) {
    int32_t value = -1;
    // A missing driver value arrives as the text "-1" and converts like any other, so absent and
    // unreadable both end as -1.
    return DecimalToInt32(ReadDriverSetting(name, "-1"), value) ? value : -1;
}

// A port is held in 16 bits: a stored number beyond them is damaged and
// counts as absent, as a value of the wrong type does, rather than being cut
// down to some other port.
int32_t PortSetting(const char* name, const char* driverName) {
    const auto fits = [](int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; };
    // The driver's value is checked before it serves as the default. With a stored 70000 and a
    // driver value of 1, `stored` does not fit and the result is 1; were the driver value 70000
    // too, it would be -1.
    int32_t fallback = DriverNumber(driverName);
    if (!fits(fallback)) fallback = -1;
    const int32_t stored = ReadUserSetting(name, fallback);
    return fits(stored) ? stored : fallback;
}

bool Normal(const WindowGeometry& w) {
    return !w.minimized && !w.maximized;
}

}  // namespace

StartSettings ReadStartSettings(int screenWidth, int screenHeight) {
    StartSettings s;
    const int32_t portType = PortSetting("PortType", "DefaultPortType");
    const int32_t portNum = PortSetting("PortNum", "DefaultPortNum");

    // The bounds below are summed in 64 bits, since a damaged file can hold numbers whose 32-bit
    // sum would overflow. On a screen 1920 wide, Left 1000 with Width 920 still fits and Width 921
    // does not.
    s.Top = ReadUserSetting("Top", 0);
    s.Left = ReadUserSetting("Left", 0);
    s.Width = ReadUserSetting("Width", 0);
    s.Height = ReadUserSetting("Height", 0);
    // A left or top of 0 is never stored, so 0 means no placement was kept.
    s.placeWindow = s.Top != 0 && s.Left != 0 && s.Width != 0 && s.Height != 0 &&
                    int64_t{s.Left} + s.Width <= screenWidth && int64_t{s.Top} + s.Height <= screenHeight;

    s.maximized = ReadUserSetting("WindowState", 0) == 1;

    // One missing half makes the port unusable, so both numbers then keep their initial 0 and the
    // operator is asked.
    if (portType == -1 || portNum == -1) {
        s.PortState = 1;
    } else {
        // PortSetting has already confined both numbers to 16 bits, so these casts lose nothing.
        s.PortNum = static_cast<int16_t>(portNum);
        s.PortType = static_cast<int16_t>(portType);
        s.PortState = 3;
    }
    return s;
}

void GetSizePos(const WindowGeometry& w, SavedBounds& saved) {
    if (!Normal(w)) return;
    saved.SavedTop = static_cast<int16_t>(w.Top);
    saved.SavedLeft = static_cast<int16_t>(w.Left);
    saved.SavedWidth = static_cast<int16_t>(w.Width);
    saved.SavedHeight = static_cast<int16_t>(w.Height);
}

bool WriteExitSettings(int16_t PortType, int16_t PortNum, const WindowGeometry& w, SavedBounds& saved,
                       const std::vector<UserSetting>& more) {
    // Must come before the test below: for a normal window it makes `saved` describe the present
    // window rather than an earlier state.
    GetSizePos(w, saved);
    std::vector<UserSetting> settings = {{"PortType", PortType}, {"PortNum", PortNum}};
    // The check of `w` is needed besides the saved bounds: for a maximised window `saved` still
    // holds earlier non-zero bounds, while the values written here come from `w`.
    // ReadStartSettings treats a zero bound as no placement, so none is stored.
    if (saved.SavedTop != 0 && saved.SavedLeft != 0 && saved.SavedWidth != 0 && saved.SavedHeight != 0 &&
        Normal(w)) {
        settings.insert(settings.end(),
                        {{"Top", w.Top}, {"Left", w.Left}, {"Width", w.Width}, {"Height", w.Height}});
    }
    settings.push_back({"WindowState", w.maximized ? 1 : 0});
    // Appended last, so an entry that repeats one of the names above replaces its value.
    settings.insert(settings.end(), more.begin(), more.end());
    return WriteUserSettings(settings);
}
