// A job's image as a file of its own in the temporary folder, for the
// loaders, which take files; gone again when the object goes, however the
// caller ends.
#pragma once

#include <filesystem>
#include <string>

class JobImageFile {
public:
    explicit JobImageFile(const std::string& text);
    ~JobImageFile();
    JobImageFile(const JobImageFile&) = delete;
    JobImageFile& operator=(const JobImageFile&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // False when the text could not be written (a full disk, no temporary
    // folder); Path() then names where it was to go.
    bool Written() const { return written_; }

private:
    std::filesystem::path path_;
    bool written_ = false;
};
