#include "store/FilePlatform.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "bus/Platform.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

namespace fileio {

#if defined(_WIN32)

int CreateNew(const std::filesystem::path& path, int& fd) {
    const errno_t error =
        _wsopen_s(&fd, path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
                  _S_IREAD | _S_IWRITE);
    return error == 0 ? 0 : error;
}

int OpenForUpdate(const std::filesystem::path& path, int& fd) {
    const errno_t error = _wsopen_s(&fd, path.c_str(), _O_RDWR | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, 0);
    return error == 0 ? 0 : error;
}

int ReadWhole(int fd, std::string& out) {
    out.clear();
    if (_lseeki64(fd, 0, SEEK_SET) < 0) return errno;
    char chunk[65536];
    for (;;) {
        const int got = _read(fd, chunk, sizeof chunk);
        if (got < 0) return errno;
        if (got == 0) return 0;
        out.append(chunk, static_cast<size_t>(got));
    }
}

int WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const unsigned piece = data.size() > INT_MAX / 2 ? INT_MAX / 2 : static_cast<unsigned>(data.size());
        const int put = _write(fd, data.data(), piece);
        if (put < 0) return errno;
        if (put == 0) return ENOSPC;
        data.remove_prefix(static_cast<size_t>(put));
    }
    return 0;
}

int ReplaceContents(int fd, std::string_view data) {
    if (_lseeki64(fd, 0, SEEK_SET) < 0) return errno;
    if (const int error = WriteAll(fd, data)) return error;
    return _chsize_s(fd, static_cast<long long>(data.size()));
}

// _commit flushes the system's buffers of the file to the disk
// (FlushFileBuffers underneath).
int Sync(int fd) {
    return _commit(fd) == 0 ? 0 : errno;
}

int Close(int fd) {
    return _close(fd) == 0 ? 0 : errno;
}

// Files on Windows carry no owner that a program copies over; the folder's
// inherited rights apply to the new file.
void KeepOwner(int, const std::filesystem::path&) {}

// A folder cannot be opened for flushing with the C library here; the file's
// own flush and the rename's write-through are what the system offers.
void SyncFolder(const std::filesystem::path&) {}

// The folder's own rights decide, not its read-only mark: a handle asking
// for the right to add a file is granted or refused by them, and asking
// makes nothing.
bool FolderTakesFiles(const std::filesystem::path& folder) {
    const HANDLE h =
        CreateFileW(folder.c_str(), FILE_ADD_FILE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool folderOpened =
        GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    CloseHandle(h);
    return folderOpened;
}

std::string Reason(int error) {
    char text[256] = {};
    strerror_s(text, sizeof text, error);
    return text;
}

ReadResult ReadRegularFile(const std::filesystem::path& path, uintmax_t maxBytes, std::string& out) {
    out.clear();
    int fd = -1;
    if (const errno_t error =
            _wsopen_s(&fd, path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, 0))
        return {error == EACCES && std::filesystem::is_directory(path) ? ReadStatus::NotRegular
                                                                       : ReadStatus::Failed,
                error, "a folder"};
    struct _stat64 st {};
    if (_fstat64(fd, &st) != 0) {
        const int error = errno;
        _close(fd);
        return {ReadStatus::Failed, error, ""};
    }
    if ((st.st_mode & _S_IFMT) != _S_IFREG) {
        _close(fd);
        return {ReadStatus::NotRegular, 0, (st.st_mode & _S_IFMT) == _S_IFDIR ? "a folder" : "a device"};
    }
    if (static_cast<uintmax_t>(st.st_size) > maxBytes) {
        _close(fd);
        return {ReadStatus::TooLarge, 0, ""};
    }
    char chunk[65536];
    for (;;) {
        const int got = _read(fd, chunk, sizeof chunk);
        if (got < 0) {
            const int error = errno;
            _close(fd);
            return {ReadStatus::Failed, error, ""};
        }
        if (got == 0) break;
        out.append(chunk, static_cast<size_t>(got));
        if (out.size() > maxBytes) {
            _close(fd);
            return {ReadStatus::TooLarge, 0, ""};
        }
    }
    _close(fd);
    return {ReadStatus::Read, 0, ""};
}

ReadResult OpenRegularForAppend(const std::filesystem::path& path, int& fd) {
    fd = -1;
    if (const errno_t error =
            _wsopen_s(&fd, path.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                      _SH_DENYNO, _S_IREAD | _S_IWRITE))
        return {error == EACCES && std::filesystem::is_directory(path) ? ReadStatus::NotRegular
                                                                       : ReadStatus::Failed,
                error, "a folder"};
    struct _stat64 st {};
    if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        const bool known = (st.st_mode & _S_IFMT) != 0;
        const int error = errno;
        _close(fd);
        fd = -1;
        if (!known) return {ReadStatus::Failed, error, ""};
        return {ReadStatus::NotRegular, 0, (st.st_mode & _S_IFMT) == _S_IFDIR ? "a folder" : "a device"};
    }
    return {ReadStatus::Read, 0, ""};
}

int Length(int fd, uint64_t& length) {
    struct _stat64 st {};
    if (_fstat64(fd, &st) != 0) return errno;
    length = static_cast<uint64_t>(st.st_size);
    return 0;
}

int CutTo(int fd, uint64_t length) {
    return _chsize_s(fd, static_cast<__int64>(length));
}

