#include <sstream>

#include "cli/Commands.h"

std::optional<int> ParseDeviceOptions(const Args& a, DeviceOptions& out) {
    if (auto p = a.options.find("--port"); p != a.options.end() && !(out.port = ParsePort(p->second)))
        return Usage("--port takes TYPE:NUM, each a number from 0 to 15 (the types: 'duplicon-cli ports')",
                     a.command);
    const auto wait = ParseSeconds(a, "--wait", out.wait);
    if (!wait)
        return Usage("--wait takes a number of seconds from 0 to 604800 (0 waits for ever)", a.command);
    const auto timeout = ParseSeconds(a, "--timeout", out.timeout);
    if (!timeout)
        return Usage("--timeout takes a number of seconds from 0 to 604800 (0 sets no bound)", a.command);
    out.wait = *wait;
    out.timeout = *timeout;
    return std::nullopt;
}

void Configure(Engine& e, const Args& a, const DeviceOptions& o) {
    e.wait = o.wait;
    e.timeout = o.timeout;
    e.pace = a.options.count("--pace") > 0;
}

std::string TypeName(PkGenCore& core) {
    std::string type = core.Catalog.Lookup(core.Rom[0]).Name;
    while (!type.empty() && type.back() == ' ') type.pop_back();
    return type;
}

std::string SecondsText(std::chrono::milliseconds ms) {
    std::ostringstream text;
    text << static_cast<double>(ms.count()) / 1000 << " s";
    return text.str();
}
