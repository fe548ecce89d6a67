// Moving a device file the way a hand moves a device: all at once, and never
// onto another device. The one place of the bench with platform calls.
#pragma once

#include <filesystem>
#include <string>

namespace simbus {

enum class MoveResult { Moved, TargetExists, Failed };

// Renames `from` to `to` in one step that fails when `to` exists, so a
// device file of the same name is never replaced. `why` gets the system's
// reason on Failed.
MoveResult MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                         std::string& why);

}  // namespace simbus
