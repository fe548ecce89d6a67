// The checks on a copy image file that every command makes before it loads a
// driver or touches a device, with one wording for each cause: the file's
// name, the line, and what to do.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/CopyImageFile.h"

// Nullopt when `path` loads as an image with at least one row; otherwise the
// message for the terminal. Only a regular file of at most kMaxImageFileBytes
// is read: a pipe, a device or a folder is refused before it is opened for
// reading. `passedOver`, when given, gets the lines the load left out.
std::optional<std::string> CheckImageFile(const std::string& path,
                                          std::vector<ImageLineNote>* passedOver = nullptr);

// Tells the user of each line the load left out: a line on the error stream,
// or with --json an object on the output, {"warning":..., "file":..., "line":N}.
// The loader's rules accept such a file, so the command goes on.
void WarnPassedOver(const std::string& path, const std::vector<ImageLineNote>& passedOver);

// Nullopt when a file can be created at `path` (its folder exists and takes
// new files, and the path is not a folder); otherwise the message. Leaves
// nothing behind.
std::optional<std::string> CheckWritable(const std::string& path);
