// Read/write memory with a write-cycle counter per page (memory type 4).
#include <algorithm>

#include "simbus/DeviceRam.h"
#include "simbus/SimCodes.h"

namespace simbus {

namespace {

class CounterDevice : public ScratchpadDevice {
public:
    int16_t ExtendedRead(Device& dev, int page, unsigned char* buf) override {
        if (page < 0 || page >= dev.data.pages) return kRefused;
        std::copy_n(dev.data.memory.begin() + page * kPageSize, kPageSize, buf);
        const uint32_t count = dev.data.counters[static_cast<size_t>(page)];
        for (int i = 0; i < 4; ++i) buf[32 + i] = static_cast<unsigned char>(count >> (8 * i));
        std::copy_n(dev.data.tamper.begin(), 4, buf + 36);
        return kPageSize;
    }

protected:
    // This part reports a finished copy with alternating bits.
    uint8_t CopyStatus(bool copied) const override { return copied ? 0xAA : 0xFF; }
    uint8_t FaultStatus() const override { return 0x00; }
    void Copied(Device& dev, int page) override { ++dev.data.counters[static_cast<size_t>(page)]; }
};

}  // namespace

std::unique_ptr<DeviceModel> MakeCounterModel() {
    return std::make_unique<CounterDevice>();
}

}  // namespace simbus
