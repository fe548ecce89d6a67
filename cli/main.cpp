// duplicon-cli: the copy engine of Duplicon from the command line, for scripts
// and production benches. Same driver, same rules, same messages as the
// window program; only the front end differs.
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "app/Catalog.h"
#include "cli/Engine.h"
#include "read/Packets.h"
#include "store/CopyImageFile.h"

namespace {

const char* kUsage =
    "usage: duplicon-cli <command> [options]\n"
    "\n"
    "commands:\n"
    "  ports   list the driver's port types; with --port, verify that port\n"
    "  read    read a source device into a copy image file\n"
    "  show    show the rows of a copy image file with their packets\n"
    "  write   write a copy image file to destination devices\n"
    "\n"
    "'duplicon-cli <command> --help' describes a command.\n"
    "exit status: 0 done, 1 a device refused or a copy failed, 2 bad usage or bad file,\n"
    "             3 no device within the wait, 4 the port could not be verified\n";

const std::map<std::string, std::string> kHelp = {
    {"ports",
     "usage: duplicon-cli ports [--port TYPE:NUM] [--quiet]\n"
     "  Prints the driver's version and every port type with its description.\n"
     "  --port TYPE:NUM  verify that port as the window program does (setup, 21 resets)\n"},
    {"read",
     "usage: duplicon-cli read --out FILE [--port TYPE:NUM] [--range START-END] [--wait SECONDS]\n"
     "                         [--pace] [--quiet]\n"
     "  Waits for a source device, reads it, recognises its packets, prints its type and\n"
     "  ROM number and saves the image to FILE.\n"
     "  --port TYPE:NUM     port to use (default: the window program's stored port)\n"
     "  --range START-END   copy only these pages (as 'Copy Range Only')\n"
     "  --wait SECONDS      give up when no device answers for this long (default 60, 0 = forever)\n"
     "  --pace              step every 20 ms as the window program does\n"},
    {"show",
     "usage: duplicon-cli show FILE [--hex]\n"
     "  Loads a copy image file and prints each row's caption, then its byte classes\n"
     "  (0 length, 1 printable data, 2 other data, 3 CRC, 4 outside any packet).\n"
     "  --hex   add the bytes of each row\n"},
    {"write",
     "usage: duplicon-cli write FILE [--port TYPE:NUM] [--count N] [--serial ROM]\n"
     "                          [--protect all|START-END] [--log FILE.csv] [--wait SECONDS]\n"
     "                          [--pace] [--quiet]\n"
     "  Writes the image to destination devices one after another, with the window\n"
     "  program's checks. A device written, refused or failed in this run is passed over,\n"
     "  and so is the image's own source when the file names it.\n"
     "  --count N          stop after N copies (default 1)\n"
     "  --serial ROM       only write the device with this ROM number (16 hex digits)\n"
     "  --protect all|S-E  EPROM pages to write-protect (default all)\n"
     "  --log FILE.csv     append one line per destination: time, ROM, type, pages written, result\n"
     "  --wait SECONDS     give up when no device answers for this long (default 60, 0 = forever)\n"
     "  --pace             step every 20 ms as the window program does\n"},
};

struct Args {
    std::string command;
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;  // "--name" -> value ("" for flags)
    std::string error;
};

Args Parse(int argc, char** argv) {
    static const std::map<std::string, bool> kTakesValue = {
        {"--port", true},  {"--out", true},    {"--range", true}, {"--wait", true},
        {"--count", true}, {"--serial", true}, {"--log", true},   {"--protect", true},
        {"--hex", false},  {"--quiet", false}, {"--pace", false}, {"--help", false}};
    Args a;
    if (argc < 2) {
        a.error = "no command given";
        return a;
    }
    a.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string word = argv[i];
        if (word.rfind("--", 0) != 0) {
            a.positional.push_back(word);
            continue;
        }
        const auto known = kTakesValue.find(word);
        if (known == kTakesValue.end()) {
            a.error = "unknown option " + word;
            return a;
        }
        if (known->second) {
            if (i + 1 >= argc) {
                a.error = "option " + word + " needs a value";
                return a;
            }
            a.options[word] = argv[++i];
        } else {
            a.options[word] = "";
        }
    }
    return a;
}

int Usage(const std::string& why, const std::string& command = "") {
    std::cerr << "duplicon-cli: " << why << "\n";
    auto help = kHelp.find(command);
    std::cerr << (help != kHelp.end() ? help->second : kUsage);
    return ExitUsage;
}

