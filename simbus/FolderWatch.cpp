#include "simbus/FolderWatch.h"

#if defined(__linux__)
#include <errno.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstring>
#endif

namespace fs = std::filesystem;

namespace simbus {

FolderWatch::FolderWatch(bool (*relevant)(const Name&)) : relevant_(relevant) {}

FolderWatch::~FolderWatch() {
    Clear();
}

void FolderWatch::OwnReplace(const fs::path& file, bool exchanged) {
    if (fd_ < 0) return;
    Own& own = own_[file.native()];
    ++own.movedIn;
    if (exchanged) ++own.movedOut;
}

#if defined(__linux__)

namespace {

// File systems whose changes all pass through this kernel, so that a watch
// sees every one. A network or user-space file system can change under us
// without a word; those keep to comparing stamps.
bool ReportsEveryChange(const fs::path& dir) {
    struct statfs st {};
    if (::statfs(dir.c_str(), &st) != 0) return false;
    switch (static_cast<unsigned long>(st.f_type)) {
        case 0xEF53UL:      // ext2, ext3, ext4
        case 0x58465342UL:  // xfs
        case 0x9123683EUL:  // btrfs
        case 0x01021994UL:  // tmpfs
        case 0xF2F52010UL:  // f2fs
        case 0x794C7630UL:  // overlay
        case 0x2FC12FC1UL:  // zfs
            return true;
        default:
            return false;
    }
}

constexpr uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t kWatchGone = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

}  // namespace

bool FolderWatch::Add(const fs::path& dir) {
    if (fd_ < 0) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0 || !ReportsEveryChange(dir)) return false;
    const int wd = ::inotify_add_watch(
        fd_, dir.c_str(),
        kEntryEvents | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    if (wd < 0) return false;
    dirs_[wd] = dir.native();
    return true;
}

void FolderWatch::Clear() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    dirs_.clear();
    own_.clear();
}

FolderWatch::Changes FolderWatch::Take() {
    Changes ch;
    if (fd_ < 0) return ch;
    alignas(inotify_event) char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (errno != EAGAIN) ch.all = true;
            break;
        }
        if (n == 0) break;
        for (const char* p = buf; p < buf + n;) {
            inotify_event e;
            std::memcpy(&e, p, sizeof e);
            const char* name = p + sizeof e;
            p += sizeof e + e.len;
            if (e.mask & IN_Q_OVERFLOW) {
                ch.all = true;
                continue;
            }
            const auto dir = dirs_.find(e.wd);
            if (e.mask & kWatchGone) {
                ch.all = true;
                if (dir != dirs_.end() && e.mask & (IN_IGNORED | IN_MOVE_SELF)) {
                    // Moved away, the folder no longer has the name its
                    // events would be reported under.
                    if (e.mask & IN_MOVE_SELF) ::inotify_rm_watch(fd_, e.wd);
                    dirs_.erase(dir);
                }
                continue;
            }
            // Events on the folder itself (its time, its rights) have no name.
            if (dir == dirs_.end() || e.len == 0) continue;
            if (e.mask & IN_ISDIR) {
                if (e.mask & kEntryEvents) ch.folders.insert(dir->second);
                continue;
            }
            const Name base(name, ::strnlen(name, e.len));
            if (!relevant_(base)) continue;
            Name file = (fs::path(dir->second) / base).native();
            if (e.mask & (IN_MOVED_TO | IN_MOVED_FROM)) {
                const auto own = own_.find(file);
                int* ours = own == own_.end()      ? nullptr
                            : e.mask & IN_MOVED_TO ? &own->second.movedIn
                                                   : &own->second.movedOut;
                if (ours && *ours > 0) {
                    --*ours;
                    continue;
                }
            }
            if (e.mask & kEntryEvents) ch.folders.insert(dir->second);
            ch.files.insert(std::move(file));
        }
    }
    // Our own moves were all reported by now: the kernel queues an event
    // before the call that caused it returns.
    own_.clear();
    return ch;
}

#else

// No watch here: every folder is looked at by its stamp.
bool FolderWatch::Add(const fs::path&) {
    return false;
}

void FolderWatch::Clear() {
    own_.clear();
}

FolderWatch::Changes FolderWatch::Take() {
    return {};
}

#endif

}  // namespace simbus
