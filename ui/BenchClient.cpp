/*
 * Turns the C functions exported by the loaded driver into calls that return C++ values.
 * BenchOfDriver first resolves the function table and hands it out only when it is complete, so
 * the client's methods call through its pointers without checking them. Actions go through Ask,
 * which pairs a status with a message; texts go through BenchText, which sizes the buffer. Lists
 * arrive one item at a time through a callback that fills a local vector.
 */
#include "ui/BenchClient.h"

#include <algorithm>

namespace {

constexpr int32_t kMessageSize = 1024;

template <class Fn, class... Args>
BenchResult Ask(Fn fn, Args... args) {
    // Zeroed, so a function that writes nothing leaves an empty message.
    char message[kMessageSize] = {};
    BenchResult result;
    // Only a return of exactly 1 counts as done; any other value is a refusal.
    result.ok = fn(args..., message, kMessageSize) == 1;
    result.message = message;
    return result;
}

}  // namespace

bool BenchTable::Complete() const {
// Expands to one null check per function in the list, so a function added there is checked here
// too.
#define DUPLICON_BENCH_CHECK(ret, name, params) \
    if (!name) return false;
    DUPLICON_BENCH_FUNCTIONS(DUPLICON_BENCH_CHECK)
#undef DUPLICON_BENCH_CHECK
    return true;
}

std::optional<BenchTable> BenchOfDriver(const DriverLoad& load) {
    if (!load.ok || !load.simulated) return std::nullopt;
    BenchTable table;
// The list's name serves as both table field and exported symbol, so the two must be spelled
// alike.
#define DUPLICON_BENCH_RESOLVE(ret, name, params) \
    table.name = reinterpret_cast<name##_fn>(DriverSymbol(load, #name));
    DUPLICON_BENCH_FUNCTIONS(DUPLICON_BENCH_RESOLVE)
#undef DUPLICON_BENCH_RESOLVE
    if (!table.Complete()) return std::nullopt;
    return table;
}

namespace {

// Text a bench function writes into a buffer of ours, which says how long
// the whole text is when the buffer was too short.
std::string BenchText(DupliconBenchFolder_fn read) {
    std::string text(4096, '\0');
    const int32_t n = read(text.data(), static_cast<int32_t>(text.size()));
    // The length leaves out the terminator, so a result equal to the buffer size did not fit: 4095
    // fits in 4096 bytes, while 4096 leads to a second read with 4097.
    if (n >= static_cast<int32_t>(text.size())) {
        text.assign(static_cast<size_t>(n) + 1, '\0');
        read(text.data(), static_cast<int32_t>(text.size()));
    }
    // Cuts off the terminator and unused bytes; a negative result becomes an empty text.
    text.resize(static_cast<size_t>(std::max(n, 0)));
    return text;
}

}  // namespace

std::string BenchClient::Folder() const {
    return BenchText(t_.DupliconBenchFolder);
}

std::string BenchClient::Errors() const {
    return BenchText(t_.DupliconBenchErrors);
}

int32_t BenchClient::Changes() const {
    return t_.DupliconBenchChanges();
}

std::vector<BenchEntry> BenchClient::List() const {
    std::vector<BenchEntry> entries;
    // The lambda captures nothing, as a plain function pointer requires; the vector travels
    // through the context pointer instead.
    t_.DupliconBenchList(
        [](const DupliconBenchEntry* e, void* context) {
            BenchEntry entry;
            entry.path = e->path;
            entry.name = e->name;
            entry.rom = e->rom;
            entry.faults = e->faults;
            entry.error = e->error;
            entry.onBus = e->onBus != 0;
            entry.family = e->family;
            entry.memType = e->memType;
            entry.pages = e->pages;
            // A null bus becomes "", since a std::string must not be built from null.
            entry.bus = e->bus ? e->bus : "";
            static_cast<std::vector<BenchEntry>*>(context)->push_back(std::move(entry));
        },
        &entries);
    return entries;
}

BenchResult BenchClient::Plug(const std::string& path) const {
    return Ask(t_.DupliconBenchPlug, path.c_str());
}

BenchResult BenchClient::PlugPort(const std::string& path, int portType, int portNum) const {
    return Ask(t_.DupliconBenchPlugPort, path.c_str(), static_cast<int32_t>(portType),
               static_cast<int32_t>(portNum));
}

std::vector<BenchPort> BenchClient::Ports() const {
    std::vector<BenchPort> ports;
    t_.DupliconBenchPorts(
        [](const DupliconBenchPort* p, void* context) {
            static_cast<std::vector<BenchPort>*>(context)->push_back(
                {p->portType, p->portNum, p->bus ? p->bus : ""});
        },
        &ports);
    return ports;
}

BenchResult BenchClient::Pull(const std::string& path) const {
    return Ask(t_.DupliconBenchPull, path.c_str());
}

BenchResult BenchClient::Delete(const std::string& path) const {
    return Ask(t_.DupliconBenchDelete, path.c_str());
}

std::optional<std::vector<uint8_t>> BenchClient::Pages(const std::string& path, int pages) const {
    // Two pages give a 64-byte buffer; a negative count is taken as none.
    std::vector<uint8_t> memory(static_cast<size_t>(std::max(pages, 0)) * 32);
    const int32_t n = t_.DupliconBenchPages(path.c_str(), memory.data(), static_cast<int32_t>(memory.size()));
    // Negative means failure, whereas 0 yields an empty vector.
    if (n < 0) return std::nullopt;
    memory.resize(static_cast<size_t>(n));
    return memory;
}

std::vector<BenchType> BenchClient::Types() const {
    std::vector<BenchType> types;
    t_.DupliconBenchTypes(
        [](const DupliconBenchType* t, void* context) {
            static_cast<std::vector<BenchType>*>(context)->push_back({t->family, t->memType, t->pages});
        },
        &types);
    return types;
}

std::string BenchClient::ProposeRom(int family) const {
    // Room for 16 characters and the terminator.
    char rom[17] = {};
    return t_.DupliconBenchProposeRom(family, rom, sizeof rom) == 1 ? std::string(rom) : std::string();
}

BenchResult BenchClient::Create(const std::string& rom, bool onBus) const {
    return Ask(t_.DupliconBenchCreate, rom.c_str(), static_cast<int32_t>(onBus ? 1 : 0));
}