bool Allowed(const Args& a, std::initializer_list<const char*> names, std::string& bad) {
    for (const auto& [name, value] : a.options) {
        bool ok = false;
        for (const char* n : names) ok = ok || name == n;
        if (!ok) {
            bad = name;
            return false;
        }
    }
    return true;
}

std::optional<std::chrono::milliseconds> ParseWait(const Args& a) {
    auto it = a.options.find("--wait");
    if (it == a.options.end()) return std::chrono::milliseconds(60000);
    try {
        size_t used = 0;
        const double seconds = std::stod(it->second, &used);
        if (used != it->second.size() || seconds < 0) return std::nullopt;
        return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

void Progress(const CliOperator& op, const std::string& what, int done, int total) {
    if (op.quiet || !::isatty(2) || total <= 0) return;
    const int width = 30;
    const int filled = done * width / total;
    std::fprintf(stderr, "\r%-24s [%s%s] %d/%d", what.c_str(),
                 std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(width - filled), '.').c_str(), done, total);
    if (done >= total) std::fprintf(stderr, "\n");
    std::fflush(stderr);
}

// ---- ports ------------------------------------------------------------------

int Ports(const Args& a) {
    Engine e(a.options.count("--quiet") > 0);
    if (!e.LoadDriverLibrary()) return ExitUsage;
    char text[OVFS_TEXT_SIZE] = {};
    e.glob.Driver.Get_Version(text);
    std::cout << "Main Driver: " << text << "\n";
    for (int16_t t = 0; t < 16; ++t) {
        char type[OVFS_TEXT_SIZE] = {};
        if (e.glob.Driver.OvGetTypeVersion(t, type) > 0) std::cout << "Type " << t << ": " << type << "\n";
    }
    auto port = a.options.find("--port");
    if (port == a.options.end()) return ExitOk;
    const auto choice = ParsePort(port->second);
    if (!choice) return Usage("--port takes TYPE:NUM, each 0 to 15", "ports");
    if (!e.Start({}, choice)) return ExitPort;
    const int status = e.VerifyPort();
    if (status == ExitOk)
        std::cout << "Port " << port->second << " verified:" << e.core->StatusBarText << "\n";
    return status;
}

// ---- show -------------------------------------------------------------------

int Show(const Args& a) {
    if (a.positional.size() != 1) return Usage("show takes one FILE", "show");
    CliOperator op;
    GenGlob glob;
    PkGenCore core(glob, op);
    const bool loaded = core.Ops().LoadPuckletFileMap(a.positional[0]);
    for (const auto& ev : op.events)
        if (ev.kind == OperatorEvent::Plain || ev.kind == OperatorEvent::Error) return ExitUsage;
    if (!loaded) {
        CliOperator::Complain("No rows in " + a.positional[0] + ".");
        return ExitUsage;
    }
    core.Ops().ReCalPackets();
    const bool hex = a.options.count("--hex") > 0;
    for (int16_t i = 0; i < core.Pages.Count(); ++i) {
        const PageInfo& row = core.Pages.Row(i);
        std::string classes, bytes;
        for (int16_t b = 0; b < row.Length && b < 32; ++b) {
            classes += static_cast<char>('0' + row.ByteClass[static_cast<size_t>(b)]);
            char h[4];
            std::snprintf(h, sizeof h, "%.2X ", row.Data[static_cast<size_t>(b)]);
            bytes += h;
        }
        std::cout << row.Caption << "\n" << classes << "\n";
        if (hex) std::cout << bytes << "\n";
    }
    return ExitOk;
}

// ---- read -------------------------------------------------------------------

int Read(const Args& a) {
    auto out = a.options.find("--out");
    if (out == a.options.end()) return Usage("read needs --out FILE", "read");
    std::optional<PortChoice> port;
    if (auto p = a.options.find("--port"); p != a.options.end() && !(port = ParsePort(p->second)))
        return Usage("--port takes TYPE:NUM, each 0 to 15", "read");
    std::optional<std::pair<int, int>> range;
    if (auto r = a.options.find("--range"); r != a.options.end() && !(range = ParseRange(r->second)))
        return Usage("--range takes START-END, 0 <= START <= END <= 255", "read");
    const auto wait = ParseWait(a);
    if (!wait) return Usage("--wait takes a number of seconds", "read");

    Engine e(a.options.count("--quiet") > 0);
    e.wait = *wait;
    e.pace = a.options.count("--pace") > 0;
    if (!e.LoadDriverLibrary()) return ExitUsage;
    if (!e.Start({}, port)) return ExitPort;
    if (int s = e.VerifyPort(); s != ExitOk) return s;
    PkGenCore& core = *e.core;
    if (range) {
        core.Setup.PagesRadioClick(1);
        core.Setup.SetEndSpin(range->second);
        core.Setup.SetStartSpin(range->first);
    }
    e.op.Say("Waiting for the source device...");
    core.ReadButtonClick();
    e.op.TakeNew();
    bool refused = false;
    const bool finished = e.Run(
        [&] {
            for (const auto& ev : e.op.TakeNew())
                if (ev.kind == OperatorEvent::Plain) refused = true;
            if (core.Mode == 2)
                Progress(e.op, "Reading", core.Pages.Count(), std::max<int>(core.PageCount, 1));
            return refused || core.Mode == 0 || core.Mode == 4;
        },
        [&] { return core.Mode == 1 || core.NoDeviceVisible; });
    if (refused) return ExitRefused;
    if (!finished) {
        CliOperator::Complain("No source device within the wait.");
        return ExitNoDevice;
    }
    if (core.Mode == 4) return ExitRefused;
    std::cout << core.TypeLabel << "\n" << core.ROMLabel << "\n";
    // The source's own number travels with the image under a key of its
    // own, which loaders ignore, so a later write can pass the master over.
    const std::string text = ImageFileText(core.Pages) + "SOURCE ROM=" + RomText(core.Rom) + "\r\n";
    std::string error;
    if (!WriteFileAtomically(out->second, text, error)) {
        CliOperator::Complain(error);
        return ExitUsage;
    }
    e.op.Say("Saved " + std::to_string(core.Pages.Count()) + " rows to " + out->second);
    return ExitOk;
}

// ---- write ------------------------------------------------------------------

std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

std::string NowText() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    return text;
}

