// The file system calls of the bench, one version per platform.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace simbus {

// What a look at a file or folder tells without reading it.
struct FileStamp {
    bool exists = false;
    uintmax_t size = 0;
    int64_t mtime = 0;  // file clock ticks
    uint64_t device = 0, inode = 0;
    // A regular file no other link leads to: every change to it passes
    // through its folder, where a watch sees it.
    bool plain = false;
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::filesystem::path& path);

// Now, in ticks of the clock file times are kept in.
int64_t FileClockNow();
// File systems keep times in ticks of a few milliseconds (two seconds on
// some): a file changed again within the tick of our last look keeps its
// stamp, so a stamp this recent proves nothing.
int64_t RacyWindow();

// The whole of a regular file of at most `maxBytes` into `text` (its buffer
// kept for the next read). Returns "" or why it was not read: a folder, a
// pipe or a device is never opened for reading (a pipe would never end, a
// folder has no size to read), nor is a file past the bound.
std::string ReadWholeFile(const std::filesystem::path& path, std::string& text, uintmax_t maxBytes);

enum class Replaced {
    No,         // nothing changed: the file is as it was; `why` says why
    Gone,       // no file stands at `file` any more (moved away by hand): nothing was written
    Renamed,    // a new file was renamed over it
    Exchanged,  // a new file and the old one swapped names
};
// std::filesystem::rename, waiting out on Windows another program that
// has one of the files open for a moment.
void RenameFile(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);
// Puts `text` in the place of `file` in one step, so that a program killed
// at any moment leaves either the old file or the new one, whole. A file that
// is no longer there is not made anew: it went somewhere, and a second file
// for the same device would be a second device. What it keeps beside the
// file between calls goes with RemoveSwap.
Replaced WriteReplacing(const std::filesystem::path& file, const std::string& text, std::string& why);
void RemoveSwap(const std::filesystem::path& file);

}  // namespace simbus
