#include "simbus/Bench.h"

#include <sys/stat.h>
#if !defined(_WIN32)
#include <dirent.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unordered_map>

#include "simbus/SimControl.h"

namespace fs = std::filesystem;

namespace simbus {

namespace {

bool ReadText(const fs::path& path, std::string& text) {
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

// The clock file times are kept in, as a count of that clock's ticks.
int64_t Now();

void Join(std::string& all, const std::string& one) {
    if (one.empty()) return;
    if (!all.empty()) all += "\n";
    all += one;
}

}  // namespace

Bench& Bench::Get() {
    static Bench bench;
    return bench;
}

fs::path DefaultBenchFolder() {
#if defined(_WIN32)
    if (const char* local = std::getenv("LOCALAPPDATA"); local && *local)
        return fs::path(local) / "Duplicon" / "bench";
#else
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return fs::path(xdg) / "duplicon" / "bench";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local" / "share" / "duplicon" / "bench";
#endif
    std::error_code ec;
    return fs::temp_directory_path(ec) / "duplicon-bench";
}

void Bench::Forget() {
    loaded = false;
    folder.clear();
    loadError.clear();
    scanError.clear();
    saveError.clear();
    ports = PortsConfig{};
    devices.clear();
    ForgetScan();
    sessions.clear();
    calls = {};
    virtualClock = false;
    virtualMs = 0;
}

void Bench::EnsureLoaded() {
    if (loaded) return;
    const char* named = std::getenv("DUPLICON_BENCH");
    const fs::path where = (named && *named) ? fs::path(named) : DefaultBenchFolder();
    std::error_code ec;
    std::string problem;
    if (!fs::exists(where, ec)) problem = CreateDemoBench(where.string());
    Load(where, /*readEveryFile=*/false);
    std::string all = problem;
    Join(all, loadError);
    loadError = all;
}

std::string Bench::Load(const fs::path& where, bool readEveryFile) {
    sessions.clear();
    devices.clear();
    ForgetScan();
    ports = DefaultPorts();
    loaded = true;
    std::error_code ec;
    folder = fs::absolute(where, ec).lexically_normal();
    if (!fs::is_directory(folder, ec)) {
        loadError = "bench folder " + folder.string() + " does not exist";
        return loadError;
    }
    std::string problems;
    const fs::path portsFile = folder / "ports.txt";
    if (fs::exists(portsFile, ec)) {
        std::string text;
        PortsConfig parsed;
        if (!ReadText(portsFile, text)) {
            Join(problems, portsFile.string() + ": cannot be read");
        } else {
            const std::string problem = ParsePorts(text, portsFile.string(), parsed);
            if (problem.empty())
                ports = std::move(parsed);
            else
                Join(problems, problem);
        }
    }
    loadError = problems;
    if (!readEveryFile) {
        // Files off the bus wait until they move onto it or someone asks
        // for them: a program that only uses the bus need not read a
        // thousand spare files before its first step.
        ListFolders(Now());
        for (Listed& file : listed_)
            if (!file.onBus) file.rec.deferred = true;
    }
    Join(problems, Rescan(readEveryFile));
    return problems;
}

namespace {

#if defined(_WIN32)
int64_t Now() {
    return fs::file_time_type::clock::now().time_since_epoch().count();
}
int64_t RacyWindow() {
    return std::chrono::duration_cast<fs::file_time_type::duration>(std::chrono::seconds(2)).count();
}
Bench::Stamp StampOf(const fs::path& path) {
    Bench::Stamp s;
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) return s;
    s.exists = true;
    if (fs::is_regular_file(st)) s.size = fs::file_size(path, ec);
    s.mtime = fs::last_write_time(path, ec).time_since_epoch().count();
    return s;
}
#else
int64_t Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
int64_t RacyWindow() {
    return 2000000000;
}
Bench::Stamp StampOf(const fs::path& path) {
    Bench::Stamp s;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return s;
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
#endif

// File systems keep times in ticks of a few milliseconds (two seconds on
// some): a file changed again within the tick of our last look keeps its
// stamp, so a stamp that recent proves nothing and the file is read again.
bool IsRacy(const Bench::Stamp& s, int64_t now) {
    return s.mtime > now - RacyWindow();
}

}  // namespace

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
// files reached through one count.
void ListFolder(const fs::path& dir, std::vector<fs::path::string_type>& files,
                std::vector<fs::path>& folders) {
#if defined(_WIN32)
    std::error_code ec;
    for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code entryEc;
        if (it->is_directory(entryEc) && !it->is_symlink(entryEc))
            folders.push_back(it->path());
        else if (it->is_regular_file(entryEc) && HasDeviceExtension(it->path().filename().native()))
            files.push_back(it->path().filename().native());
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
        if (type == DT_UNKNOWN || type == DT_LNK) {
            const std::string full = dir.native() + "/" + name;
            struct stat st {};
            if (type == DT_UNKNOWN && ::lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) type = DT_LNK;
            if (::stat(full.c_str(), &st) != 0) continue;
            if (S_ISREG(st.st_mode))
                type = DT_REG;
            else if (S_ISDIR(st.st_mode) && type != DT_LNK)
                type = DT_DIR;
            else
                continue;
        }
        if (type == DT_DIR)
            folders.push_back(dir / name);
        else if (type == DT_REG && HasDeviceExtension(name))
            files.push_back(name);
    }
    ::closedir(d);
#endif
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end(), ByText);
}