std::optional<std::string> SourceRomOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    const std::string key = "SOURCE ROM=";
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() < key.size()) continue;
        bool same = true;
        for (size_t i = 0; i < key.size() && same; ++i)
            same = std::toupper(static_cast<unsigned char>(line[i])) == key[i];
        if (same) {
            std::string rom = Trimmed(line.substr(key.size()));
            for (auto& c : rom) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return rom;
        }
    }
    return std::nullopt;
}

int Write(const Args& a) {
    if (a.positional.size() != 1) return Usage("write takes one FILE", "write");
    const std::string file = a.positional[0];
    std::optional<PortChoice> port;
    if (auto p = a.options.find("--port"); p != a.options.end() && !(port = ParsePort(p->second)))
        return Usage("--port takes TYPE:NUM, each 0 to 15", "write");
    int count = 1;
    if (auto c = a.options.find("--count"); c != a.options.end()) {
        try {
            size_t used = 0;
            count = std::stoi(c->second, &used);
            if (used != c->second.size() || count < 1) throw std::invalid_argument("count");
        } catch (const std::exception&) {
            return Usage("--count takes a whole number of at least 1", "write");
        }
    }
    std::string serial;
    if (auto s = a.options.find("--serial"); s != a.options.end()) {
        serial = Trimmed(s->second);
        if (serial.size() != 16 || serial.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return Usage("--serial takes a ROM number of exactly 16 hexadecimal digits", "write");
    }
    std::optional<std::pair<int, int>> protect;
    if (auto p = a.options.find("--protect"); p != a.options.end() && p->second != "all") {
        if (!(protect = ParseRange(p->second))) return Usage("--protect takes all or START-END", "write");
    }
    const auto wait = ParseWait(a);
    if (!wait) return Usage("--wait takes a number of seconds", "write");
    std::ofstream log;
    if (auto l = a.options.find("--log"); l != a.options.end()) {
        const bool fresh = !std::ifstream(l->second).good();
        log.open(l->second, std::ios::app | std::ios::binary);
        if (!log) return Usage("cannot open the log file " + l->second, "write");
        if (fresh) log << "time,rom,type,pages,result\r\n";
    }

    Engine e(a.options.count("--quiet") > 0);
    e.wait = *wait;
    e.pace = a.options.count("--pace") > 0;
    if (!e.LoadDriverLibrary()) return ExitUsage;
    // The window program's own command line loads the file, with its
    // messages for a missing file or one without rows.
    if (!e.Start({file}, port)) return e.core && e.core->Port.QuitRequested() ? ExitPort : ExitUsage;
    for (const auto& ev : e.op.TakeNew())
        if (ev.kind == OperatorEvent::Plain) return ExitUsage;  // a bad line: never write half an image
    if (auto source = SourceRomOf(file)) e.ops->passOver.insert(*source);
    if (int s = e.VerifyPort(); s != ExitOk) return s;

    PkGenCore& core = *e.core;
    core.Setup.RequiredSN = serial;
    if (protect) {
        // The write-protect range lives inside the copy range; open that up.
        core.Setup.SetEndSpin(255);
        core.Setup.WPRadioClick(1);
        core.Setup.SetWPEndSpin(protect->second);
        core.Setup.SetWPStartSpin(protect->first);
    }

    int copies = 0;
    bool anyFailed = false;
    int16_t modeBefore = 0;
    auto record = [&](const std::string& result, int pages) {
        const std::string rom = RomText(core.Rom);
        e.ops->passOver.insert(rom);
        std::string type = core.Catalog.Lookup(core.Rom[0]).Name;
        while (!type.empty() && type.back() == ' ') type.pop_back();
        if (log.is_open())
            log << NowText() << "," << rom << "," << CsvField(type) << "," << pages << "," << CsvField(result)
                << "\r\n"
                << std::flush;
    };

    e.op.Say("Waiting for a destination device...");
    core.WriteButtonClick();
    const bool finished = e.Run(
        [&] {
            for (const auto& ev : e.op.TakeNew()) {
                if (ev.kind == OperatorEvent::Information) {
                    record("ok", core.Pages.Count());
                    ++copies;
                    e.op.Say("Copy " + std::to_string(copies) + " of " + std::to_string(count) +
                             " written to " + RomText(core.Rom));
                    if (copies < count) core.WriteButtonClick();
                } else if (ev.kind == OperatorEvent::Plain || ev.kind == OperatorEvent::Warning) {
                    anyFailed = true;
                    const bool wroteSome = modeBefore == 7 || modeBefore == 8;
                    record(ev.text, wroteSome ? core.WriteIndex : 0);
                    // After a scratchpad failure the cycle is idle: start over
                    // with the next device.
                    if (core.Mode == 0) {
                        core.WriteButtonClick();
                        core.WriteButtonClick();
                    }
                }
            }
            if (core.Mode == 7 || core.Mode == 8)
                Progress(e.op, "Writing " + RomText(core.Rom), core.WriteIndex, core.Pages.Count());
            else if (core.Mode == 9)
                Progress(e.op, "Checking blank", core.WriteIndex, core.Pages.Count());
            modeBefore = core.Mode;
            return copies >= count;
        },
        [&] { return core.Mode == 6 || core.NoDeviceVisible; });
    if (copies >= count) return ExitOk;
    if (!finished) CliOperator::Complain("No further destination device within the wait.");
    return anyFailed ? ExitRefused : ExitNoDevice;
}

}  // namespace

