// The bench's look at its folders: which device files there are, which of
// them changed since the last look, and the devices they settle into.
#include <sys/stat.h>
#if !defined(_WIN32)
#include <dirent.h>
#endif

#include <algorithm>

#include "simbus/Bench.h"
#include "simbus/FileOps.h"

namespace fs = std::filesystem;

namespace simbus {

namespace {

bool ByText(const fs::path& a, const fs::path& b) {
    return a.native() < b.native();
}

bool HasDeviceExtension(const fs::path::string_type& name) {
    // As path::extension() has it: a name that only starts with its dot has none.
    const size_t dot = name.rfind('.');
    if (dot == 0 || dot == fs::path::string_type::npos || name.size() - dot != 4) return false;
    const char* ext = ".pkd";
    for (size_t i = 1; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(name[dot + i])) != ext[i]) return false;
    return true;
}

// The device file names and the subfolders of `dir`, each in name order.
// Subfolders reached through a link are left out (a link could lead back up),
// files reached through one count. Anything else named as a device file (a
// folder, a pipe, a link that leads nowhere) is no device: `odd` gets why.
void ListFolder(const fs::path& dir, std::vector<fs::path::string_type>& files,
                std::vector<fs::path>& folders, std::vector<std::string>& odd) {
    odd.clear();
    const auto notADevice = [&](const fs::path& path, const char* what) {
        odd.push_back(path.string() + ": " + what + ", not a device file");
    };
#if defined(_WIN32)
    std::error_code ec;
    for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code entryEc;
        const bool named = HasDeviceExtension(it->path().filename().native());
        if (it->is_directory(entryEc) && !it->is_symlink(entryEc)) {
            folders.push_back(it->path());
            if (named) notADevice(it->path(), "a folder");
        } else if (it->is_regular_file(entryEc) && named) {
            files.push_back(it->path().filename().native());
        } else if (named) {
            notADevice(it->path(), "not a regular file");
        }
    }
#else
    // readdir names each entry and most often its kind too; a bench of a
    // thousand files is listed in a fraction of what building a path for
    // each entry costs.
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = e->d_type;
        const bool named = HasDeviceExtension(name);
        if (type == DT_UNKNOWN || type == DT_LNK) {
            const std::string full = dir.native() + "/" + name;
            struct stat st {};
            if (type == DT_UNKNOWN && ::lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) type = DT_LNK;
            if (::stat(full.c_str(), &st) != 0) {
                if (named)
                    notADevice(dir / name, errno == ELOOP ? "a link that leads round in a loop"
                                                          : "a link that leads nowhere");
                continue;
            }
            const bool link = type == DT_LNK;
            if (S_ISREG(st.st_mode)) {
                type = DT_REG;
            } else if (S_ISDIR(st.st_mode) && link) {
                if (named) notADevice(dir / name, "a link to a folder");
                continue;
            } else {
                type = S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
            }
        }
        if (type == DT_DIR) {
            folders.push_back(dir / name);
            if (named) notADevice(dir / name, "a folder");
        } else if (type == DT_REG && named) {
            files.push_back(name);
        } else if (named && type != DT_REG) {
            notADevice(dir / name, "not a regular file (a pipe, a device or a socket)");
        }
    }
    ::closedir(d);
#endif
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end(), ByText);
}

// (dir / name).string(), without building the path.
std::string PathText(const std::string& dirText, const fs::path::string_type& name) {
    std::string text = dirText;
    if (!text.empty() && text.back() != '/' &&
        text.back() != static_cast<char>(fs::path::preferred_separator))
        text += static_cast<char>(fs::path::preferred_separator);
#if defined(_WIN32)
    text += fs::path(name).string();
#else
    text += name;
#endif
    return text;
}

bool SameTexts(const std::vector<fs::path>& a, const std::vector<fs::path>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const fs::path& x, const fs::path& y) { return x.native() == y.native(); });
}

}  // namespace

Bench::Bench() : watch_(&HasDeviceExtension) {}