bool SameTexts(const std::vector<fs::path>& a, const std::vector<fs::path>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const fs::path& x, const fs::path& y) { return x.native() == y.native(); });
}

}  // namespace

bool Bench::ListFolders(int64_t now) {
    bool changed = false;
    std::map<fs::path, Folder> next;
    std::vector<fs::path> queue{folder};
    for (size_t i = 0; i < queue.size(); ++i) {
        const fs::path dir = queue[i];
        const Stamp stamp = StampOf(dir);
        auto old = folders_.find(dir);
        Folder f;
        if (old != folders_.end() && old->second.stamp == stamp && !old->second.racy) {
            f = std::move(old->second);
        } else {
            f.stamp = stamp;
            f.racy = IsRacy(stamp, now);
            ListFolder(dir, f.files, f.folders);
            if (old == folders_.end() || old->second.files != f.files ||
                !SameTexts(old->second.folders, f.folders))
                changed = true;
        }
        queue.insert(queue.end(), f.folders.begin(), f.folders.end());
        next.emplace(dir, std::move(f));
    }
    if (next.size() != folders_.size()) changed = true;
    folders_ = std::move(next);
    if (!changed) return false;

    // Files in bus/ first, so a duplicate elsewhere never takes a device off
    // the bus; then by name, so every scan settles duplicates the same way.
    const fs::path bus = folder / "bus";
    // folders_ holds the folders in path order and each folder its files in
    // name order, so this is path order without comparing a path.
    std::vector<Listed> all;
    for (const bool onBus : {true, false})
        for (const auto& [dir, f] : folders_)
            if ((dir == bus) == onBus)
                for (const fs::path::string_type& name : f.files) {
                    fs::path file = dir / name;
                    std::string key = file.string();
                    all.push_back({std::move(file), std::move(key), onBus, {}});
                }
    listProblems_.clear();
    if (all.size() > kMaxDeviceFiles) {
        listProblems_ = folder.string() + ": " + std::to_string(all.size()) +
                        " device files, only the first " + std::to_string(kMaxDeviceFiles) + " are used; " +
                        std::to_string(all.size() - kMaxDeviceFiles) + " left alone, from " +
                        all[kMaxDeviceFiles].key;
        all.resize(kMaxDeviceFiles);
    }
    // What was known of a file that stays carries over.
    std::unordered_map<std::string, FileRecord*> before;
    for (Listed& l : listed_) before.emplace(l.key, &l.rec);
    for (Listed& l : all)
        if (auto it = before.find(l.key); it != before.end()) l.rec = std::move(*it->second);
    listed_ = std::move(all);
    return true;
}

