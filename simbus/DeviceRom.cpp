// Devices without memory to reach: ROM number only (memory type 0, and every
// family the simulator does not know) and the secure key memory (memory type
// 5), whose contents never leave the part. Commands are heard, never
// answered, so every byte read is 0xFF.
#include "simbus/Device.h"

namespace simbus {

namespace {

class SilentDevice : public DeviceModel {
public:
    void Select() override { command_ = true; }
    uint8_t Touch(Device& dev, uint8_t sent) override {
        if (command_) dev.CountCommand(sent);
        command_ = false;
        return 0xFF;
    }

private:
    bool command_ = false;
};

}  // namespace

std::unique_ptr<DeviceModel> MakeSilentModel() {
    return std::make_unique<SilentDevice>();
}

}  // namespace simbus