bool Bench::ListFolders(int64_t now, const FolderWatch::Changes& changes) {
    // Watched folders that nobody touched: nothing can have come or gone,
    // not even a new subfolder, as that would have touched its parent.
    if (!folders_.empty() && changes.folders.empty() &&
        std::all_of(folders_.begin(), folders_.end(), [](const auto& f) { return f.second.watched; }))
        return false;
    bool changed = false;
    bool relisted = false;  // a folder's files moved to a new list
    std::map<fs::path, Folder> next;
    std::vector<fs::path> queue{folder};
    for (size_t i = 0; i < queue.size(); ++i) {
        const fs::path dir = queue[i];
        const auto old = folders_.find(dir);
        const bool known = old != folders_.end();
        const bool named = changes.folders.count(dir.native()) != 0;
        // Moved, not copied: the files' records stay where listed_ points.
        Folder f;
        if (known) f = std::move(old->second);
        if (!known || !f.watched || named) {
            // The watch goes in before the look, so that nothing after it goes unseen.
            f.watched = watch_.Add(dir);
            const Stamp stamp = StampOf(dir);
            if (!known || named || !(stamp == f.stamp) || f.racy) {
                f.stamp = stamp;
                f.racy = IsRacy(stamp, now);
                std::vector<fs::path::string_type> names;
                std::vector<fs::path> folders;
                ListFolder(dir, names, folders, f.odd);
                relisted = true;
                changed |= MergeNames(f, dir, BusOfFolder(folder, dir), names);
                if (!SameTexts(f.folders, folders)) {
                    changed = true;
                    f.folders = std::move(folders);
                }
            }
        }
        queue.insert(queue.end(), f.folders.begin(), f.folders.end());
        next.emplace(dir, std::move(f));
    }
    if (next.size() != folders_.size()) changed = true;
    folders_ = std::move(next);
    if (!changed && !relisted) return false;

    ownBuses_.clear();
    for (const auto& [dir, f] : folders_)
        if (const auto bus = BusOfFolder(folder, dir); bus && *bus != kSharedBus) ownBuses_.insert(*bus);

    // Files on a bus first, so a duplicate elsewhere never takes a device off
    // the bus; then by name, so every scan settles duplicates the same way.
    // folders_ holds the folders in path order and each folder its files in
    // name order, so this is path order without comparing a path.
    listed_.clear();
    listProblems_.clear();
    for (const auto& [dir, f] : folders_)
        for (const std::string& problem : f.odd) JoinProblems(listProblems_, problem);
    busFiles_ = 0;
    firstLooks_ = true;
    size_t total = 0;
    std::string firstLeft;
    for (const bool onBus : {true, false})
        for (auto& [dir, f] : folders_)
            if (BusOfFolder(folder, dir).has_value() == onBus)
                for (Listed& file : f.files) {
                    if (++total <= kMaxDeviceFiles) {
                        listed_.push_back(&file);
                        if (onBus) ++busFiles_;
                        continue;
                    }
                    if (total == kMaxDeviceFiles + 1) firstLeft = file.key;
                    // Unused, it is not kept up to date: it starts afresh
                    // should it come within the limit.
                    file.rec = {};
                    file.dev = nullptr;
                }
    if (total > kMaxDeviceFiles)
        JoinProblems(listProblems_, folder.string() + ": " + std::to_string(total) +
                                        " device files, only the first " + std::to_string(kMaxDeviceFiles) +
                                        " are used; " + std::to_string(total - kMaxDeviceFiles) +
                                        " left alone, from " + firstLeft);
    return changed;
}

Bench::Listed* Bench::FindListed(const fs::path& file) {
    const auto dir = folders_.find(file.parent_path());
    if (dir == folders_.end()) return nullptr;
    std::vector<Listed>& files = dir->second.files;
    const fs::path::string_type name = file.filename().native();
    const auto it =
        std::lower_bound(files.begin(), files.end(), name,
                         [](const Listed& l, const fs::path::string_type& n) { return l.name < n; });
    return it != files.end() && it->name == name ? &*it : nullptr;
}

// A relisted folder keeps what it knew of the files that stay: a plug or a
// pull relists the folders it touched, and those alone.
bool Bench::MergeNames(Folder& f, const fs::path& dir, std::optional<BusId> bus,
                       std::vector<fs::path::string_type>& names) {
    bool differs = names.size() != f.files.size();
    std::vector<Listed> merged;
    merged.reserve(names.size());
    const std::string dirText = dir.string();
    size_t old = 0;
    for (fs::path::string_type& name : names) {
        while (old < f.files.size() && f.files[old].name < name) ++old;
        if (old < f.files.size() && f.files[old].name == name) {
            merged.push_back(std::move(f.files[old++]));
            continue;
        }
        differs = true;
        Listed file;
        file.path = dir / name;
        file.key = PathText(dirText, name);
        file.name = std::move(name);
        file.onBus = bus.has_value();
        file.bus = bus.value_or(kSharedBus);
        merged.push_back(std::move(file));
    }
    f.files = std::move(merged);
    return differs;
}

