// One EEPROM page with one address byte, and an 8-byte application register
// that can be locked for good (memory type 3).
#include <algorithm>
#include <array>

#include "simbus/Device.h"
#include "simbus/SimClock.h"
#include "simbus/SimCodes.h"

namespace simbus {

namespace {

// The first byte after each Select picks a branch, and the bytes that follow walk it one step at a
// time. Writing fills only the scratchpad; the page itself changes when a later copy command with
// the right code moves the scratchpad over.
class EepromDevice : public DeviceModel {
public:
    // Only the step starts over. The scratchpad stays, so it can be written, read back and copied
    // in separate selections.
    void Select() override { step_ = Step::Command; }

    uint8_t Touch(Device& dev, uint8_t sent) override {
        auto& d = dev.data;
        switch (step_) {
            case Step::Command:
                dev.CountCommand(sent);
                step_ = FirstStep(sent);
                return 0xFF;
            case Step::ReadAddr:
                address_ = sent, step_ = Step::Reading;
                return 0xFF;
            case Step::Reading:
                // The page wraps around at its end.
                return dev.Noisy(d.memory[address_++ % kPageSize]);
            case Step::WriteAddr:
                address_ = sent, step_ = Step::Writing;
                return 0xFF;
            case Step::Writing:
                // The index wraps as reading does: from address 30, four bytes land at 30, 31, 0
                // and 1.
                scratch_[address_++ % kPageSize] = sent;
                return 0xFF;
            case Step::ReadBackAddr:
                // The device echoes the address it will read from. A wrong
                // echo can only pull bits low, so it shows only for an
                // address with a bit set.
                address_ = sent, step_ = Step::ReadBack, first_ = true;
                // Clearing the lowest set bit makes the wrong echo: 0x0C comes back as 0x08, while
                // 0x00 stays 0x00.
                return dev.FaultFires(FaultKind::ScratchpadHeader) ? static_cast<uint8_t>(sent & (sent - 1))
                                                                   : sent;
            case Step::ReadBack: {
                uint8_t b = scratch_[address_++ % kPageSize];
                // The fault is asked for only at the first byte after the address, so one
                // read-back spoils one byte at most.
                if (first_ && dev.FaultFires(FaultKind::ScratchpadReadback)) b ^= 0x01;
                first_ = false;
                return b;
            }
            case Step::CopyCode:
                step_ = Step::Ignore;
                // The step has already moved on, so a selection copies at most once. The code is
                // compared first: a wrong one never reaches the fault check.
                if (sent != kValidationCode || dev.FaultFires(FaultKind::CopyStatus)) return 0xFF;
                // A lost copy or a stuck bit fails the cells only; nothing
                // on the bus tells.
                if (!dev.WriteLost(0))
                    for (int i = 0; i < kPageSize; ++i)
                        d.memory[static_cast<size_t>(i)] = dev.Stored(i, scratch_[static_cast<size_t>(i)]);
                dev.Changed();
                TakeTime(2, false);  // the EEPROM cells need their programming time
                return 0xFF;
            case Step::RegReadAddr:
                address_ = sent, step_ = Step::RegReading, first_ = true;
                return 0xFF;
            case Step::RegReading: {
                // Unlike the page, the register does not wrap: a read from address 6 gives bytes 6
                // and 7, then 0xFF.
                uint8_t b = address_ < 8 ? d.appReg[address_] : 0xFF;
                ++address_;
                if (first_ && dev.FaultFires(FaultKind::RegisterReadback)) b ^= 0x01;
                first_ = false;
                return b;
            }
            case Step::RegWriteAddr:
                address_ = sent, step_ = Step::RegWriting;
                return 0xFF;
            case Step::RegWriting:
                // A byte for a locked register or beyond its end is dropped without a sign on the
                // bus, yet the address still advances.
                if (!d.locked && address_ < 8) {
                    d.appReg[address_] = sent;
                    dev.Changed();
                }
                ++address_;
                return 0xFF;
            case Step::LockCode:
                step_ = Step::Ignore;
                // Nothing in this model clears the lock again, and locking twice does not mark the
                // device changed.
                if (sent == kValidationCode && !d.locked) {
                    d.locked = true;
                    dev.Changed();
                }
                return 0xFF;
            case Step::Ignore:
                return 0xFF;
        }
        return 0xFF;
    }

    // Goes straight to memory, past the step machine and the read noise. The zero in buf[32] is
    // what the EPROM model gives for a page without redirection.
    int16_t ExtendedRead(Device& dev, int page, unsigned char* buf) override {
        if (page != 0) return kRefused;
        std::copy_n(dev.data.memory.begin(), kPageSize, buf);
        buf[32] = 0;
        return kPageSize;
    }

private:
    enum class Step {
        Command,
        ReadAddr,
        Reading,
        WriteAddr,
        Writing,
        ReadBackAddr,
        ReadBack,
        CopyCode,
        RegReadAddr,
        RegReading,
        RegWriteAddr,
        RegWriting,
        LockCode,
        Ignore
    };

    // An unknown command leads to Ignore, where the device stays mute until the next Select.
    static Step FirstStep(uint8_t command) {
        switch (command) {
            case 0xF0:
                return Step::ReadAddr;
            case 0x0F:
                return Step::WriteAddr;
            case 0xAA:
                return Step::ReadBackAddr;
            case 0x55:
                return Step::CopyCode;
            case 0xC3:
                return Step::RegReadAddr;
            case 0x99:
                return Step::RegWriteAddr;
            case 0x5A:
                return Step::LockCode;
            default:
                return Step::Ignore;
        }
    }

    Step step_ = Step::Command;
    // Shared by every branch and wider than a byte on purpose: counting on from 0xFF gives 256,
    // not 0, so a long register access cannot come round to the register again.
    unsigned address_ = 0;
    bool first_ = false;
    std::array<uint8_t, kPageSize> scratch_{};
};

}  // namespace

std::unique_ptr<DeviceModel> MakeEepromModel() {
    return std::make_unique<EepromDevice>();
}

}  // namespace simbus
