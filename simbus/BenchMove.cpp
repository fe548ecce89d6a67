#include "simbus/BenchMove.h"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace simbus {

#if defined(_WIN32)

MoveResult MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                         std::string& why) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails on an existing target.
    if (MoveFileExW(from.c_str(), to.c_str(), 0)) return MoveResult::Moved;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return MoveResult::TargetExists;
    why = "Windows error " + std::to_string(error);
    return MoveResult::Failed;
}

#else

namespace {

MoveResult FromErrno(int error, std::string& why) {
    if (error == EEXIST) return MoveResult::TargetExists;
    why = std::strerror(error);
    return MoveResult::Failed;
}

// A second name first, then the first one goes: link() refuses an existing
// name, so the target is never replaced, and the file is whole under one of
// the two names at every moment.
MoveResult LinkThenUnlink(const std::filesystem::path& from, const std::filesystem::path& to,
                          std::string& why) {
    if (::link(from.c_str(), to.c_str()) != 0) return FromErrno(errno, why);
    if (::unlink(from.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        return FromErrno(error, why);
    }
    return MoveResult::Moved;
}

}  // namespace

MoveResult MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                         std::string& why) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return MoveResult::Moved;
    // File systems without the flag answer EINVAL; the kernel may lack the call.
    if (errno != EINVAL && errno != ENOSYS) return FromErrno(errno, why);
#endif
    return LinkThenUnlink(from, to, why);
}

#endif

}  // namespace simbus