bool Bench::CheckFile(Listed& file, int64_t now, const FolderWatch::Changes& changes) {
    FileRecord& rec = file.rec;
    // Known from the record alone, and now its device is wanted.
    const bool unread = rec.remembered && !mayRemember_;
    const bool fresh = !rec.checked || unread;
    const bool named = !changes.files.empty() && changes.files.count(file.path.native()) != 0;
    // The watch reports every change to it, and reported none.
    if (!fresh && rec.watched && !named) return false;
    rec.checked = true;
    rec.deferred = false;
    const Stamp stamp = StampOf(file.path);
    const auto dir = folders_.find(file.path.parent_path());
    rec.watched = stamp.plain && dir != folders_.end() && dir->second.watched;
    if (!fresh && !named && stamp == rec.stamp && !rec.racy) return false;
    rec.stamp = stamp;
    rec.racy = IsRacy(stamp, now);
    if (mayRemember_ && !file.onBus && !rec.racy)
        if (const std::optional<bool> moved = Remember(file)) return *moved;
    rec.remembered = false;
    std::string error;
    // One buffer for every read: a file read again at each session (one we
    // just wrote is) costs its bytes, not an allocation and a fill as well.
    std::string& text = readBuffer_;
    if (stamp.size > kMaxDeviceFileBytes)
        error = file.key + ": larger than " + std::to_string(kMaxDeviceFileBytes / 1024) +
                " KiB, not read as a device file";
    else if (const std::string why = ReadWholeFile(file.path, text, kMaxDeviceFileBytes); !why.empty())
        error = file.key + ": " + why;
    if (!error.empty()) {
        if (!fresh && rec.error == error && rec.rom.empty()) return false;
        rec.error = error;
        rec.rom.clear();
        rec.changed = true;
        return true;
    }
    if (!fresh && rec.error.empty()) {
        // Read again and found as the device last read or wrote it.
        Device* dev = Find(rec.rom);
        if (dev && dev->file.native() == file.path.native() && dev->lastText == text) return false;
    }
    rec.error.clear();
    rec.text = text;
    rec.changed = true;
    return true;
}

std::optional<bool> Bench::Remember(Listed& file) {
#if defined(_WIN32)
    // The stamp's time is not yet a file's own there (the file clock counts
    // from another epoch, so every file stamps alike): a file is read each
    // time, as it always was, rather than trusted by a stamp that cannot tell.
    (void)file;
    return std::nullopt;
#else
    FileRecord& rec = file.rec;
    const SeenFiles::Entry* seen = seen_.Find(file.key, rec.stamp);
    if (!seen) return std::nullopt;
    const bool same = rec.remembered && rec.rom == seen->rom && rec.error == seen->error;
    rec.remembered = true;
    rec.rom = seen->rom;
    rec.error = seen->error;
    rec.text.clear();
    if (same) return false;
    rec.changed = true;
    return true;
#endif
}

const std::string* Bench::TakenBy(const std::string& rom, uint64_t scan) const {
    const auto dev = devices.find(rom);
    if (dev != devices.end() && dev->second->scanMark == scan) return dev->second->scanFile;
    const auto remembered = rememberedRoms_.find(rom);
    return remembered != rememberedRoms_.end() ? remembered->second : nullptr;
}

std::string Bench::SettleFile(Listed& file, uint64_t scan) {
    FileRecord& rec = file.rec;
    auto duplicate = [&](const std::string& other) {
        return file.key + ":1: ROM " + rec.rom + " is already the device in " + other;
    };
    if (rec.remembered) {
        // Known by its ROM alone: a twin is found the same, a device is not
        // made until its file is read.
        rec.changed = false;
        file.dev = nullptr;
        if (!rec.error.empty()) return rec.error;
        if (const std::string* other = TakenBy(rec.rom, scan)) return duplicate(*other);
        rememberedRoms_.emplace(rec.rom, &file.key);
        return "";
    }
    if (rec.changed) {
        rec.changed = false;
        rec.rom.clear();
        file.dev = nullptr;
        if (!rec.error.empty()) return rec.error;  // not read: too big or unreadable
        const std::string text = std::move(rec.text);
        rec.text.clear();
        DeviceData data;
        rec.error = ParseDeviceFile(text, file.key, data);
        // Kept for the next program that wants the bench's errors alone.
        if (!file.onBus && !rec.racy) seen_.Put(file.key, {rec.stamp, data.romText, rec.error});
        if (!rec.error.empty()) return rec.error;
        rec.rom = data.romText;
        if (const std::string* other = TakenBy(rec.rom, scan)) return duplicate(*other);
        auto found = devices.find(rec.rom);
        if (found == devices.end()) {
            const std::string rom = data.romText;
            found = devices.emplace(rom, std::make_unique<Device>(std::move(data))).first;
            found->second->changedList = &changed_;
        } else if (found->second->lastText != text && !found->second->dirty) {
            // Edited outside: the file wins. A file that was only moved
            // reads the same and leaves the device as it was.
            found->second->Load(std::move(data));
            found->second->writtenMemory.clear();
            saveErrors.erase(rec.rom);
        }
        found->second->lastText = text;
        file.dev = found->second.get();
    }
    if (!rec.error.empty()) return rec.error;
    if (!file.dev) {
        // It lost to a twin when it was read; the twin may be gone since.
        const auto found = devices.find(rec.rom);
        if (found == devices.end()) return "";
        file.dev = found->second.get();
    }
    if (const std::string* other = TakenBy(rec.rom, scan)) return duplicate(*other);
    Device& dev = *file.dev;
    dev.scanMark = scan;
    dev.scanFile = &file.key;
    if (dev.file.native() != file.path.native()) dev.file = file.path;
    if (dev.onBus != file.onBus || dev.bus != file.bus) busStale_ = true;
    dev.onBus = file.onBus;
    dev.bus = file.bus;
    return "";
}

