// Control of the simulated bus for tests and tools.
#include <algorithm>

#include "simbus/Bench.h"
#include "simbus/SimCodes.h"
#include "simbus/SimControl.h"

namespace simbus {

namespace {

// Holds the bench mutex for as long as the object lives, so a function that declares one first
// works under the lock until its return value is built. The order of the members matters: bench is
// bound before lock uses its mutex. The mutex is recursive, so the same thread may take it again
// further down.
struct Locked {
    Bench& bench = Bench::Get();
    std::lock_guard<std::recursive_mutex> lock{bench.mutex};
    // The device as its file stands now, on the bus or off it.
    Device* Find(const std::string& rom) {
        bench.EnsureLoaded();
        // Looking at every file rather than only those on the bus lets callers reach a spare
        // device too, for example to plug it in.
        bench.Rescan(/*everyFile=*/true);
        return bench.Find(rom);
    }
};

// Told by the presence of status bytes, not by memType, so StatusByte never indexes an empty area.
bool IsEprom(const Device& dev) {
    return !dev.data.status.empty();
}

}  // namespace

std::string LoadBench(const std::string& folder) {
    Locked l;
    return l.bench.Load(folder);
}

std::string BenchFolder() {
    Locked l;
    l.bench.EnsureLoaded();
    return l.bench.folder.string();
}

void Reset() {
    Locked l;
    l.bench.Forget();
}

std::optional<std::vector<uint8_t>> PageData(const std::string& rom, int page) {
    Locked l;
    Device* dev = l.Find(rom);
    if (!dev || page < 0 || page >= dev->data.pages) return std::nullopt;
    // Pages lie end to end in one block, so with 32-byte pages page 2 is bytes 64 to 95. The
    // bounds test above must come first; the caller gets a copy that stays valid after the lock is
    // gone.
    const auto begin = dev->data.memory.begin() + page * kPageSize;
    return std::vector<uint8_t>(begin, begin + kPageSize);
}

// Takes exactly one whole page; a shorter or longer vector is refused before anything changes.
// False can also come from the save, which runs after the memory was changed, and the copy is not
// undone here.
bool SetPageData(const std::string& rom, int page, const std::vector<uint8_t>& bytes) {
    Locked l;
    Device* dev = l.Find(rom);
    if (!dev || page < 0 || page >= dev->data.pages || bytes.size() != kPageSize) return false;
    std::copy(bytes.begin(), bytes.end(), dev->data.memory.begin() + page * kPageSize);
    dev->Changed();
    return l.bench.Save(*dev);
}

std::optional<std::vector<uint8_t>> AppRegister(const std::string& rom) {
    Locked l;
    Device* dev = l.Find(rom);
    // The application register belongs to memType 3 alone; for other models nullopt keeps "no
    // register" apart from a register of some value.
    if (!dev || dev->data.memType != 3) return std::nullopt;
    return std::vector<uint8_t>(dev->data.appReg.begin(), dev->data.appReg.end());
}

bool AppRegisterLocked(const std::string& rom) {
    Locked l;
    Device* dev = l.Find(rom);
    return dev && dev->data.locked;
}

std::optional<uint8_t> StatusByte(const std::string& rom, int address) {
    Locked l;
    Device* dev = l.Find(rom);
    if (!dev || !IsEprom(*dev) || address < 0 || address >= kStatusSize) return std::nullopt;
    return dev->data.status[static_cast<size_t>(address)];
}

// One counter per page, and only for memType 4, so the page range is the same as for PageData.
std::optional<uint32_t> CopyCounter(const std::string& rom, int page) {
    Locked l;
    Device* dev = l.Find(rom);
    if (!dev || dev->data.memType != 4 || page < 0 || page >= dev->data.pages) return std::nullopt;
    return dev->data.counters[static_cast<size_t>(page)];
}

bool Plug(const std::string& rom) {
    Locked l;
    Device* dev = l.Find(rom);
    return dev && l.bench.Move(*dev, true);
}

bool Pull(const std::string& rom) {
    Locked l;
    Device* dev = l.Find(rom);
    return dev && l.bench.Move(*dev, false);
}

bool OnBus(const std::string& rom) {
    Locked l;
    Device* dev = l.Find(rom);
    return dev && dev->onBus;
}

// Asks the bench directly instead of through Locked::Find, so reading a count triggers no load and
// no rescan. An unknown device and a command not yet seen both give 0.
int CommandCount(const std::string& rom, uint8_t command) {
    Locked l;
    Device* dev = l.bench.Find(rom);
    if (!dev) return 0;
    auto it = dev->commands.find(command);
    return it == dev->commands.end() ? 0 : it->second;
}

int ProgramCount(const std::string& rom, int area, int address) {
    Locked l;
    Device* dev = l.bench.Find(rom);
    if (!dev) return 0;
    // Counts are keyed by area and address together, so the same address in two areas is counted
    // apart. Using find instead of the index operator keeps a query from adding an entry.
    auto it = dev->programs.find({area, address});
    return it == dev->programs.end() ? 0 : it->second;
}

int ProgramCountTotal(const std::string& rom) {
    Locked l;
    Device* dev = l.bench.Find(rom);
    return dev ? dev->programTotal : 0;
}

long long BusByteCount(const std::string& rom) {
    Locked l;
    Device* dev = l.bench.Find(rom);
    return dev ? dev->busByteCount : 0;
}

// Clears the tallies only; memory, faults and sessions stay as they are.
void ResetCounters() {
    Locked l;
    for (auto& [rom, dev] : l.bench.devices) {
        dev->commands.clear();
        dev->programs.clear();
        dev->programTotal = 0;
        dev->busByteCount = 0;
    }
    l.bench.calls = {};
}

int CallCount(const std::string& name) {
    Locked l;
    return l.bench.CallCount(name);
}

int OpenSessionCount() {
    Locked l;
    return static_cast<int>(l.bench.sessions.size());
}

std::string BenchError() {
    Locked l;
    return l.bench.Error();
}

std::string DeviceFile(const std::string& rom) {
    Locked l;
    Device* dev = l.Find(rom);
    return dev ? dev->file.string() : "";
}

// Returns an empty string on success, otherwise the reason. The text is parsed first, and only a
// fault that parsed is held against the device's memory type and page count; nothing is stored
// unless both checks pass.
std::string SetDeviceFault(const std::string& rom, const std::string& fault) {
    Locked l;
    Device* dev = l.Find(rom);
    if (!dev) return "no device " + rom + " in the bench";
    Fault f;
    std::string problem = ParseFault(fault, true, f);
    if (problem.empty()) problem = FaultFitsDevice(f, dev->data.memType, dev->data.pages);
    if (!problem.empty()) return problem;
    // The count starts afresh here, so bytes that passed before the fault was set do not bring the
    // pull forward.
    if (f.kind == FaultKind::PullAfterBytes) dev->busBytes = 0;
    dev->faults.push_back(f);
    return "";
}

std::string SetPortFault(int portType, int portNum, const std::string& fault) {
    Locked l;
    l.bench.EnsureLoaded();
    Fault f;
    const std::string problem = ParseFault(fault, false, f);
    if (!problem.empty()) return problem;
    // The index operator creates the port's list with its first fault; further faults for the same
    // port are appended in order.
    l.bench.ports.faults[{portType, portNum}].push_back(f);
    return "";
}

// Empties the active lists, including faults that came from a device file. The fault texts in the
// device data are left alone, so Device::Load brings those back.
void ClearFaults() {
    Locked l;
    for (auto& [rom, dev] : l.bench.devices) dev->faults.clear();
    l.bench.ports.faults.clear();
}

}  // namespace simbus
