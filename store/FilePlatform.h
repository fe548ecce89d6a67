// The low-level file calls that saving a file needs and whose form differs
// between Windows and the rest: exclusive creation, whole writes, flushing
// to the disk, the owner of a file, the file-size signal. Every call returns
// 0 or the C library's error number; none of them throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace fileio {

// Creates `path` for writing, failing with EEXIST when it exists. The new
// file gets the rights a plain new file gets (the process's mask applies).
int CreateNew(const std::filesystem::path& path, int& fd);

// Opens an existing file for reading and writing, without truncating it.
int OpenForUpdate(const std::filesystem::path& path, int& fd);

// Reads the file from its start to its end.
int ReadWhole(int fd, std::string& out);

// Writes `data` at the start of the file and cuts the file to its length.
// A file-size limit gives EFBIG, never the signal that would end the process.
int ReplaceContents(int fd, std::string_view data);

// Writes `data` at the current position, all of it or an error.
int WriteAll(int fd, std::string_view data);

// Makes what was written reach the disk.
int Sync(int fd);

int Close(int fd);

// Gives the open file the owner and group of `like`, as far as the process
// may: another user's file keeps at least its group where that is allowed.
// Nothing on systems without file owners.
void KeepOwner(int fd, const std::filesystem::path& like);

// Makes the folder's entries (a rename, a new file) reach the disk where the
// system can; nothing where it cannot.
void SyncFolder(const std::filesystem::path& folder);

// True when the process may make files in the folder `folder`, found from
// its rights alone: nothing is made, opened for writing or removed there.
bool FolderTakesFiles(const std::filesystem::path& folder);

// The system's text for an error number.
std::string Reason(int error);

// How a read of a file the user named went.
enum class ReadStatus {
    Read,        // `out` holds the whole file
    Failed,      // opening or reading failed: `error` says why
    NotRegular,  // a folder, a pipe, a device or a socket: never read
    TooLarge,    // larger than the bound: never read
};
struct ReadResult {
    ReadStatus status = ReadStatus::Failed;
    int error = 0;
    // For NotRegular: what it is ("a folder", "a named pipe", ...).
    const char* kind = "";
};

// Reads a regular file whole when it holds at most `maxBytes` bytes. The file
// is opened without waiting (a named pipe with no writer would block the
// open for ever) and looked at through the open handle, so nothing put in
// its place after the look is read: a pipe, a device that never ends or a
// folder is refused before a byte is read.
ReadResult ReadRegularFile(const std::filesystem::path& path, uintmax_t maxBytes, std::string& out);

// Opens a regular file for appending, creating it when absent, without
// waiting: a named pipe without a reader would block the open for ever, so a
// pipe, a device or a folder is refused (NotRegular, with its kind) before a
// byte goes to it. Read means opened; `fd` is then the file's.
ReadResult OpenRegularForAppend(const std::filesystem::path& path, int& fd);

// The file's length now.
int Length(int fd, uint64_t& length);

// Cuts the file back to `length` bytes (what a torn write added goes).
int CutTo(int fd, uint64_t length);

// The folder where this user's data of the program lives, created by whoever
// writes there first: %LOCALAPPDATA%\Duplicon on Windows, elsewhere
// $XDG_DATA_HOME/duplicon, else ~/.local/share/duplicon. Empty when the
// environment names no such place.
std::filesystem::path UserDataFolder();

}  // namespace fileio
