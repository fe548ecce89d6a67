// The ports file: which port types the driver offers, which ports have an
// adapter, and the faults of each port.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "simbus/Faults.h"

namespace simbus {

struct PortTypeInfo {
    std::string text;  // port word, adapter, version, date, rest
    std::set<int> adapters;
};

struct PortsConfig {
    std::map<int, PortTypeInfo> types;                         // port type 0..15
    std::map<std::pair<int, int>, std::vector<Fault>> faults;  // (type, number)
};

// A bench without a ports file: a serial adapter on ports 0 and 1, a
// parallel adapter on port 1.
PortsConfig DefaultPorts();

// Returns "" or "<fileName>:<line>: <what is wrong>".
std::string ParsePorts(const std::string& text, const std::string& fileName, PortsConfig& out);

// The ports file text of a configuration without faults.
std::string FormatPorts(const PortsConfig& config);

}  // namespace simbus
