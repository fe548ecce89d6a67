// One-time programmable EPROM (memory type 2) and memory that is only ever
// read (memory type 6). Both are reached through the driver's page read and
// programming call only; bytes on the bus go unanswered.
#include <algorithm>

#include "simbus/Device.h"
#include "simbus/SimCodes.h"

namespace simbus {

namespace {

class EpromDevice : public DeviceModel {
public:
    explicit EpromDevice(bool writable) : writable_(writable) {}

    void Select() override { command_ = true; }

    uint8_t Touch(Device& dev, uint8_t sent) override {
        if (command_) dev.CountCommand(sent);
        command_ = false;
        return 0xFF;
    }

    int16_t ExtendedRead(Device& dev, int page, unsigned char* buf) override {
        if (page < 0 || page >= dev.data.pages) return kRefused;
        std::copy_n(dev.data.memory.begin() + page * kPageSize, kPageSize, buf);
        buf[32] = dev.data.redirect[static_cast<size_t>(page)];
        return kPageSize;
    }

    int16_t Program(Device& dev, int area, int address, uint8_t value) override {
        auto& d = dev.data;
        if (!writable_) return kRefused;
        uint8_t* cell = nullptr;
        if (area == 1) {
            if (address >= kStatusSize) return kRefused;
            cell = &d.status[static_cast<size_t>(address)];
        } else if (area == 0) {
            if (address >= static_cast<int>(d.memory.size())) return kRefused;
            if (Protected(d, address / kPageSize)) return kRefused;
            cell = &d.memory[static_cast<size_t>(address)];
        } else {
            return kRefused;
        }
        // Programming pulses can only clear bits. A status call clears the
        // bits it names and leaves the others as they are; a data byte must
        // read back as asked, which a byte with a bit already cleared that
        // should be set cannot do.
        if (area == 1) {
            Keep(dev, *cell, *cell & value);
            return 1;
        }
        // The part's own check after the pulses is blind to a stuck bit, and
        // a lost write leaves the cell as it was: both report success with
        // the value asked, and only a later read shows what the cell keeps.
        const uint8_t now = *cell & value;
        const uint8_t blind = dev.StuckMask(address);
        const int16_t verdict = (now | blind) == (value | blind) ? 1 : kRefused;
        // Stuck at 1 here means the bit never programs; pulses cannot set a
        // bit that is already cleared.
        if (!dev.WriteLost(address / kPageSize)) Keep(dev, *cell, dev.Stored(address, now) & *cell);
        return verdict;
    }

private:
    static void Keep(Device& dev, uint8_t& cell, uint8_t value) {
        if (value == cell) return;
        cell = value;
        dev.Changed();
    }

    // A programmed (cleared) write-protect bit protects its page.
    static bool Protected(const DeviceData& d, int page) {
        if (d.pages <= 4) return (d.status[0] >> page & 1) == 0;
        return (d.status[static_cast<size_t>(page / 8)] >> (page % 8) & 1) == 0;
    }

    bool writable_;
    bool command_ = false;
};

}  // namespace

std::unique_ptr<DeviceModel> MakeEpromModel(bool writable) {
    return std::make_unique<EpromDevice>(writable);
}

}  // namespace simbus
