// A bench with one device, made current in the driver's state buffer as
// discovery leaves a destination for the writers.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "simbus/SimControl.h"
#include "support/BusTap.h"
#include "support/SimBench.h"

class CurrentDeviceTest : public ::testing::Test {
protected:
    void Use(const std::string& rom, const std::string& body = "") {
        bench.AddDevice(rom, body);
        bench.Reload();
        MakeCurrent(g, rom);
        simbus::ResetCounters();
    }

    SimBench bench;
    GenGlob& g = bench.Glob();
};
