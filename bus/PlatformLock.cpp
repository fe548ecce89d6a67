// The system's side of PortLock: a named mutex on Windows, a lock on an open
// file elsewhere. Both are let go by the system when the process ends.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>

#include "bus/Platform.h"
#include "bus/PortLock.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

// FNV-1a: a short, stable name for a station's text of any length.
uint64_t Fnv1a(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

std::string PortLock::Name(int portType, int portNum, const std::string& station) {
    char name[80];
    std::snprintf(name, sizeof name, "duplicon-port-%d-%d-%016llx", portType, portNum,
                  static_cast<unsigned long long>(Fnv1a(station)));
    return name;
}

std::string PortLock::Station(bool simulated) {
    if (!simulated) return "";
    const auto bench = GetEnv("DUPLICON_BENCH");
    if (!bench || bench->empty()) return "simulated bus, default bench";
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::weakly_canonical(Utf8Path(*bench), ec);
    return "simulated bus, bench " + PathText(ec ? Utf8Path(*bench) : full);
}

PortLock::~PortLock() {
    Release();
}

#if defined(_WIN32)

PortLock::Result PortLock::Take(int portType, int portNum, const std::string& station, std::string& holder) {
    const std::string name = Name(portType, portNum, station);
    if (held_ && name == name_) return Result::Taken;
    Release();
    // The object exists for as long as a handle to it is open: its being
    // there already is the other program's hold. Sessions of other users
    // are reached through the global names where the system allows them.
    for (const char* space : {"Global\\", "Local\\"}) {
        SetLastError(0);
        HANDLE h = CreateMutexW(nullptr, FALSE, WideText(std::string(space) + name).c_str());
        if (h == nullptr) {
            if (GetLastError() == ERROR_ACCESS_DENIED) {
                holder = "another Duplicon";
                return Result::Held;
            }
            continue;
        }
        if (GetLastError() == ERROR_ALREADY_EXISTS) {
            CloseHandle(h);
            holder = "another Duplicon";
            return Result::Held;
        }
        handle_ = h;
        held_ = true;
        name_ = name;
        return Result::Taken;
    }
    holder = "the system could not make the lock " + name;
    return Result::Failed;
}

void PortLock::Release() {
    if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
    held_ = false;
    name_.clear();
}

#else

namespace {

// The folder of the lock files: the user's runtime folder, else one of the
// user's own in the temporary folder.
std::filesystem::path LockFolder() {
    if (const auto runtime = GetEnv("XDG_RUNTIME_DIR"); runtime && !runtime->empty())
        return Utf8Path(*runtime) / "duplicon";
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    return temp / ("duplicon-" + std::to_string(::getuid()));
}

}  // namespace

PortLock::Result PortLock::Take(int portType, int portNum, const std::string& station, std::string& holder) {
    const std::string name = Name(portType, portNum, station);
    if (held_ && name == name_) return Result::Taken;
    Release();
    const std::filesystem::path folder = LockFolder();
    // Only the user's own: the lock files name the user's ports and benches.
    std::error_code made;
    std::filesystem::create_directories(folder.parent_path(), made);
    ::mkdir(folder.c_str(), 0700);
    const std::filesystem::path file = folder / (name + ".lock");
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        holder = "cannot make the lock file " + PathText(file) + ": " + ErrorText(errno);
        return Result::Failed;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        if (error == EWOULDBLOCK) {
            // The holder wrote its process number into the file.
            char text[32] = {};
            const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
            ::close(fd);
            const std::string pid = got > 0 ? std::string(text, static_cast<size_t>(got)) : "";
            holder = "another Duplicon" + (pid.empty() ? std::string() : " (process " + pid + ")");
            return Result::Held;
        }
        ::close(fd);
        holder = "cannot lock " + PathText(file) + ": " + ErrorText(error);
        return Result::Failed;
    }
    const std::string pid = std::to_string(::getpid());
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t put = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
    fd_ = fd;
    held_ = true;
    name_ = name;
    return Result::Taken;
}

void PortLock::Release() {
    // Closing the file lets the lock go; the file stays for the next run
    // (removing it would race with a program about to lock it).
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    held_ = false;
    name_.clear();
}

#endif
