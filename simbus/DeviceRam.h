// Read/write memory written through a 32-byte scratchpad with two address
// bytes (memory type 1). The device with write-cycle counters (memory type
// 4) shares the command set and differs in its copy status and page read.
#pragma once

#include <array>
#include <cstdint>

#include "simbus/Device.h"

namespace simbus {

class ScratchpadDevice : public DeviceModel {
public:
    void Select() override;
    uint8_t Touch(Device& dev, uint8_t sent) override;
    int16_t ExtendedRead(Device& dev, int page, unsigned char* buf) override;

protected:
    // Status byte after a copy that happened, or that was refused because
    // the authorisation did not match.
    virtual uint8_t CopyStatus(bool copied) const { return copied ? 0x00 : 0xFF; }
    // Status byte after an injected copy failure.
    virtual uint8_t FaultStatus() const { return 0xFF; }
    virtual void Copied(Device&, int /*page*/) {}

private:
    enum class Step {
        Command,
        ReadLo,
        ReadHi,
        Reading,
        WriteLo,
        WriteHi,
        Writing,
        ReadBack,
        CopyLo,
        CopyHi,
        CopyEnd,
        Status,
        Ignore
    };
    void Copy(Device& dev);

    Step step_ = Step::Command;
    uint16_t address_ = 0;  // read pointer, or the address bytes being collected
    uint16_t target_ = 0;   // target address of the scratchpad
    uint8_t offset_ = 0;    // next scratchpad position to be written
    uint8_t ending_ = 0;    // scratchpad position of the last byte written
    bool filled_ = false;   // the scratchpad holds written data
    int readBack_ = 0;      // position in the read-back answer
    uint8_t authEnd_ = 0;
    uint8_t status_ = 0xFF;
    std::array<uint8_t, 32> scratch_{};
};

}  // namespace simbus
