/*
 * Turns the options shared by several commands into checked values, and words engine facts for
 * messages. A parser that returns a status has already told the user why, so the command only has
 * to end with it. ParseDeviceOptions fills the struct whose wait and timeout Configure copies into
 * the engine; the port is not copied there, since Engine takes it as an argument when it starts.
 */
#include <algorithm>
#include <cctype>
#include <sstream>
#include <utility>

#include "DupliconVersion.h"
#include "bus/Platform.h"
#include "cli/Commands.h"

std::optional<int> ParseDeviceOptions(const Args& a, DeviceOptions& out) {
    // Assigns and tests in one step: malformed text leaves the port empty and ends in the usage
    // message, while an absent --port is no error and leaves it as it was.
    if (auto p = a.options.find("--port"); p != a.options.end() && !(out.port = ParsePort(p->second)))
        return Usage("--port takes TYPE:NUM, each a number from 0 to 15 (the types: 'duplicon-cli ports')",
                     a.command);
    const auto wait = ParseSeconds(a, "--wait", out.wait);
    if (!wait)
        return Usage("--wait takes a number of seconds from 0.001 to 604800, or 0 to wait for ever",
                     a.command);
    const auto timeout = ParseSeconds(a, "--timeout", out.timeout);
    if (!timeout)
        return Usage("--timeout takes a number of seconds from 0.001 to 604800, or 0 for no bound",
                     a.command);
    // Stored only after both have parsed, so a bad --timeout does not leave a new wait behind.
    out.wait = *wait;
    out.timeout = *timeout;
    return std::nullopt;
}

std::optional<int> ParseRecordOptions(const Args& a, RunContext& run) {
    run.version = DUPLICON_VERSION;
    run.station = HostName();
    // Ties each option to the field it fills, so both names pass the same checks; an absent option
    // keeps the value already there.
    for (const auto& [name, field] :
         {std::pair{"--station", &run.station}, {"--operator", &run.operatorName}}) {
        const auto given = a.options.find(name);
        if (given == a.options.end()) continue;
        // A name is one line of a log: a line break or other control
        // character in it would be a typing error, and would split the line.
        const std::string& value = given->second;
        const bool control = std::any_of(value.begin(), value.end(), [](char c) {
            // Without the cast, a UTF-8 byte such as 0xC3 would be negative where char is signed
            // and would count as a control character.
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        });
        if (control || value.size() > 200)
            return Usage(
                std::string(name) + " takes a name of at most 200 characters, without control characters",
                a.command);
        *field = Trimmed(value);
    }
    return std::nullopt;
}

std::string PortName(const Engine& e) {
    return std::to_string(e.glob.PortType) + ":" + std::to_string(e.glob.PortNum);
}

void Configure(Engine& e, const Args& a, const DeviceOptions& o) {
    e.wait = o.wait;
    e.timeout = o.timeout;
    e.pace = a.options.count("--pace") > 0;
}

// Goes by the first byte of the ROM the core holds now, so a device must have been met before the
// name means anything.
std::string TypeName(PkGenCore& core) {
    std::string type = core.Catalog.Lookup(core.Rom[0]).Name;
    while (!type.empty() && type.back() == ' ') type.pop_back();
    return type;
}

std::string SecondsText(std::chrono::milliseconds ms) {
    std::ostringstream text;
    // Dividing as double keeps fractions: 500 gives "0.5 s" and 60000 gives "60 s".
    text << static_cast<double>(ms.count()) / 1000 << " s";
    return text.str();
}

std::optional<int> ParseSerialOption(const Args& a, std::string& serial) {
    const auto s = a.options.find("--serial");
    if (s == a.options.end()) return std::nullopt;
    serial = Trimmed(s->second);
    if (serial.size() != 16 || serial.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return Usage("--serial takes a ROM number of exactly 16 hexadecimal digits", a.command);
    // ROM texts are compared as plain strings, in upper case, so a serial typed in lower case
    // would otherwise match no device.
    std::transform(serial.begin(), serial.end(), serial.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return std::nullopt;
}

void SayWhichDevice(Engine& e, const std::string& took, const std::string& type, const std::string& verb) {
    // Searches the whole bus again, so this costs bus steps; `took` must be written as the census
    // writes ROM texts, or the device would be listed among the others.
    const std::vector<std::string> met = e.Census();
    std::string others;
    for (const std::string& rom : met)
        if (rom != took) others += (others.empty() ? "" : ", ") + rom;
    if (others.empty()) return;
    CliOperator::Complain("duplicon-cli: the bus holds other devices too (" + others + "); " + verb + " " +
                          took + " (" + type +
                          "), the first suitable one the search met. --serial ROM names the device meant.");
}
