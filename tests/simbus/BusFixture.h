// Drives the simulated bus through the fourteen functions directly, the way
// the program's routines do, on a fresh bench per test.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "simbus/Exports.h"
#include "simbus/SimControl.h"
#include "support/SimBench.h"

// ROM numbers of the devices the tests put on the bench (family code last).
inline const std::string kRam = "5A00000000001204";         // PK04: memory type 1, 16 pages
inline const std::string kCounter = "610000000000071A";     // PK1A: memory type 4, 16 pages
inline const std::string kEeprom = "7700000000000114";      // PK14: memory type 3, 1 page
inline const std::string kEprom = "330000000000020B";       // PK0B: EPROM, 64 pages
inline const std::string kSmallEprom = "3400000000000309";  // PK09: EPROM, 4 pages
inline const std::string kReadOnly = "3500000000000423";    // PK23: memory type 6, 16 pages
inline const std::string kSecure = "3600000000000502";      // PK02: memory type 5
inline const std::string kRomOnly = "3700000000000601";     // PK01: no memory

// Entries of a ROM text, family code first, as OvRom takes them.
inline std::array<int16_t, 8> RomEntries(const std::string& text) {
    std::array<int16_t, 8> rom{};
    for (size_t i = 0; i < 8; ++i)
        rom[i] = static_cast<int16_t>(std::stoi(text.substr(14 - 2 * i, 2), nullptr, 16));
    return rom;
}

inline std::vector<uint8_t> Ramp(uint8_t first) {
    std::vector<uint8_t> bytes(32);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

class BusFixture : public ::testing::Test {
protected:
    ~BusFixture() override {
        if (handle > 0) OvEndSession(handle);
    }

    void Open(int16_t port = 0, int16_t type = 1) {
        handle = OvExtendedStartSession(port, type, nullptr);
        ASSERT_GT(handle, 0) << simbus::BenchError();
    }
    void Close() {
        OvEndSession(handle);
        handle = 0;
    }
    // Makes `rom` the current device of the state buffer and selects it.
    bool Select(const std::string& rom) {
        auto entries = RomEntries(rom);
        OvRom(handle, state.data(), entries.data());
        return OvAccess(handle, state.data()) == 1;
    }
    // Each byte through OvTouchByte; the answers.
    std::vector<int> Send(const std::vector<int>& bytes) {
        std::vector<int> seen;
        for (int b : bytes) seen.push_back(OvTouchByte(handle, static_cast<int16_t>(b)));
        return seen;
    }
    std::vector<int> Read(int count) { return Send(std::vector<int>(static_cast<size_t>(count), 0xFF)); }
    // The ROM text of the device OvNext met, "" when none.
    std::string Next() {
        if (OvNext(handle, state.data()) <= 0) return "";
        std::array<int16_t, 8> rom{};
        OvRom(handle, state.data(), rom.data());
        std::string text;
        char hex[3];
        for (int i = 7; i >= 0; --i) {
            std::snprintf(hex, sizeof hex, "%.2X", rom[static_cast<size_t>(i)] & 0xFF);
            text += hex;
        }
        return text;
    }

    SimBench bench;
    std::array<unsigned char, OVFS_STATE_SIZE> state{};
    int32_t handle = 0;
};

inline std::vector<int> Ints(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}
