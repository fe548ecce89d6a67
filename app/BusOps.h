// The operations of the cycle as the program runs them: on the bus through
// the driver, on the core's page list and settings.
#pragma once

#include "app/CycleOps.h"
#include "base/Operator.h"
#include "bus/GenGlob.h"

class PkGenCore;

class BusOps : public CycleOps {
public:
    BusOps(GenGlob& glob, Operator& op, PkGenCore& core) : g_(glob), op_(op), core_(core) {}

    bool PortStep() override;
    std::string PortText() override;
    FindOutcome FindPart(const std::string& required) override;
    int16_t ReadMemory() override;
    void ReCalPackets() override;
    int16_t WritePage(int16_t page, const unsigned char* data, int16_t length) override;
    int16_t WriteApplicationReg(const unsigned char* data) override;
    int16_t LockApplicationReg() override;
    int16_t Empty(int16_t page) override;
    int16_t ProgramPage(int16_t row) override;
    int16_t ReadBack(PageInfo& info) override;
    bool LoadPuckletFileMap(const std::string& path, std::string& sourceRom) override;

private:
    GenGlob& g_;
    Operator& op_;
    PkGenCore& core_;
};
