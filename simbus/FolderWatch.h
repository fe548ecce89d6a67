// Change notification for the bench's folders. A file's stamp cannot show an
// edit made in the same clock tick as the last look, so without notification
// a file changed less than a tick ago has to be read again at every session;
// with it, a file nobody touched is not looked at at all.
//
// Where the system cannot promise to report every change (no notification
// on this platform, a network file system, a full event queue), the watch
// says so, and the bench falls back to comparing stamps.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace simbus {

class FolderWatch {
public:
    using Name = std::filesystem::path::string_type;
    // `relevant` picks the file names worth reporting; events on other
    // names (our own temporary files among them) are dropped. Folders are
    // always relevant.
    explicit FolderWatch(bool (*relevant)(const Name&));
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Starts watching `dir` (again, if it was): true when every later change
    // of its entries and of its files' contents will be reported. Call it
    // before looking at the folder, so that nothing after the look goes
    // unreported.
    bool Add(const std::filesystem::path& dir);
    // Stops watching every folder.
    void Clear();

    struct Changes {
        // Something happened that cannot be pinned to a name (the queue
        // overflowed, a watched folder went away): trust nothing.
        bool all = false;
        std::set<Name> folders;  // folders whose entries came, went or were renamed
        std::set<Name> files;    // files (dir / name) created, written, touched, removed or replaced
    };
    // What changed since the last call, less our own replacements.
    Changes Take();

    // We just put a temporary file in the place of `file`, by renaming it
    // over the file or by exchanging the two (then the old file moved out
    // to the temporary name): those moves are ours and need no second look.
    // A second replacement, or any other change, is someone else's and is
    // reported.
    void OwnReplace(const std::filesystem::path& file, bool exchanged);

private:
    bool (*relevant_)(const Name&);
    int fd_ = -1;
    std::map<int, Name> dirs_;  // watch descriptor -> folder
    struct Own {
        int movedIn = 0, movedOut = 0;  // moves of ours not yet seen
    };
    std::map<Name, Own> own_;  // by file
};

}  // namespace simbus
