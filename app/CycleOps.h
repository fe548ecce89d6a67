// The device operations that the operation cycle calls, one per step. The
// program's implementation reaches the bus (BusOps); the cycle's own tests
// replace it with a double, so every mode, result code and the failure rule
// can be exercised without a bus.
#pragma once

#include <cstdint>
#include <string>

#include "bus/Discovery.h"
#include "read/PageInfo.h"

class CycleOps {
public:
    virtual ~CycleOps() = default;

    // True in the step in which the port has been chosen and verified.
    virtual bool PortStep() = 0;
    // One-line description of the verified port for the status bar.
    virtual std::string PortText() = 0;
    // One search attempt; on Found the core's Rom holds the device's number.
    virtual FindOutcome FindPart(const std::string& required) = 0;
    // 2 a step done, 4 the whole source read, -1 no device, -200 no session,
    // 0 or another negative value a failed read.
    virtual int16_t ReadMemory() = 0;
    virtual void ReCalPackets() = 0;
    virtual int16_t WritePage(int16_t page, const unsigned char* data, int16_t length) = 0;
    virtual int16_t WriteApplicationReg(const unsigned char* data) = 0;
    virtual int16_t LockApplicationReg() = 0;
    virtual int16_t Empty(int16_t page) = 0;
    virtual int16_t ProgramPage(int16_t row) = 0;
    // Reads `info` (page number, kind and length set) back from the current
    // destination once, as a source page is read: 1 accepted, 2 a raw read
    // changed and must be confirmed by another, -1 no device, -200 no
    // session, other values a failed read.
    virtual int16_t ReadBack(PageInfo& info) = 0;
    // Loads the image file, read once: true when the page list holds its
    // rows afterwards (a load that fails leaves the image in hand), with
    // `sourceRom` the master's ROM number the file names, or empty.
    virtual bool LoadPuckletFileMap(const std::string& path, std::string& sourceRom) = 0;
};
