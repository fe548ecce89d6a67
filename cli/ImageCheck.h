// The checks on a copy image file that every command makes before it loads a
// driver or touches a device, with one wording for each cause: the file's
// name, the line, and what to do.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/CopyImageFile.h"

// An image file as the check read it: the one read of the file that a
// command makes.
struct CheckedImage {
    PageList rows;
    int16_t pageCount = 0;
    std::string sourceRom;                  // "" when the file names none
    std::vector<ImageLineNote> passedOver;  // the lines the load left out
};

// Nullopt when `path` loads as an image with at least one row; otherwise the
// message for the terminal. Only a regular file of at most kMaxImageFileBytes
// is read: a pipe, a device or a folder is refused before it is opened for
// reading. `image`, when given, gets what the load found.
std::optional<std::string> CheckImageFile(const std::string& path, CheckedImage* image = nullptr);

// Nullopt unless the file ends inside a key on its last line: the loader
// passes such a line over, but the file was cut off there and an image that
// may miss its end is not written or compared. The message names the line.
std::optional<std::string> CutOffRefusal(const std::string& path, const CheckedImage& image);

// Tells the user of each line the load left out: a line on the error stream,
// or with --json an object on the output, {"warning":..., "file":..., "line":N}.
// The loader's rules accept such a file, so the command goes on.
void WarnPassedOver(const std::string& path, const std::vector<ImageLineNote>& passedOver);

// Nullopt when a file can be created at `path` (its folder exists and takes
// new files, and the path is not a folder); otherwise the message. Leaves
// nothing behind.
std::optional<std::string> CheckWritable(const std::string& path);
