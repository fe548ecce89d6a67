// Scratch settings that stand in for the user's and the machine's for the
// life of the object, so a test never reads or writes the real ones: two
// settings files in a scratch folder, and on Windows, where the settings
// live in the registry, scratch registry roots (support/ScratchRegistry.h).
#pragma once

#include <filesystem>
#include <string>

#include "bus/Platform.h"
#include "support/ScratchFolder.h"
#include "support/ScratchRegistry.h"

class TempSettings {
public:
    explicit TempSettings(const std::string& name) : dir_(ScratchFolder(name)) {
        SetEnv("DUPLICON_USER_SETTINGS", PathText(dir_ / "user.reg"));
        SetEnv("DUPLICON_MACHINE_SETTINGS", PathText(dir_ / "machine.reg"));
        SetEnv("DUPLICON_RECORD", PathText(dir_ / "record.sqlite3"));
    }
    ~TempSettings() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TempSettings(const TempSettings&) = delete;
    TempSettings& operator=(const TempSettings&) = delete;

    const std::filesystem::path& Folder() const { return dir_; }

private:
    std::filesystem::path dir_;
#if defined(_WIN32)
    ScratchRegistry registry_;
#endif
};
