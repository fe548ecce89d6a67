#include "simbus/Bench.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "simbus/SimControl.h"

namespace fs = std::filesystem;

namespace simbus {

namespace {

bool ReadText(const fs::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    text = ss.str();
    return !in.bad();
}

bool IsDeviceFile(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".pkd";
}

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
    sessions.clear();
    calls.clear();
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
    Load(where);
    std::string all = problem;
    Join(all, loadError);
    loadError = all;
}

std::string Bench::Load(const fs::path& where) {
    sessions.clear();
    devices.clear();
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
    Join(problems, Rescan());
    return problems;
}

std::string Bench::ScanFile(const fs::path& path, std::map<std::string, bool>& seen) {
    // Device files are small: reading each one at every scan costs little
    // and, unlike file times, never misses an edit made in the same tick.
    std::string text;
    if (!ReadText(path, text)) return path.string() + ": cannot be read";
    Device* dev = nullptr;
    for (auto& [rom, d] : devices)
        if (d->file == path && d->lastText == text) dev = d.get();

    if (!dev) {
        DeviceData data;
        const std::string problem = ParseDeviceFile(text, path.string(), data);
        if (!problem.empty()) return problem;
        if (seen.count(data.romText)) {
            return path.string() + ":1: ROM " + data.romText + " is already the device in " +
                   devices[data.romText]->file.string();
        }
        auto found = devices.find(data.romText);
        if (found == devices.end()) {
            const std::string rom = data.romText;
            found = devices.emplace(rom, std::make_unique<Device>(std::move(data))).first;
        } else if (found->second->lastText != text && !found->second->dirty) {
            // Edited outside: the file wins. A file that was only moved
            // reads the same and leaves the device as it was.
            found->second->Load(std::move(data));
        }
        dev = found->second.get();
        dev->lastText = text;
    }
    if (seen.count(dev->data.romText))
        return path.string() + ":1: ROM " + dev->data.romText + " is already the device in " +
               dev->file.string();
    seen[dev->data.romText] = true;
    dev->file = path;
    dev->onBus = path.parent_path() == folder / "bus";
    return "";
}

std::string Bench::Rescan() {
    if (folder.empty()) return "";
    std::error_code ec;
    std::vector<fs::path> files;
    for (auto it =
             fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code fileEc;
        if (it->is_regular_file(fileEc) && IsDeviceFile(it->path()))
            files.push_back(it->path().lexically_normal());
    }
    // Files in bus/ first, so a duplicate elsewhere never takes a device off
    // the bus; then by name, so every scan settles duplicates the same way.
    const fs::path bus = folder / "bus";
    std::sort(files.begin(), files.end(), [&](const fs::path& a, const fs::path& b) {
        const bool aBus = a.parent_path() == bus, bBus = b.parent_path() == bus;
        if (aBus != bBus) return aBus;
        return a < b;
    });
    std::map<std::string, bool> seen;
    std::string problems;
    for (const fs::path& path : files) Join(problems, ScanFile(path, seen));
    for (auto& [rom, dev] : devices) {
        if (seen.count(rom)) continue;
        dev->file.clear();
        if (dev->onBus) Unplug(*dev);
    }
    scanError = problems;
    return problems;
}

std::string Bench::Error() const {
    std::string all = loadError;
    Join(all, scanError);
    Join(all, saveError);
    return all;
}

Device* Bench::Find(const std::string& romText) {
    std::string key = romText;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    auto it = devices.find(key);
    return it == devices.end() ? nullptr : it->second.get();
}

std::vector<Device*> Bench::BusDevices() {
    std::vector<Device*> bus;
    for (auto& [rom, dev] : devices)
        if (dev->onBus) bus.push_back(dev.get());
    std::sort(bus.begin(), bus.end(),
              [](const Device* a, const Device* b) { return a->file.filename() < b->file.filename(); });
    return bus;
}

bool Bench::Save(Device& dev) {
    if (dev.file.empty()) return false;
    const std::string text = FormatDeviceFile(dev.data);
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
    dev.lastText = text;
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
    if (!toBus) Unplug(dev);
    return true;
}

void Bench::Unplug(Device& dev) {
    dev.onBus = false;
    for (auto& [handle, session] : sessions)
        if (session.selected == dev.data.romText) session.selected.clear();
}

}  // namespace simbus
