// The checks on a copy image file that every command makes before it loads a
// driver or touches a device, with one wording for each cause: the file's
// name, the line, and what to do.
#pragma once

#include <optional>
#include <string>

// Nullopt when `path` loads as an image with at least one row; otherwise the
// message for the terminal.
std::optional<std::string> CheckImageFile(const std::string& path);

// Nullopt when a file can be created at `path` (its folder exists and takes
// new files, and the path is not a folder); otherwise the message. Leaves
// nothing behind.
std::optional<std::string> CheckWritable(const std::string& path);
