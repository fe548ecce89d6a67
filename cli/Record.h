// The record of a run: one entry per destination touched, whatever became
// of it, written to the CSV log and as a JSON line the moment the device is
// done, so a crash loses nothing already finished.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "store/RunLog.h"

// One JSON object on one line, its fields in the order they were added. Text
// that is not UTF-8 comes out as U+FFFD, as any reader of the line would
// take it.
std::string JsonText(const nlohmann::ordered_json& object);

// The device's fields in the order the JSON lines give them.
nlohmann::ordered_json JsonRecordObject(const std::string& time, const RunContext& run,
                                        const DeviceRecord& r);
std::string JsonRecord(const std::string& time, const RunContext& run, const DeviceRecord& r);
// The line the terminal gets for the device.
std::string ConsoleLine(const DeviceRecord& r);

// Writes the record of one device everywhere it belongs: the log, the JSON
// stream, the terminal. A log that fails is said once, on standard error; the
// terminal still gets the device's line.
// A worker of a gang (`toTerminal` false) leaves the terminal to the process
// that runs the gang.
void Report(RunLog& log, const RunContext& run, const DeviceRecord& r, bool toTerminal = true);
