/*
 * Plays the bus side of memory that is written through a 32-byte scratchpad. Touch takes one byte
 * per call and moves from step to step, starting over at each Select. A write fills the scratchpad
 * and records target address and ending offset; these outlast the selection, so a later read-back
 * can show them and a later copy must repeat them. Copy then moves the bytes to memory and leaves
 * a status byte for the following slots. Subclasses change the status values and act on a finished
 * copy through CopyStatus, FaultStatus and Copied.
 */
#include "simbus/DeviceRam.h"

#include <algorithm>

#include "simbus/SimCodes.h"

namespace simbus {

void ScratchpadDevice::Select() {
    step_ = Step::Command;
}

uint8_t ScratchpadDevice::Touch(Device& dev, uint8_t sent) {
    auto& mem = dev.data.memory;
    switch (step_) {
        case Step::Command:
            dev.CountCommand(sent);
            switch (sent) {
                case 0xF0:
                    step_ = Step::ReadLo;
                    break;
                case 0x0F:
                    step_ = Step::WriteLo;
                    break;
                case 0xAA:
                    step_ = Step::ReadBack, readBack_ = 0;
                    break;
                case 0x55:
                    step_ = Step::CopyLo;
                    break;
                default:
                    step_ = Step::Ignore;
                    break;
            }
            return 0xFF;
        case Step::ReadLo:
            address_ = sent, step_ = Step::ReadHi;
            return 0xFF;
        case Step::ReadHi:
            // The low byte comes first: 0x34 then 0x12 makes 0x1234.
            address_ = static_cast<uint16_t>(address_ | sent << 8), step_ = Step::Reading;
            return 0xFF;
        case Step::Reading: {
            // Reading runs on across page boundaries up to the end of memory.
            const uint8_t b = address_ < mem.size() ? mem[address_] : 0xFF;
            ++address_;
            return dev.Noisy(b);
        }
        case Step::WriteLo:
            address_ = sent, step_ = Step::WriteHi;
            return 0xFF;
        case Step::WriteHi:
            target_ = static_cast<uint16_t>(address_ | sent << 8);
            offset_ = target_ & 0x1F;
            ending_ = offset_;
            // With no data yet, the ending offset equals the start, just as after one byte. This
            // flag tells the two apart and keeps an empty write from being copied.
            filled_ = false;
            step_ = Step::Writing;
            return 0xFF;
        case Step::Writing:
            // Bytes past the end of the scratchpad are lost, as on the part.
            if (offset_ < 32) {
                scratch_[offset_] = sent;
                // Holds the offset of the last byte stored, not one past it: three bytes sent to
                // target 0x45 fill offsets 5 to 7 and leave 7.
                ending_ = offset_++;
                filled_ = true;
            }
            return 0xFF;
        case Step::ReadBack: {
            // Slots 0 to 2 give the low address, the high address and the ending offset; data
            // follows from the target's own offset, not from scratchpad byte 0.
            const int i = readBack_++;
            if (i == 0) {
                const uint8_t lo = target_ & 0xFF;
                return dev.FaultFires(FaultKind::ScratchpadHeader) ? static_cast<uint8_t>(~lo) : lo;
            }
            if (i == 1) return static_cast<uint8_t>(target_ >> 8);
            if (i == 2) return ending_;
            const int pos = (target_ & 0x1F) + (i - 3);
            if (pos > ending_) return 0xFF;
            uint8_t b = scratch_[static_cast<size_t>(pos)];
            if (i == 3 && dev.FaultFires(FaultKind::ScratchpadReadback)) b ^= 0x01;
            return b;
        }
        case Step::CopyLo:
            address_ = sent, step_ = Step::CopyHi;
            return 0xFF;
        case Step::CopyHi:
            address_ = static_cast<uint16_t>(address_ | sent << 8), step_ = Step::CopyEnd;
            return 0xFF;
        case Step::CopyEnd:
            authEnd_ = sent;
            // The copy runs within this slot, so its status is ready for the next one and repeats
            // until the device is selected again.
            Copy(dev);
            step_ = Step::Status;
            return 0xFF;
        case Step::Status:
            return status_;
        case Step::Ignore:
            return 0xFF;
    }
    return 0xFF;
}

void ScratchpadDevice::Copy(Device& dev) {
    // The authorisation must repeat the target address and ending offset the
    // read-back showed; anything else leaves memory alone.
    const size_t start = target_ & 0x1F;
    // Target 0x45 splits into base 0x40 and start 5.
    const size_t base = target_ & ~0x1F;
    // The last term checks the highest cell to be written, so a target beyond the memory is
    // refused as a whole.
    const bool authorised =
        filled_ && address_ == target_ && authEnd_ == ending_ && base + ending_ < dev.data.memory.size();
    if (!authorised) {
        status_ = CopyStatus(false);
        return;
    }
    // Asked only for an authorised copy. It returns before any cell is written and before Copied
    // runs.
    if (dev.FaultFires(FaultKind::CopyStatus)) {
        status_ = FaultStatus();
        return;
    }
    // A lost copy or a stuck bit is the cells' failing, not the control
    // logic's: the part still reports a copy that went through.
    const int page = static_cast<int>(base / kPageSize);
    if (!dev.WriteLost(page)) {
        // Only the bytes from start to ending offset are moved; the rest of the page keeps its
        // contents.
        for (size_t i = start; i <= ending_; ++i)
            dev.data.memory[base + i] = dev.Stored(static_cast<int>(base + i), scratch_[i]);
    }
    dev.Changed();
    // Runs for a lost write too, so a subclass that counts copies counts that one as well.
    Copied(dev, page);
    status_ = CopyStatus(true);
}

int16_t ScratchpadDevice::ExtendedRead(Device& dev, int page, unsigned char* buf) {
    if (page < 0 || page >= dev.data.pages) return kRefused;
    std::copy_n(dev.data.memory.begin() + page * kPageSize, kPageSize, buf);
    buf[32] = 0;
    return kPageSize;
}

std::unique_ptr<DeviceModel> MakeRamModel() {
    return std::make_unique<ScratchpadDevice>();
}

}  // namespace simbus
