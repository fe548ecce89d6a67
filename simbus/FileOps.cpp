#include "simbus/FileOps.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#if !defined(_WIN32)
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#endif

namespace fs = std::filesystem;

namespace simbus {

namespace {

std::string TooLarge(uintmax_t maxBytes) {
    return "larger than " + std::to_string(maxBytes / 1024) + " KiB, not read";
}

}  // namespace

#if defined(_WIN32)

std::string ReadWholeFile(const fs::path& path, std::string& text, uintmax_t maxBytes) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) return "cannot be read";
    if (fs::is_directory(st)) return "a folder, not a file";
    if (!fs::is_regular_file(st)) return "not a regular file";
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return "cannot be read";
    const std::streamoff size = in.tellg();
    if (size < 0) return "cannot be read";
    if (static_cast<uintmax_t>(size) > maxBytes) return TooLarge(maxBytes);
    text.resize(static_cast<size_t>(size));
    in.seekg(0);
    in.read(text.data(), size);
    // A file that shrank while read keeps what was there.
    text.resize(static_cast<size_t>(in.gcount()));
    return in.bad() ? "cannot be read" : "";
}

#else

std::string ReadWholeFile(const fs::path& path, std::string& text, uintmax_t maxBytes) {
    // Without waiting: a named pipe would hold the open until a writer came.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno == ELOOP ? "a link that leads round in a loop" : "cannot be read";
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        return folder ? "a folder, not a file" : "not a regular file (a pipe, a device or a socket)";
    }
    if (static_cast<uintmax_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return TooLarge(maxBytes);
    }
    text.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    for (;;) {
        if (got == text.size()) text.resize(got + 4096);
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return "cannot be read";
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
        if (got > maxBytes) {
            ::close(fd);
            return TooLarge(maxBytes);
        }
    }
    ::close(fd);
    text.resize(got);
    return "";
}

#endif

#if defined(_WIN32)

int64_t FileClockNow() {
    return fs::file_time_type::clock::now().time_since_epoch().count();
}

int64_t RacyWindow() {
    return std::chrono::duration_cast<fs::file_time_type::duration>(std::chrono::seconds(2)).count();
}

FileStamp StampOf(const fs::path& path) {
    FileStamp s;
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) return s;
    s.exists = true;
    if (fs::is_regular_file(st)) s.size = fs::file_size(path, ec);
    s.mtime = fs::last_write_time(path, ec).time_since_epoch().count();
    return s;
}

void RenameFile(const fs::path& from, const fs::path& to, std::error_code& ec) {
    // Another program reading either file for a moment (one scanning the
    // same bench for its own port) holds off a rename on Windows; it lets go
    // within milliseconds.
    for (int attempt = 0; attempt < 200; ++attempt) {
        fs::rename(from, to, ec);
        if (!ec) return;
        std::error_code gone;
        if (!fs::exists(fs::symlink_status(from, gone))) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Replaced WriteReplacing(const fs::path& file, const std::string& text, std::string& why) {
    const fs::path temp = file.parent_path() / (file.filename().string() + ".tmp");
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) return Replaced::Gone;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            out.close();
            fs::remove(temp, ec);
            why = "the new text could not be written beside it (a full disk?)";
            return Replaced::No;
        }
    }
    if (!fs::exists(fs::symlink_status(file, ec))) {
        fs::remove(temp, ec);
        return Replaced::Gone;
    }
    RenameFile(temp, file, ec);
    if (!ec) return Replaced::Renamed;
    why = ec.message();
    fs::remove(temp, ec);
    return Replaced::No;
}

void RemoveSwap(const fs::path&) {}

#else

int64_t FileClockNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t RacyWindow() {
    return 2000000000;
}

FileStamp StampOf(const fs::path& path) {
    FileStamp s;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return s;
    s.plain = S_ISREG(st.st_mode) && st.st_nlink == 1;
    if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.size = static_cast<uintmax_t>(st.st_size);
    // The change time moves too when a file is written in place and its
    // modification time put back, as copying tools do.
    s.mtime = std::max(static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                       static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec);
    s.device = static_cast<uint64_t>(st.st_dev);
    s.inode = static_cast<uint64_t>(st.st_ino);
    return s;
}

namespace {

// Hidden beside the file, and no device file by its name.
fs::path SwapOf(const fs::path& file) {
    return file.parent_path() / ("." + file.filename().string() + ".swap");
}

// The swap file, opened for writing over: ours, a plain file, or made anew.
// A link planted in its place is removed, never written through.
int OpenSwap(const fs::path& swap, off_t& size) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(swap.c_str(), kFlags, 0666);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)) {
        ::close(fd);
        fd = -1;
    }
    if (fd >= 0) {
        size = st.st_size;
        return fd;
    }
    ::unlink(swap.c_str());
    size = 0;
    return ::open(swap.c_str(), kFlags | O_EXCL, 0666);
}

// 0, or the error number of the write that failed.
int WriteAll(int fd, const std::string& text, off_t oldSize) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        done += static_cast<size_t>(n);
    }
    if (oldSize == static_cast<off_t>(text.size()) || ::ftruncate(fd, static_cast<off_t>(text.size())) == 0)
        return 0;
    return errno;
}

}  // namespace

// Renaming a new file over the old one makes ext4 write the new file out on
// the spot, and a new file each time makes it look for a free inode among
// those just freed: together far more than the write itself, for a device
// written back after every page. So the new text goes over the text of two
// writes ago, kept in a swap file, and the two names are exchanged, which is
// as atomic as a rename. Without the exchange, a rename it is.
void RenameFile(const fs::path& from, const fs::path& to, std::error_code& ec) {
    fs::rename(from, to, ec);
}

Replaced WriteReplacing(const fs::path& file, const std::string& text, std::string& why) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 && errno == ENOENT) return Replaced::Gone;
    const fs::path swap = SwapOf(file);
    off_t oldSize = 0;
    const int fd = OpenSwap(swap, oldSize);
    if (fd < 0) {
        why = std::strerror(errno);
        return Replaced::No;
    }
    int failure = WriteAll(fd, text, oldSize);
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure != 0) {
        ::unlink(swap.c_str());
        why = std::strerror(failure);
        return Replaced::No;
    }
#if defined(RENAME_EXCHANGE)
    if (::renameat2(AT_FDCWD, swap.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE) == 0)
        return Replaced::Exchanged;
    // The exchange needs both names: the file went away since the look
    // above, and a rename now would make it anew.
    if (errno == ENOENT) {
        ::unlink(swap.c_str());
        return Replaced::Gone;
    }
#endif
    if (::lstat(file.c_str(), &st) != 0 && errno == ENOENT) {
        ::unlink(swap.c_str());
        return Replaced::Gone;
    }
    if (::rename(swap.c_str(), file.c_str()) == 0) return Replaced::Renamed;
    why = std::strerror(errno);
    ::unlink(swap.c_str());
    return Replaced::No;
}

void RemoveSwap(const fs::path& file) {
    ::unlink(SwapOf(file).c_str());
}

#endif

}  // namespace simbus