#else

int CreateNew(const std::filesystem::path& path, int& fd) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd < 0 ? errno : 0;
}

int OpenForUpdate(const std::filesystem::path& path, int& fd) {
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    return fd < 0 ? errno : 0;
}

int ReadWhole(int fd, std::string& out) {
    out.clear();
    if (::lseek(fd, 0, SEEK_SET) < 0) return errno;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (got == 0) return 0;
        out.append(chunk, static_cast<size_t>(got));
    }
}

namespace {

// Past a file-size limit the system ends the process with SIGXFSZ unless the
// signal is ignored; ignored, the write fails with EFBIG and the save can
// clean up and say so. The previous handling comes back afterwards.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        saved_ = ::sigaction(SIGXFSZ, &ignore, &previous_) == 0;
    }
    ~FileSizeSignalIgnored() {
        if (saved_) ::sigaction(SIGXFSZ, &previous_, nullptr);
    }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    struct sigaction previous_ {};
    bool saved_ = false;
};

}  // namespace

int WriteAll(int fd, std::string_view data) {
    const FileSizeSignalIgnored guard;
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (put == 0) return ENOSPC;
        data.remove_prefix(static_cast<size_t>(put));
    }
    return 0;
}

int ReplaceContents(int fd, std::string_view data) {
    if (::lseek(fd, 0, SEEK_SET) < 0) return errno;
    if (const int error = WriteAll(fd, data)) return error;
    const FileSizeSignalIgnored guard;
    return ::ftruncate(fd, static_cast<off_t>(data.size())) == 0 ? 0 : errno;
}

int Sync(int fd) {
    return ::fsync(fd) == 0 ? 0 : errno;
}

int Close(int fd) {
    return ::close(fd) == 0 ? 0 : errno;
}

void KeepOwner(int fd, const std::filesystem::path& like) {
    struct stat was {};
    struct stat now {};
    if (::stat(like.c_str(), &was) != 0 || ::fstat(fd, &now) != 0) return;
    if (was.st_uid == now.st_uid && was.st_gid == now.st_gid) return;
    // Only a privileged process may give a file to another user; an ordinary
    // one may still hand it to a group it belongs to.
    if (::fchown(fd, was.st_uid, was.st_gid) == 0) return;
    if (was.st_gid != now.st_gid) {
        // Keeping the group is a courtesy: the file stays ours when it fails.
        [[maybe_unused]] const int kept = ::fchown(fd, static_cast<uid_t>(-1), was.st_gid);
    }
}

void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // Some file systems refuse to flush a folder; the file itself is safe
    // by then.
    (void)::fsync(fd);
    ::close(fd);
}

bool FolderTakesFiles(const std::filesystem::path& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // A file is added with the rights to write and to search the folder.
    return access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string Reason(int error) {
    return std::strerror(error);
}

namespace {

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

}  // namespace

ReadResult ReadRegularFile(const std::filesystem::path& path, uintmax_t maxBytes, std::string& out) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {ReadStatus::Failed, errno, ""};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return {ReadStatus::Failed, error, ""};
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return {ReadStatus::NotRegular, 0, KindOf(st.st_mode)};
    }
    if (static_cast<uintmax_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return {ReadStatus::TooLarge, 0, ""};
    }
    // A regular file never blocks, but a file that grows while it is read
    // must not take more than the bound either.
    out.reserve(static_cast<size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return {ReadStatus::Failed, error, ""};
        }
        if (got == 0) break;
        out.append(chunk, static_cast<size_t>(got));
        if (out.size() > maxBytes) {
            ::close(fd);
            return {ReadStatus::TooLarge, 0, ""};
        }
    }
    ::close(fd);
    return {ReadStatus::Read, 0, ""};
}

ReadResult OpenRegularForAppend(const std::filesystem::path& path, int& fd) {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        const int error = errno;
        // A pipe nobody reads refuses a non-blocking open for writing.
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return {ReadStatus::NotRegular, 0, KindOf(st.st_mode)};
        return {ReadStatus::Failed, error, ""};
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        const bool known = st.st_mode != 0;
        ::close(fd);
        fd = -1;
        if (!known) return {ReadStatus::Failed, error, ""};
        return {ReadStatus::NotRegular, 0, KindOf(st.st_mode)};
    }
    // A regular file never blocks; later writes wait for the disk as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return {ReadStatus::Read, 0, ""};
}

int Length(int fd, uint64_t& length) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    length = static_cast<uint64_t>(st.st_size);
    return 0;
}

int CutTo(int fd, uint64_t length) {
    const FileSizeSignalIgnored guard;
    while (::ftruncate(fd, static_cast<off_t>(length)) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

#endif

std::filesystem::path UserDataFolder() {
#if defined(_WIN32)
    // The local, not the roaming, folder: a station's record belongs to
    // that computer and may grow large.
    if (const auto local = GetEnv("LOCALAPPDATA"); local && !local->empty())
        return std::filesystem::path(Utf8Path(*local)) / "Duplicon";
    return {};
#else
    if (const auto data = GetEnv("XDG_DATA_HOME"); data && !data->empty())
        return std::filesystem::path(*data) / "duplicon";
    if (const auto home = GetEnv("HOME"); home && !home->empty())
        return std::filesystem::path(*home) / ".local" / "share" / "duplicon";
    return {};
#endif
}

}  // namespace fileio
