#include "store/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>

#include "store/FilePlatform.h"

namespace fs = std::filesystem;

namespace {

std::atomic<int> refusedTemporary{0};

// File names inside the program are UTF-8 text.
fs::path PathOf(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// Follows links to the file they finally name, which need not exist yet: a
// link made before its first save must stay a link. Relative targets count
// from the link's own folder. The reason when the chain cannot be followed.
std::optional<std::string> ResolveLinks(fs::path& target) {
    constexpr int MaxLinks = 40;  // as the system's own limit on link chains
    for (int hops = 0; hops < MaxLinks; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec))) return std::nullopt;
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) return ec.message();
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return fileio::Reason(ELOOP);
}

// A short name of our own: one built from the target's name would not fit
// beside a target whose name is already as long as the system allows.
std::string TemporaryName() {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random = [] {
        std::seed_seq seed{static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()),
                           counter.fetch_add(1), static_cast<unsigned>(std::random_device{}())};
        return std::mt19937(seed);
    }();
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".dup";
    for (int i = 0; i < 6; ++i) name += Letters[random() % (sizeof Letters - 1)];
    return name;
}

int CreateTemporary(const fs::path& folder, fs::path& temporary, int& fd) {
    if (const int refused = refusedTemporary.load()) return refused;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        temporary = folder / TemporaryName();
        error = fileio::CreateNew(temporary, fd);
    }
    return error;
}

void RemoveQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// The file stays where it is and takes the new contents. Its old contents are
// read back whole first, so a write that fails halfway can put them back.
// `why` says why the file is written in place, for a message that says both.
bool WriteInPlace(const fs::path& target, const std::string& contents, const std::string& name,
                  const std::string& why, std::string& error) {
    const std::string opening = "Cannot write file \"" + name + "\". " + why + ", and ";
    int fd = -1;
    if (const int failure = fileio::OpenForUpdate(target, fd)) {
        error = opening + "it could not be opened to be written in place (" + fileio::Reason(failure) + ").";
        return false;
    }
    std::string old;
    if (const int failure = fileio::ReadWhole(fd, old)) {
        fileio::Close(fd);
        error = opening + "its contents could not be read back before writing it in place (" +
                fileio::Reason(failure) + "); it is unchanged.";
        return false;
    }
    int failure = fileio::ReplaceContents(fd, contents);
    if (failure == 0) failure = fileio::Sync(fd);
    if (failure == 0) {
        failure = fileio::Close(fd);
        if (failure == 0) return true;
        error = opening + "writing it in place failed too (" + fileio::Reason(failure) + ").";
        return false;
    }
    int restore = fileio::ReplaceContents(fd, old);
    if (restore == 0) restore = fileio::Sync(fd);
    fileio::Close(fd);
    error = opening + "writing it in place failed too (" + fileio::Reason(failure) + "); " +
            (restore == 0 ? "its earlier contents were put back."
                          : "its earlier contents could not be put back (" + fileio::Reason(restore) + ").");
    return false;
}

}  // namespace

void RefuseTemporaryFiles(int error) {
    refusedTemporary.store(error);
}

bool WriteFileAtomically(const std::string& path, const std::string& contents, std::string& error) {
    const auto fail = [&](const char* what, const std::string& reason) {
        error = std::string(what) + " file \"" + path + "\". " + reason;
        return false;
    };
    fs::path target = PathOf(path);
    if (const auto reason = ResolveLinks(target)) return fail("Cannot create", *reason);

    std::error_code ec;
    const fs::file_status existing = fs::status(target, ec);
    const bool exists = fs::exists(existing);
    if (exists && fs::is_directory(existing)) return fail("Cannot create", fileio::Reason(EISDIR));
    // A pipe or a device node under the name is no file of ours to replace
    // (as root, a rename would put a plain file in place of /dev/full).
    if (exists && !fs::is_regular_file(existing))
        return fail("Cannot create", "It is not a regular file (a pipe or a device), and is left as it is.");
    // Replacing by rename would slip past a file the operator made read-only
    // (a master image kept safe); treat it as the file it is.
    constexpr auto anyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if (exists && (existing.permissions() & anyWrite) == fs::perms::none)
        return fail("Cannot create", fileio::Reason(EACCES));

    // A file with a second name (a hard link) is one file under two names: a
    // new file renamed over one of them would leave the other with the old
    // contents. Such a file keeps its place and takes the new contents.
    if (exists && fs::is_regular_file(existing) && fs::hard_link_count(target, ec) > 1 && !ec)
        return WriteInPlace(target, contents, path, "It has more than one name (hard links)", error);

    const fs::path folder = target.parent_path();
    fs::path temporary;
    int fd = -1;
    if (const int refused = CreateTemporary(folder, temporary, fd)) {
        // A writable file in a folder we may not write in can still be saved.
        if (exists)
            return WriteInPlace(target, contents, path,
                                "No temporary file could be made beside it (" + fileio::Reason(refused) + ")",
                                error);
        return fail("Cannot create", fileio::Reason(refused));
    }

    if (exists) fileio::KeepOwner(fd, target);
    int failure = fileio::WriteAll(fd, contents);
    // On the disk before the rename: a crash right after it must find the
    // new contents, not an empty file under the old name.
    if (failure == 0) failure = fileio::Sync(fd);
    const int closed = fileio::Close(fd);
    if (failure == 0) failure = closed;
    if (failure != 0) {
        RemoveQuietly(temporary);
        return fail("Cannot write", fileio::Reason(failure));
    }
    // The replaced file keeps its access rights.
    if (exists) fs::permissions(temporary, existing.permissions(), ec);
    fs::rename(temporary, target, ec);
    if (ec) {
        RemoveQuietly(temporary);
        return fail("Cannot create", ec.message());
    }
    fileio::SyncFolder(folder);
    return true;
}
