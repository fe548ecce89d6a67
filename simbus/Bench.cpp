/*
 * Keeps a folder of device files in memory as devices on buses and writes changed cells back to
 * those files. EnsureLoaded chooses the folder and Load resets the old state, reads the ports and
 * ends in a Rescan. Find and BusDevices then answer from two caches, the device met last and the
 * device lists by bus; ForgetScan drops both. Save, Revert and SaveChanged keep each device in
 * step with the text its file last held, while Move and Unplug change which bus it is on and mark
 * the bus lists stale.
 */
#include "simbus/Bench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "simbus/FileOps.h"
#include "simbus/SimControl.h"

namespace fs = std::filesystem;

namespace simbus {

// The line break goes only between two texts that are both filled: "" and "a" give "a", then "b"
// gives "a", a line break and "b".
void JoinProblems(std::string& all, const std::string& one) {
    if (one.empty()) return;
    if (!all.empty()) all += "\n";
    all += one;
}

Bench& Bench::Get() {
    // Built at the first call and destroyed at normal program exit, where the destructor removes
    // the swap files still noted.
    static Bench bench;
    return bench;
}

// A variable set to an empty text counts as unset; taken as it is, it would give a path relative
// to the working directory.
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

// Clearing `loaded` makes the next EnsureLoaded load again. Changes not yet saved are dropped with
// the devices, and nextHandle keeps counting from where it was.
void Bench::Forget() {
    loaded = false;
    folder.clear();
    loadError.clear();
    scanError.clear();
    saveErrors.clear();
    ports = PortsConfig{};
    devices.clear();
    changed_.clear();
    ForgetScan();
    sessions.clear();
    calls = {};
    virtualClock = false;
    virtualMs = 0;
    racyWindow = RacyWindow();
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
    // Load sets loadError afresh, so the demo set's problem waits in a local and is put in front
    // afterwards.
    JoinProblems(all, loadError);
    loadError = all;
}

std::string Bench::Load(const fs::path& where, bool readEveryFile) {
    sessions.clear();
    devices.clear();
    changed_.clear();
    saveErrors.clear();
    ForgetScan();
    ports = DefaultPorts();
    // Set before the folder is checked: a bench whose folder is missing still counts as loaded,
    // and EnsureLoaded does not try again at each call.
    loaded = true;
    std::error_code ec;
    // An absolute path keeps the bench in place if the working directory changes later;
    // "/a/x/../b" becomes "/a/b".
    folder = fs::absolute(where, ec).lexically_normal();
    seen_.Open(folder);
    if (!fs::is_directory(folder, ec)) {
        loadError = "bench folder " + folder.string() + " does not exist";
        return loadError;
    }
    std::string problems;
    const fs::path portsFile = folder / "ports.txt";
    // Whatever stands under the name is looked at: a folder or a link that
    // leads nowhere is no ports file, and says so.
    if (fs::exists(fs::symlink_status(portsFile, ec))) {
        std::string text;
        // Parsed into an object of its own, so a file with a problem leaves the default ports
        // whole instead of half replaced.
        PortsConfig parsed;
        if (const std::string why = ReadWholeFile(portsFile, text, kMaxDeviceFileBytes); !why.empty()) {
            JoinProblems(problems, portsFile.string() + ": " + why + "; the default ports apply");
        } else {
            const std::string problem = ParsePorts(text, portsFile.string(), parsed);
            if (problem.empty())
                ports = std::move(parsed);
            else
                JoinProblems(problems, problem);
        }
    }
    // Taken before the scan's problems are joined below, because Error() adds scanError by itself.
    loadError = problems;
    if (!readEveryFile) {
        // Files off the bus wait until they move onto it or someone asks
        // for them: a program that only uses the bus need not read a
        // thousand spare files before its first step.
        ListFolders(FileClockNow(), {});
        // The marks have to stand after the listing, which fills listed_, and before Rescan, which
        // looks at the files.
        for (Listed* file : listed_)
            if (!file->onBus) file->rec.deferred = true;
    }
    JoinProblems(problems, Rescan(readEveryFile));
    return problems;
}

Bench::~Bench() {
    ForgetScan();
}

// Removes the swap files from disk before forgetting their names. scans_ and saveChanges_ run on,
// since Changes() is their sum and a restart could repeat a value a caller still holds.
void Bench::ForgetScan() {
    found_ = nullptr;
    foundRom_.clear();
    for (const fs::path::string_type& file : swaps_) RemoveSwap(file);
    swaps_.clear();
    watch_.Clear();
    folders_.clear();
    listed_.clear();
    busFiles_ = 0;
    firstLooks_ = true;
    listProblems_.clear();
    rememberedRoms_.clear();
    seen_.Close();
    bus_.clear();
    ownBuses_.clear();
    busStale_ = true;
}

std::string Bench::Error() const {
    std::string all = loadError;
    JoinProblems(all, scanError);
    for (const auto& [rom, error] : saveErrors) JoinProblems(all, error);
    return all;
}

Device* Bench::Find(const std::string& romText) {
    if (found_ && romText == foundRom_) return found_;
    // The bus asks at every byte with a ROM text already in upper case:
    // look it up as it is, and copy only a text that needs changing.
    const bool upper =
        std::none_of(romText.begin(), romText.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    auto it = upper ? devices.find(romText) : devices.end();
    if (!upper) {
        std::string key = romText;
        // The character goes in as unsigned because std::toupper is undefined for negative values
        // other than EOF.
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        it = devices.find(key);
    }
    if (it == devices.end()) return nullptr;
    // Kept in the case it was asked in, so the same lower-case text hits the shortcut next time
    // too. A failed lookup leaves the remembered device alone.
    foundRom_ = romText;
    found_ = it->second.get();
    return found_;
}

std::optional<BusId> BusOfFolder(const fs::path& bench, const fs::path& dir) {
    if (dir.parent_path() != bench) return std::nullopt;
    const std::string name = dir.filename().string();
    if (name == "bus") return kSharedBus;
    // bus-T-P with plain decimal numbers: "bus-01-2" is no bus, so one port
    // never has two folders.
    int type = -1, num = -1;
    char tail = 0;
    // The trailing %c catches leftovers: "bus-1-2x" fills three fields and "bus-1" one, and both
    // are refused.
    if (std::sscanf(name.c_str(), "bus-%d-%d%c", &type, &num, &tail) != 2) return std::nullopt;
    const BusId bus{type, num};
    // Formatting the numbers back and comparing refuses every other spelling that sscanf accepts,
    // such as "bus-+1-2".
    if (type < 0 || type > 15 || num < 0 || num > 32767 || BusFolderName(bus) != name) return std::nullopt;
    return bus;
}

std::string BusFolderName(const BusId& bus) {
    if (bus == kSharedBus) return "bus";
    return "bus-" + std::to_string(bus.first) + "-" + std::to_string(bus.second);
}

BusId Bench::BusOfPort(int portType, int portNum) const {
    const BusId own{portType, portNum};
    return ownBuses_.count(own) ? own : kSharedBus;
}

std::vector<Device*> Bench::BusDevices(const Session& session) {
    // Whatever changes a device's onBus, bus or file name has to set busStale_, or the old lists
    // and their order stay in use.
    if (busStale_) {
        bus_.clear();
        for (auto& [rom, dev] : devices)
            if (dev->onBus) bus_[dev->bus].push_back(dev.get());
        for (auto& [bus, devs] : bus_)
            std::sort(devs.begin(), devs.end(), [](const Device* a, const Device* b) {
                return a->file.filename() < b->file.filename();
            });
        busStale_ = false;
    }
    const auto it = bus_.find(BusOfPort(session.portType, session.portNum));
    // A bus without devices has no entry, hence the empty list. The caller gets a copy, which a
    // later rebuild does not alter.
    return it == bus_.end() ? std::vector<Device*>{} : it->second;
}

const char* CallName(CallId id) {
    static const char* const names[] = {
        "Get_Version",  "OvGetTypeVersion", "OvExtendedStartSession", "OvEndSession", "OvSetup",
        "OvTouchReset", "OvTouchByte",      "OvBlockStream",          "OvNext",       "OvRom",
        "OvAccess",     "OvStrongAccess",   "OvExtendedReadPage",     "OvProgramByte"};
    // Checks the number of names but not their order, which has to follow CallId.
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
    // With no record of the memory last written, the whole text is made anew; otherwise the last
    // text is the starting point.
    std::string text = dev.writtenMemory.empty()
                           ? FormatDeviceFile(dev.data)
                           : ReformatDeviceFile(dev.data, dev.writtenMemory, dev.lastText);
    std::string why;
    const Replaced how = WriteReplacing(dev.file, text, why);
    // The device stays dirty here, which is how SaveChanged knows to keep it. The failure below
    // reverts it instead and clears the mark.
    if (how == Replaced::Gone) return false;
    if (how == Replaced::No) {
        ++saveChanges_;
        saveErrors[dev.data.romText] = dev.file.string() + ": the changes to device " + dev.data.romText +
                                       " could not be written back (" + why +
                                       "); the device holds what its file holds";
        Revert(dev);
        return false;
    }
    if (how == Replaced::Exchanged) swaps_.insert(dev.file.native());
    watch_.OwnReplace(dev.file, how == Replaced::Exchanged);
    // lastText and writtenMemory describe the same file state and have to move together, as the
    // next Save works from both.
    dev.lastText = std::move(text);
    dev.writtenMemory = dev.data.memory;
    if (saveErrors.erase(dev.data.romText) != 0) ++saveChanges_;
    dev.dirty = false;
    return true;
}

void Bench::Revert(Device& dev) {
    DeviceData data;
    // Parsed into a local first, so a text that does not parse leaves the device's data as it was.
    // Clearing writtenMemory makes the next Save format the whole file.
    if (ParseDeviceFile(dev.lastText, dev.file.string(), data).empty()) {
        // The cells go back; the faults armed, the counts and the bus state
        // stay, as they would on a part whose last writes never happened.
        dev.data = std::move(data);
        dev.writtenMemory.clear();
    }
    dev.dirty = false;
}

void Bench::SaveChanged() {
    std::vector<Device*> changed;
    // Emptied before the loop, so that devices put back during it wait for the next call. One
    // listed twice is written once, as a successful Save clears dirty.
    changed.swap(changed_);
    for (Device* dev : changed)
        // One whose file was moved away stays changed, for when the scan
        // has found it again.
        if (dev->dirty && !Save(*dev) && dev->dirty) changed_.push_back(dev);
}

bool Bench::Move(Device& dev, bool toBus) {
    if (dev.file.empty()) return false;
    // A device in a bus-T-P/ folder is on a bus already, so asking for the bus leaves it there.
    if (dev.onBus == toBus) return true;
    std::error_code ec;
    const fs::path dir = folder / (toBus ? "bus" : "spare");
    fs::create_directories(dir, ec);
    // Done before the rename, while dev.file is still the name the swap file was noted under.
    if (swaps_.erase(dev.file.native())) RemoveSwap(dev.file);
    fs::path target = dir / dev.file.filename();
    // A name already taken gets a number: with a.txt there, the file becomes a-2.txt, then a-3.txt
    // if that exists too.
    for (int n = 2; fs::exists(target, ec); ++n)
        target = dir / (dev.file.stem().string() + "-" + std::to_string(n) + dev.file.extension().string());
    RenameFile(dev.file, target, ec);
    // Nothing in the device has changed yet, so after a failed rename it still names its old file
    // and bus.
    if (ec) return false;
    dev.file = target;
    dev.onBus = toBus;
    dev.bus = kSharedBus;
    busStale_ = true;
    if (!toBus) Unplug(dev);
    return true;
}

void Bench::Unplug(Device& dev) {
    dev.onBus = false;
    busStale_ = true;
    // The sessions stay open and lose only their selection.
    for (auto& [handle, session] : sessions)
        if (session.selected == dev.data.romText) session.selected.clear();
}

}  // namespace simbus
