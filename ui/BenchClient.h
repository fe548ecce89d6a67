// The stand-in's bench as the windows use it: the bench functions taken from
// the driver library the program loaded, wrapped in plain C++ types. Holds no
// bench state of its own; every call asks the stand-in afresh.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bus/Driver.h"
#include "simbus/BenchApi.h"

struct BenchTable {
#define DUPLICON_BENCH_FIELD(ret, name, params) name##_fn name = nullptr;
    DUPLICON_BENCH_FUNCTIONS(DUPLICON_BENCH_FIELD)
#undef DUPLICON_BENCH_FIELD

    bool Complete() const;
};

// The bench functions of the loaded driver, only when it is the stand-in and
// exports every one of them. A real driver has no bench, whatever it exports.
std::optional<BenchTable> BenchOfDriver(const DriverLoad& load);

struct BenchEntry {
    std::string path, name, rom, faults, error;
    // The bus folder it lies in ("bus", "bus-1-2"); "" off the bus.
    std::string bus;
    bool onBus = false;
    int family = -1, memType = 0, pages = 0;
    bool operator==(const BenchEntry&) const = default;
};

// A port with an adapter, and the bus folder it sees: "bus-T-P" when it has
// a bus of its own, else "bus".
struct BenchPort {
    int type = 0, num = 0;
    std::string bus;
    bool operator==(const BenchPort&) const = default;
};

struct BenchType {
    int family = 0, memType = 0, pages = 0;
};

// What a move, a deletion or a creation came to: done, or refused with the
// stand-in's reason.
struct BenchResult {
    bool ok = false;
    std::string message;
};

class BenchClient {
public:
    explicit BenchClient(const BenchTable& table) : t_(table) {}

    std::string Folder() const;
    // Every device file, those on the bus first.
    std::vector<BenchEntry> List() const;
    BenchResult Plug(const std::string& path) const;
    // Onto the bus that port sees.
    BenchResult PlugPort(const std::string& path, int portType, int portNum) const;
    BenchResult Pull(const std::string& path) const;
    std::vector<BenchPort> Ports() const;
    BenchResult Delete(const std::string& path) const;
    // The device's memory (pages * 32 bytes); nullopt when it is no device.
    std::optional<std::vector<uint8_t>> Pages(const std::string& path, int pages) const;
    std::vector<BenchType> Types() const;
    // A ROM number of `family` no device of the bench has; "" when none.
    std::string ProposeRom(int family) const;
    BenchResult Create(const std::string& rom, bool onBus) const;
    // The bench's errors, one a line, after a look at every file; "" for none.
    std::string Errors() const;
    // After a look at what changed: the same number as long as nothing the
    // list or the errors show changed.
    int32_t Changes() const;

private:
    BenchTable t_;
};
