/*
 * Turns the text of a ports file into a PortsConfig and back. ParsePorts fills a configuration of
 * its own and hands it over only when the whole text has passed, so a failed parse leaves the
 * caller's untouched. Adapter lines wait until the last line is read, so they may stand above the
 * type line they need; the part of a fault line after its port goes to ParseFault.
 */
#include "simbus/Ports.h"

#include <charconv>
#include <sstream>

namespace simbus {

namespace {

// The whole word must be the number: for "12x" the parse stops at the x, short of `end`, and
// fails. `out` is written before the range check, so it can hold a refused value.
bool ToInt(const std::string& word, int low, int high, int& out) {
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc() && ptr == end && out >= low && out <= high;
}

// Everything after the first `skip` words, as written.
std::string Rest(const std::string& line, int skip) {
    // Only spaces part words here. With skip 2, "type 2  LPT x" steps over "type" and "2" and
    // gives "LPT x"; a line with nothing left gives "".
    size_t i = 0;
    for (int w = 0; w < skip; ++w) {
        while (i < line.size() && line[i] == ' ') ++i;
        while (i < line.size() && line[i] != ' ') ++i;
    }
    while (i < line.size() && line[i] == ' ') ++i;
    return line.substr(i);
}

}  // namespace

PortsConfig DefaultPorts() {
    PortsConfig c;
    c.types[1] = {"COM KS20U-SIM 3.10 2026-12-01 Simulated serial adapter (no hardware)", {0, 1}};
    c.types[2] = {"LPT KP14E-SIM 3.10 2026-12-01 Simulated parallel adapter (no hardware)", {1}};
    return c;
}

std::string ParsePorts(const std::string& text, const std::string& fileName, PortsConfig& out) {
    PortsConfig c;
    std::istringstream in(text);
    std::string line;
    int no = 0;
    auto fail = [&](const std::string& what) { return fileName + ":" + std::to_string(no) + ": " + what; };
    std::vector<std::pair<int, std::pair<int, int>>> adapterLines;
    while (std::getline(in, line)) {
        ++no;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Rest splits at spaces alone, so tabs must go first; one inside a description becomes a
        // space too.
        for (char& ch : line)
            if (ch == '\t') ch = ' ';
        std::istringstream words(line);
        std::string word, typeWord, portWord;
        if (!(words >> word) || word[0] == '#') continue;
        int type = 0, port = 0;
        if (word == "type") {
            if (!(words >> typeWord) || !ToInt(typeWord, 0, 15, type))
                return fail("'type' needs a port type from 0 to 15, then its description");
            const std::string desc = Rest(line, 2);
            if (desc.empty())
                return fail("port type " + typeWord +
                            " needs a description (port word, adapter, version, date, rest)");
            if (c.types.count(type)) return fail("port type " + typeWord + " given twice");
            if (desc.size() > 200) return fail("the description is longer than 200 characters");
            c.types[type].text = desc;
        } else if (word == "adapter" || word == "fault") {
            if (!(words >> typeWord >> portWord) || !ToInt(typeWord, 0, 15, type) ||
                !ToInt(portWord, 0, 32767, port))
                return fail("'" + word + "' needs a port type (0 to 15) and a port number");
            if (word == "adapter") {
                if (!Rest(line, 3).empty())
                    return fail("unexpected words after 'adapter " + typeWord + " " + portWord + "'");
                adapterLines.push_back({no, {type, port}});
            } else {
                Fault f;
                const std::string problem = ParseFault(Rest(line, 3), false, f);
                if (!problem.empty()) return fail(problem);
                f.fromFile = true;
                c.faults[{type, port}].push_back(f);
            }
        } else {
            return fail("unknown word '" + word + "' (expected type, adapter or fault)");
        }
    }
    for (const auto& [lineNo, tp] : adapterLines) {
        // `fail` reads `no` by reference: set it back to the adapter's own line, or the message
        // would name the last line of the file.
        no = lineNo;
        if (!c.types.count(tp.first))
            return fail("adapter on port type " + std::to_string(tp.first) +
                        ", which no 'type' line declares");
        c.types[tp.first].adapters.insert(tp.second);
    }
    out = std::move(c);
    return "";
}

// Both maps are sorted, so the order is fixed: the default ports give type 1, type 2, then
// adapters 1 0, 1 1 and 2 1.
std::string FormatPorts(const PortsConfig& config) {
    std::string s;
    for (const auto& [type, info] : config.types)
        s += "type " + std::to_string(type) + " " + info.text + "\n";
    for (const auto& [type, info] : config.types)
        for (int port : info.adapters)
            s += "adapter " + std::to_string(type) + " " + std::to_string(port) + "\n";
    return s;
}

}  // namespace simbus
