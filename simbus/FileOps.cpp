#include "simbus/FileOps.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#if !defined(_WIN32)
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#endif

namespace fs = std::filesystem;

namespace simbus {

bool ReadWholeFile(const fs::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0) return false;
    text.resize(static_cast<size_t>(size));
    in.seekg(0);
    in.read(text.data(), size);
    // A file that shrank while read keeps what was there.
    text.resize(static_cast<size_t>(in.gcount()));
    return !in.bad();
}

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

Replaced WriteReplacing(const fs::path& file, const std::string& text) {
    const fs::path temp = file.parent_path() / (file.filename().string() + ".tmp");
    std::error_code ec;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            out.close();
            fs::remove(temp, ec);
            return Replaced::No;
        }
    }
    fs::rename(temp, file, ec);
    if (!ec) return Replaced::Renamed;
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

bool WriteAll(int fd, const std::string& text, off_t oldSize) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return oldSize == static_cast<off_t>(text.size()) ||
           ::ftruncate(fd, static_cast<off_t>(text.size())) == 0;
}

}  // namespace

// Renaming a new file over the old one makes ext4 write the new file out on
// the spot, and a new file each time makes it look for a free inode among
// those just freed: together far more than the write itself, for a device
// written back after every page. So the new text goes over the text of two
// writes ago, kept in a swap file, and the two names are exchanged, which is
// as atomic as a rename. Without the exchange, a rename it is.
Replaced WriteReplacing(const fs::path& file, const std::string& text) {
    const fs::path swap = SwapOf(file);
    off_t oldSize = 0;
    const int fd = OpenSwap(swap, oldSize);
    if (fd < 0) return Replaced::No;
    const bool written = WriteAll(fd, text, oldSize);
    if (::close(fd) != 0 || !written) {
        ::unlink(swap.c_str());
        return Replaced::No;
    }
#if defined(RENAME_EXCHANGE)
    if (::renameat2(AT_FDCWD, swap.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE) == 0)
        return Replaced::Exchanged;
#endif
    if (::rename(swap.c_str(), file.c_str()) == 0) return Replaced::Renamed;
    ::unlink(swap.c_str());
    return Replaced::No;
}

void RemoveSwap(const fs::path& file) {
    ::unlink(SwapOf(file).c_str());
}

#endif

}  // namespace simbus
