// Control of the simulated Strandnet bus, beside the fourteen driver
// functions. Tests and tools use it to set up a bench, inspect devices and
// run on a virtual clock; the program itself never calls it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simbus {

// Loads the bench at `folder` (its ports file and device files). Replaces any
// bench loaded before and closes every open session. Returns "" on success,
// otherwise a message naming the file and the line that could not be parsed.
std::string LoadBench(const std::string& folder);

// Folder of the bench in use. The driver loads one lazily on first use:
// DUPLICON_BENCH, else the default bench in the user's data folder, created
// with a demo set on first use.
std::string BenchFolder();

// Creates the demo bench in `folder` (ports file, bus/ with the demo devices,
// spare/ with devices off the bus). Returns "" or an error text.
std::string CreateDemoBench(const std::string& folder);

// Forgets the bench, all sessions, counters and faults; back to real time.
void Reset();

// Virtual clock. While on, simulated hardware moves this clock instead of
// waiting, and NowMs() reads it.
void UseVirtualClock(bool on);
uint32_t NowMs();
void AdvanceMs(uint32_t ms);

// A device by its ROM text (sixteen hex digits as the program shows them,
// family code last). Memory of a page: 32 bytes; nullopt for an unknown device
// or page. Works for devices on and off the bus.
std::optional<std::vector<uint8_t>> PageData(const std::string& rom, int page);
bool SetPageData(const std::string& rom, int page, const std::vector<uint8_t>& bytes);
std::optional<std::vector<uint8_t>> AppRegister(const std::string& rom);
bool AppRegisterLocked(const std::string& rom);
// EPROM status memory byte.
std::optional<uint8_t> StatusByte(const std::string& rom, int address);

// Moves a device file into or out of the bench's bus/ folder, as a person
// plugging or pulling it would.
bool Plug(const std::string& rom);
bool Pull(const std::string& rom);

// How many times the device received command byte `command` (0xF0, 0x0F,
// 0xAA, 0x55, 0xC3, 0x99, 0x5A) since the last ResetCounters().
int CommandCount(const std::string& rom, uint8_t command);
// Programming calls that succeeded on a data byte (area 0) or a status byte
// (area 1); calls the device refused, and calls that never reached it, are
// not counted.
int ProgramCount(const std::string& rom, int area, int address);
int ProgramCountTotal(const std::string& rom);
// Bus bytes the device took part in, counted as a pull-after-bytes fault
// counts them (byte exchanges, programming calls, 32 per page read), so a
// test can aim a pull at every one of them.
long long BusByteCount(const std::string& rom);
void ResetCounters();

// Path of a device's file, "" when unknown.
std::string DeviceFile(const std::string& rom);

// True while the device's file lies in the bench's bus/ folder.
bool OnBus(const std::string& rom);
// Write-cycle counter of a page of a device with counters (memory type 4).
std::optional<uint32_t> CopyCounter(const std::string& rom, int page);
// How many times the driver function `name` was called since the last
// ResetCounters() (e.g. "OvTouchReset", "OvExtendedStartSession").
int CallCount(const std::string& name);
// Sessions opened and not yet ended.
int OpenSessionCount();
// What went wrong loading or last scanning the bench, "" when nothing did.
std::string BenchError();

// Faults, in the syntax of the bench files (see simbus/README.md), e.g.
// SetDeviceFault(rom, "pull-after-bytes 200") or
// SetPortFault(1, 0, "slow-reset 181 2"). They add to the faults the bench
// files name and last until ClearFaults() or the next LoadBench. Return ""
// or what is wrong with the fault text or the target.
std::string SetDeviceFault(const std::string& rom, const std::string& fault);
std::string SetPortFault(int portType, int portNum, const std::string& fault);
void ClearFaults();

}  // namespace simbus
