// A fresh folder under the system's temporary folder that no other test
// process can share: ctest runs test processes side by side, and a name made
// only of the test's name or of an object's address (the same in two fresh
// processes) lets one process delete the other's files midway.
#pragma once

#include <filesystem>
#include <string>

// Creates it empty; `name` only helps a person find it.
std::filesystem::path ScratchFolder(const std::string& name);

// A scratch folder that goes, with what the test left in it, when the
// object does.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name) : path_(ScratchFolder(name)) {}
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};
