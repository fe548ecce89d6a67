/*
 * Joins a device's data with the model that answers for its memory type and with the faults set on
 * it. Load puts the three in step; after that the fault methods decide whether an event fires, a
 * byte is altered or a write is lost. They share the one fault list, in which order counts.
 */
#include "simbus/Device.h"

#include "simbus/SimCodes.h"

namespace simbus {

// The default for models that do not override it: the command is refused.
int16_t DeviceModel::ExtendedRead(Device&, int, unsigned char*) {
    return kRefused;
}
int16_t DeviceModel::Program(Device&, int, int, uint8_t) {
    return kRefused;
}

// Types 2 and 6 share one model and differ only in the flag. Types 0 and 5 and unknown numbers get
// the silent model.
std::unique_ptr<DeviceModel> MakeModel(int memType) {
    switch (memType) {
        case 1:
            return MakeRamModel();
        case 2:
            return MakeEpromModel(true);
        case 3:
            return MakeEepromModel();
        case 4:
            return MakeCounterModel();
        case 6:
            return MakeEpromModel(false);
        default:
            return MakeSilentModel();
    }
}

Device::Device(DeviceData d) {
    Load(std::move(d));
}

// The data is moved in first because the model and the file's faults are read from it. Faults set
// at run time survive a reload, while those from the file are rebuilt, so they do not pile up.
// Fault texts that do not parse are skipped.
void Device::Load(DeviceData d) {
    data = std::move(d);
    model = MakeModel(data.memType);
    model->Select();
    std::vector<Fault> kept;
    for (Fault& f : faults)
        if (!f.fromFile) kept.push_back(f);
    for (const std::string& text : data.faults) {
        Fault f;
        if (ParseFault(text, true, f).empty()) {
            f.fromFile = true;
            kept.push_back(f);
        }
    }
    faults = std::move(kept);
    busBytes = 0;
    dirty = false;
}

// The first fault of the kind that fires wins; value is left untouched when none does.
bool Device::FaultFires(FaultKind kind, int* value) {
    for (Fault& f : faults) {
        if (f.kind != kind) continue;
        if (Fire(f)) {
            if (value) *value = f.value;
            return true;
        }
    }
    return false;
}

uint8_t Device::Noisy(uint8_t byte) {
    for (Fault& f : faults) {
        if (f.kind != FaultKind::Noise) continue;
        // Both draws are made for every noise fault, flip or not. With 2 percent and 500
        // thousandths, rolls 0 and 1 flip, and roll 2 flips if a third draw falls below 500.
        const uint32_t roll = f.rng() % 100;
        const uint32_t bit = f.rng() % 8;
        // A fraction of a percent is drawn within the one percent above the
        // whole ones, so a whole percentage draws exactly as it always has.
        const bool flip = roll < static_cast<uint32_t>(f.value) ||
                          (f.thousandths > 0 && roll == static_cast<uint32_t>(f.value) &&
                           f.rng() % 1000 < static_cast<uint32_t>(f.thousandths));
        if (flip) byte ^= static_cast<uint8_t>(1u << bit);
    }
    return byte;
}

uint8_t Device::Stored(int address, uint8_t value) const {
    for (const Fault& f : faults) {
        if (f.kind != FaultKind::StuckBit) continue;
        if (FaultPage(f, data.pages) * kPageSize + f.byte != address) continue;
        const auto bit = static_cast<uint8_t>(1u << f.bit);
        // Bit 3 stuck at 0 turns 0xFF into 0xF7; of two faults on the same bit the later one
        // decides.
        value = f.value ? static_cast<uint8_t>(value | bit) : static_cast<uint8_t>(value & ~bit);
    }
    return value;
}

uint8_t Device::StuckMask(int address) const {
    uint8_t mask = 0;
    for (const Fault& f : faults)
        if (f.kind == FaultKind::StuckBit && FaultPage(f, data.pages) * kPageSize + f.byte == address)
            mask = static_cast<uint8_t>(mask | 1u << f.bit);
    return mask;
}

// Kind and page are tested before Fire, so a write to another page does not touch the fault.
bool Device::WriteLost(int page) {
    for (Fault& f : faults)
        if (f.kind == FaultKind::LostWrite && FaultPage(f, data.pages) == page && Fire(f)) return true;
    return false;
}

}  // namespace simbus
