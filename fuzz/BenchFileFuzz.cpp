// Feeds arbitrary bytes to the simulated bench's parsers: a device file and a
// ports file are text people edit by hand. A parse either fails with a
// message or yields a device whose written-back file parses to the same file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "simbus/DeviceFile.h"
#include "simbus/Ports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    simbus::DeviceData device;
    if (simbus::ParseDeviceFile(text, "fuzz.pkd", device).empty()) {
        const std::string written = simbus::FormatDeviceFile(device);
        simbus::DeviceData again;
        if (!simbus::ParseDeviceFile(written, "again.pkd", again).empty()) std::abort();
        if (simbus::FormatDeviceFile(again) != written) std::abort();
    }

    simbus::PortsConfig ports;
    (void)simbus::ParsePorts(text, "ports.txt", ports);
    return 0;
}