int main(int argc, char** argv) {
    const Args a = Parse(argc, argv);
    if (argc >= 2 && (a.command == "--help" || a.command == "-h" || a.command == "help")) {
        std::cout << kUsage;
        return ExitOk;
    }
    if (!a.error.empty()) return Usage(a.error, a.command);
    if (a.options.count("--help")) {
        auto help = kHelp.find(a.command);
        if (help == kHelp.end()) return Usage("unknown command " + a.command);
        std::cout << help->second;
        return ExitOk;
    }
    std::string bad;
    if (a.command == "ports") {
        if (!Allowed(a, {"--port", "--quiet"}, bad)) return Usage("ports does not take " + bad, "ports");
        return Ports(a);
    }
    if (a.command == "show") {
        if (!Allowed(a, {"--hex", "--quiet"}, bad)) return Usage("show does not take " + bad, "show");
        return Show(a);
    }
    if (a.command == "read") {
        if (!Allowed(a, {"--out", "--port", "--range", "--wait", "--pace", "--quiet"}, bad))
            return Usage("read does not take " + bad, "read");
        return Read(a);
    }
    if (a.command == "write") {
        if (!Allowed(a,
                     {"--port", "--count", "--serial", "--protect", "--log", "--wait", "--pace", "--quiet"},
                     bad))
            return Usage("write does not take " + bad, "write");
        return Write(a);
    }
    return Usage("unknown command " + a.command);
}
