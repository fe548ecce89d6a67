// A scratch folder whose two settings files stand in for the user's and the
// machine's for the life of the object, so a test never reads or writes the
// real ones.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

class TempSettings {
public:
    explicit TempSettings(const std::string& name)
        : dir_(std::filesystem::temp_directory_path() /
               ("duplicon-" + name + "-" + std::to_string(reinterpret_cast<uintptr_t>(this)))) {
        std::filesystem::create_directories(dir_);
        ::setenv("DUPLICON_USER_SETTINGS", (dir_ / "user.reg").c_str(), 1);
        ::setenv("DUPLICON_MACHINE_SETTINGS", (dir_ / "machine.reg").c_str(), 1);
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
};
