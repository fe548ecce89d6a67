// One simulated device: what its file holds, the model that answers its bus
// bytes, where its file lies, and what tests count about it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "simbus/DeviceFile.h"
#include "simbus/Faults.h"

namespace simbus {

// A bus of the bench: the port type and number of a bus-T-P/ folder, or
// kSharedBus for bus/, the bus of every port without a folder of its own.
using BusId = std::pair<int, int>;
inline constexpr BusId kSharedBus{-1, -1};

class Device;

// The command set of one memory type. A model knows nothing of the program:
// it reads the bytes the master writes and drives the bytes it is asked for.
class DeviceModel {
public:
    virtual ~DeviceModel() = default;
    // A reset and a ROM match selected the device; a command byte comes next.
    virtual void Select() = 0;
    // One byte slot. Returns the byte the device drives; 0xFF while it only
    // listens (the bus is wired-AND, so the master then sees its own byte).
    virtual uint8_t Touch(Device& dev, uint8_t sent) = 0;
    // The driver's page read: page bytes from buf[0], what follows them from
    // buf[32]. Never writes beyond buf[39]. Returns the page bytes delivered
    // or a negative failure.
    virtual int16_t ExtendedRead(Device& dev, int page, unsigned char* buf);
    // The driver's EPROM programming call: 1 programmed, else a failure.
    virtual int16_t Program(Device& dev, int area, int address, uint8_t value);
};

std::unique_ptr<DeviceModel> MakeModel(int memType);
std::unique_ptr<DeviceModel> MakeRamModel();
std::unique_ptr<DeviceModel> MakeCounterModel();
std::unique_ptr<DeviceModel> MakeEepromModel();
std::unique_ptr<DeviceModel> MakeEpromModel(bool writable);
std::unique_ptr<DeviceModel> MakeSilentModel();

class Device {
public:
    explicit Device(DeviceData d);

    // Replaces what the file holds; faults from the file are re-armed, those
    // set through the control API stay.
    void Load(DeviceData d);

    DeviceData data;
    std::unique_ptr<DeviceModel> model;

    std::filesystem::path file;  // empty while the device has no file in the bench
    bool onBus = false;
    // The bus it is on: the port of its bus-T-P/ folder, or kSharedBus for bus/.
    BusId bus = kSharedBus;
    std::string lastText;  // the file as last read or written
    // The memory lastText shows when lastText is our own writing, so the
    // next write-back formats only the pages that changed; empty otherwise.
    std::vector<uint8_t> writtenMemory;
    bool dirty = false;  // changed since the file was last written

    std::vector<Fault> faults;
    long long busBytes = 0;      // counted against a pull fault
    long long busByteCount = 0;  // the same bytes for tests, from their last counter reset

    std::map<int, int> commands;
    std::map<std::pair<int, int>, int> programs;  // (area, address) -> programming calls that succeeded
    int programTotal = 0;

    // True when a fault of this kind fires now; `value` gets its value.
    bool FaultFires(FaultKind kind, int* value = nullptr);
    // A byte the device drives on a raw memory read, with noise if any.
    uint8_t Noisy(uint8_t byte);
    // What the memory cell at `address` keeps when `value` goes into it: a
    // stuck bit keeps its level.
    uint8_t Stored(int address, uint8_t value) const;
    // The stuck bits of the cell at `address`.
    uint8_t StuckMask(int address) const;
    // One write into `page`: true when it is lost now.
    bool WriteLost(int page);
    void CountCommand(uint8_t command) { ++commands[command]; }
    // The bench's last scan that found the device's file, and that file.
    uint64_t scanMark = 0;
    const std::string* scanFile = nullptr;

    // Where a device that changes puts itself, so that the end of a session
    // writes back what changed without looking at every device.
    std::vector<Device*>* changedList = nullptr;
    void Changed() {
        if (!dirty && changedList) changedList->push_back(this);
        dirty = true;
    }
};

}  // namespace simbus