std::vector<Bench::FileView> Bench::Files() const {
    std::vector<FileView> files;
    for (const bool onBus : {true, false})
        for (const auto& [dir, f] : folders_)
            if (BusOfFolder(folder, dir).has_value() == onBus)
                for (const Listed& file : f.files) {
                    FileView& view = files.emplace_back();
                    view.path = &file.path;
                    view.onBus = file.onBus;
                    view.bus = file.bus;
                    view.rom = file.rec.rom;
                    if (!file.rec.checked) {
                        view.error = file.key + ": past the first " + std::to_string(kMaxDeviceFiles) +
                                     " device files of the bench, not used";
                    } else if (!file.rec.error.empty()) {
                        view.error = file.rec.error;
                    } else if (file.dev && file.dev->file.native() == file.path.native()) {
                        view.dev = file.dev;
                    } else if (const auto twin = devices.find(file.rec.rom);
                               twin != devices.end() && !twin->second->file.empty()) {
                        view.error = "ROM " + file.rec.rom + " is already the device in " +
                                     twin->second->file.string();
                    } else {
                        view.error = file.key + ": not looked at yet";
                    }
                }
    return files;
}

std::string Bench::RescanForErrors() {
    mayRemember_ = true;
    const std::string problems = Rescan(true);
    mayRemember_ = false;
    return problems;
}

std::string Bench::Rescan(bool everyFile) {
    if (folder.empty()) return "";
    const int64_t now = FileClockNow();
    const FolderWatch::Changes changes = watch_.Take();
    if (changes.all) {
        // The watch missed something it cannot name: every folder and file
        // is looked at by its stamp once more.
        for (auto& [dir, f] : folders_) {
            f.watched = false;
            for (Listed& file : f.files) file.rec.watched = false;
        }
    }
    bool changed = ListFolders(now, changes);
    // The files on the bus come first; past them, only a file never looked
    // at needs a look, and there is none unless the list changed.
    const size_t looked = everyFile || firstLooks_ ? listed_.size() : busFiles_;
    for (size_t i = 0; i < looked; ++i) {
        Listed& file = *listed_[i];
        if (everyFile || file.onBus || (!file.rec.checked && !file.rec.deferred))
            changed |= CheckFile(file, now, changes);
    }
    firstLooks_ = false;
    if (!everyFile)
        for (const fs::path::string_type& name : changes.files)
            if (Listed* file = FindListed(name); file && !file->onBus) {
                // Changed where nobody looks now: read again when next looked at.
                file->rec.watched = false;
                file->rec.stamp = {};
            }
    if (!changed) return scanError;

    const uint64_t scan = ++scans_;
    std::string problems = listProblems_;
    rememberedRoms_.clear();
    for (Listed* file : listed_)
        if (file->rec.checked) JoinProblems(problems, SettleFile(*file, scan));
    std::vector<const std::string*> offBus;
    for (size_t i = busFiles_; i < listed_.size(); ++i) offBus.push_back(&listed_[i]->key);
    seen_.Save(offBus);
    for (auto& [rom, dev] : devices) {
        if (dev->scanMark == scan) continue;
        dev->file.clear();
        if (dev->onBus) Unplug(*dev);
    }
    busStale_ = true;
    scanError = problems;
    return problems;
}

}  // namespace simbus
