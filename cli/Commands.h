// The commands of duplicon-cli; each returns the program's exit status.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "cli/Args.h"
#include "cli/Engine.h"
#include "cli/Record.h"
#include "record/Record.h"

int Ports(const Args& a);
int Show(const Args& a);
int Read(const Args& a);
int Write(const Args& a);
// write on one port with the record already open, for `job` when one is
// given (the claims, the image's check, the type it requires).
int WriteWith(const Args& a, std::unique_ptr<ProductionRecord> station, const Job* job);
// write on several ports at once: one worker process per port.
int GangWrite(const Args& a, std::unique_ptr<ProductionRecord> station = nullptr, const Job* job = nullptr);
int Verify(const Args& a);

// The options the device commands share, checked before anything is opened.
struct DeviceOptions {
    std::optional<PortChoice> port;
    std::chrono::milliseconds wait{60000};
    std::chrono::milliseconds timeout{120000};
};
// Nullopt when --port, --wait and --timeout are well formed; otherwise the
// usage status, the reason said.
std::optional<int> ParseDeviceOptions(const Args& a, DeviceOptions& out);
// An engine set up with those options, --pace and --quiet.
void Configure(Engine& e, const Args& a, const DeviceOptions& o);
// Fills the version, station and operator of `run` from --station (default:
// the host name) and --operator (default: empty). Nullopt when both are well
// formed; otherwise the usage status, the reason said.
std::optional<int> ParseRecordOptions(const Args& a, RunContext& run);
// The port the engine verified, as TYPE:NUM.
std::string PortName(const Engine& e);
// The device type's name without its padding.
std::string TypeName(PkGenCore& core);
// Nullopt when --serial is absent or names 16 hexadecimal digits (then in
// `serial`, upper case); otherwise the usage status, the reason said.
std::optional<int> ParseSerialOption(const Args& a, std::string& serial);
// After read or verify took `took` without --serial: when the bus holds
// other devices too, says on standard error which one was taken and that
// --serial names the one meant.
void SayWhichDevice(Engine& e, const std::string& took, const std::string& type, const std::string& verb);
// "60 s", "0.5 s".
std::string SecondsText(std::chrono::milliseconds ms);