bool Bench::CheckFile(Listed& file, int64_t now) {
    FileRecord& rec = file.rec;
    const bool fresh = !rec.checked;
    rec.checked = true;
    rec.deferred = false;
    const Stamp stamp = StampOf(file.path);
    if (!fresh && stamp == rec.stamp && !rec.racy) return false;
    rec.stamp = stamp;
    rec.racy = IsRacy(stamp, now);
    std::string error;
    // One buffer for every read: a file read again at each session (one we
    // just wrote is) costs its bytes, not an allocation and a fill as well.
    std::string& text = readBuffer_;
    if (stamp.size > kMaxDeviceFileBytes)
        error = file.key + ": larger than " + std::to_string(kMaxDeviceFileBytes / 1024) +
                " KiB, not read as a device file";
    else if (!ReadText(file.path, text))
        error = file.key + ": cannot be read";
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

std::string Bench::SettleFile(Listed& file, std::map<std::string, std::string>& seen) {
    FileRecord& rec = file.rec;
    if (rec.changed) {
        rec.changed = false;
        rec.rom.clear();
        if (!rec.error.empty()) return rec.error;  // not read: too big or unreadable
        const std::string text = std::move(rec.text);
        rec.text.clear();
        DeviceData data;
        rec.error = ParseDeviceFile(text, file.key, data);
        if (!rec.error.empty()) return rec.error;
        rec.rom = data.romText;
        if (auto other = seen.find(rec.rom); other != seen.end())
            return file.key + ":1: ROM " + rec.rom + " is already the device in " + other->second;
        auto found = devices.find(rec.rom);
        if (found == devices.end()) {
            const std::string rom = data.romText;
            found = devices.emplace(rom, std::make_unique<Device>(std::move(data))).first;
        } else if (found->second->lastText != text && !found->second->dirty) {
            // Edited outside: the file wins. A file that was only moved
            // reads the same and leaves the device as it was.
            found->second->Load(std::move(data));
            found->second->writtenMemory.clear();
        }
        found->second->lastText = text;
    }
    if (!rec.error.empty()) return rec.error;
    if (auto other = seen.find(rec.rom); other != seen.end())
        return file.key + ":1: ROM " + rec.rom + " is already the device in " + other->second;
    auto found = devices.find(rec.rom);
    if (found == devices.end()) return "";
    Device& dev = *found->second;
    seen.emplace(rec.rom, file.key);
    if (dev.file.native() != file.path.native()) dev.file = file.path;
    dev.onBus = file.onBus;
    return "";
}

std::string Bench::Rescan(bool everyFile) {
    if (folder.empty()) return "";
    const int64_t now = Now();
    bool changed = ListFolders(now);
    for (Listed& file : listed_)
        if (everyFile || file.onBus || (!file.rec.checked && !file.rec.deferred))
            changed |= CheckFile(file, now);
    if (!changed) return scanError;

    std::map<std::string, std::string> seen;  // ROM text -> file that holds it
    std::string problems = listProblems_;
    for (Listed& file : listed_)
        if (file.rec.checked) Join(problems, SettleFile(file, seen));
    for (auto& [rom, dev] : devices) {
        if (seen.count(rom)) continue;
        dev->file.clear();
        if (dev->onBus) Unplug(*dev);
    }
    busStale_ = true;
    scanError = problems;
    return problems;
}

void Bench::ForgetScan() {
    folders_.clear();
    listed_.clear();
    listProblems_.clear();
    bus_.clear();
    busStale_ = true;
}

std::string Bench::Error() const {
    std::string all = loadError;
    Join(all, scanError);
    Join(all, saveError);
    return all;
}

Device* Bench::Find(const std::string& romText) {
    // The bus asks at every byte with a ROM text already in upper case:
    // look it up as it is, and copy only a text that needs changing.
    const bool upper =
        std::none_of(romText.begin(), romText.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    auto it = upper ? devices.find(romText) : devices.end();
    if (!upper) {
        std::string key = romText;
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        it = devices.find(key);
    }
    return it == devices.end() ? nullptr : it->second.get();
}

std::vector<Device*> Bench::BusDevices() {
    if (busStale_) {
        bus_.clear();
        for (auto& [rom, dev] : devices)
            if (dev->onBus) bus_.push_back(dev.get());
        std::sort(bus_.begin(), bus_.end(),
                  [](const Device* a, const Device* b) { return a->file.filename() < b->file.filename(); });
        busStale_ = false;
    }
    return bus_;
}

const char* CallName(CallId id) {
    static const char* const names[] = {
        "Get_Version",  "OvGetTypeVersion", "OvExtendedStartSession", "OvEndSession", "OvSetup",
        "OvTouchReset", "OvTouchByte",      "OvBlockStream",          "OvNext",       "OvRom",
        "OvAccess",     "OvStrongAccess",   "OvExtendedReadPage",     "OvProgramByte"};
    static_assert(std::size(names) == static_cast<size_t>(CallId::Count));
    return names[static_cast<size_t>(id)];
}

int Bench::CallCount(const std::string& name) const {
    for (size_t i = 0; i < calls.size(); ++i)
        if (name == CallName(static_cast<CallId>(i))) return calls[i];
    return 0;
}

bool Bench::Save(Device& dev) {
    if (dev.file.empty()) return false;
    std::string text = dev.writtenMemory.empty()
                           ? FormatDeviceFile(dev.data)
                           : ReformatDeviceFile(dev.data, dev.writtenMemory, dev.lastText);
    const fs::path temp = dev.file.parent_path() / (dev.file.filename().string() + ".tmp");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            saveError = temp.string() + ": cannot be written";
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, dev.file, ec);
    if (ec) {
        fs::remove(temp, ec);
        saveError = dev.file.string() + ": cannot be replaced";
        return false;
    }
    dev.lastText = std::move(text);
    dev.writtenMemory = dev.data.memory;
    saveError.clear();
    dev.dirty = false;
    return true;
}

void Bench::SaveChanged() {
    for (auto& [rom, dev] : devices)
        if (dev->dirty) Save(*dev);
}

bool Bench::Move(Device& dev, bool toBus) {
    if (dev.file.empty()) return false;
    if (dev.onBus == toBus) return true;
    std::error_code ec;
    const fs::path dir = folder / (toBus ? "bus" : "spare");
    fs::create_directories(dir, ec);
    fs::path target = dir / dev.file.filename();
    for (int n = 2; fs::exists(target, ec); ++n)
        target = dir / (dev.file.stem().string() + "-" + std::to_string(n) + dev.file.extension().string());
    fs::rename(dev.file, target, ec);
    if (ec) return false;
    dev.file = target;
    dev.onBus = toBus;
    busStale_ = true;
    if (!toBus) Unplug(dev);
    return true;
}

void Bench::Unplug(Device& dev) {
    dev.onBus = false;
    busStale_ = true;
    for (auto& [handle, session] : sessions)
        if (session.selected == dev.data.romText) session.selected.clear();
}

}  // namespace simbus
