// Settings where there is no Windows registry: one text file per registry
// hive, in the registry's own export format, so a file can be read by people
// and imported into a real registry unchanged:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Korvane\Duplicon\3.10]
//   "PortNum"=dword:00000001
//   "Name"="text"
//
// A 32-bit number and a number stored as text stay told apart, as they are
// in the registry. Key paths and value names are matched without regard to
// case. Lines of other keys and of other value types are kept as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class SettingType { Dword, Text, Other };

struct SettingValue {
    SettingType type = SettingType::Other;
    int32_t number = 0;  // Dword
    std::string text;    // Text
};

class SettingsFile {
public:
    // Reads `path`. A missing, unreadable or damaged file (no header line)
    // reads as an empty file; `Damaged` tells the last two apart from a
    // missing one.
    explicit SettingsFile(std::string path);

    bool Damaged() const { return damaged_; }
    // Why the file is left alone (a pipe, a device, too large); "" when it
    // is a file like any other, or absent.
    const std::string& Problem() const { return problem_; }
    // More than any settings file holds: a file this large is no settings.
    static constexpr uintmax_t kMaxSettingsBytes = 1 << 20;

    // The named value under `key` (the full path in brackets' contents),
    // or nullopt when the key or the value is absent or its line unreadable.
    std::optional<SettingValue> Find(const std::string& key, const std::string& name) const;

    // Sets the named value under `key` as a 32-bit number, adding the key and
    // the value where they are missing; other lines stay as they were. A
    // damaged file is started afresh: what it held cannot be kept.
    void SetDword(const std::string& key, const std::string& name, int32_t value);
    // The same for a text value. False, and nothing set, for a text with a
    // line break, which the format cannot hold.
    bool SetText(const std::string& key, const std::string& name, const std::string& text);

    // Writes the file atomically, creating its folder first. False when it
    // could not be written; the earlier file is then untouched. A file that
    // already holds exactly this text is left as it is.
    bool Save() const;

    // The file text as Save writes it.
    std::string Text() const;

private:
    // Replaces the named value's line under `key`, or adds it.
    void SetLine(const std::string& key, const std::string& name, const std::string& line);

    std::string path_;
    std::optional<std::string> read_;  // the file's bytes as read, when it could be read
    std::vector<std::string> lines_;
    bool damaged_ = false;
    std::string problem_;
};

// Where the two files live.
//   per user:     $DUPLICON_USER_SETTINGS, else $XDG_CONFIG_HOME/duplicon/settings.reg,
//                 else $HOME/.config/duplicon/settings.reg ("" when none is set)
//   machine-wide: $DUPLICON_MACHINE_SETTINGS, else /etc/duplicon/driver.reg
std::string UserSettingsPath();
std::string MachineSettingsPath();
