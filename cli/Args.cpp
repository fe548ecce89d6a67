#include "cli/Args.h"

#include <cstdio>
#include <iostream>

#include "bus/Platform.h"
#include "cli/Engine.h"

const char* kUsage =
    "usage: duplicon-cli <command> [options]\n"
    "\n"
    "commands:\n"
    "  ports   list the driver's port types; with --port, verify that port\n"
    "  read    read a source device into a copy image file\n"
    "  show    show the rows of a copy image file with their packets\n"
    "  write   write a copy image file to destination devices, each read back and compared\n"
    "  verify  compare the device on the bus with a copy image file\n"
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
     "                          [--no-verify] [--pace] [--quiet]\n"
     "  Writes the image to destination devices one after another, with the window\n"
     "  program's checks, and reads each back: a copy counts only when the device holds\n"
     "  what was written. A device written, refused or failed in this run is passed over,\n"
     "  and so is the image's own source when the file names it.\n"
     "  --count N          stop after N copies (default 1)\n"
     "  --serial ROM       only write the device with this ROM number (16 hex digits)\n"
     "  --protect all|S-E  EPROM pages to write-protect (default all)\n"
     "  --log FILE.csv     append one line per destination: time, ROM, type, pages written, result\n"
     "                     (verified, written with --no-verify, verify-failed page P byte B, or the\n"
     "                     message of a refusal or failure)\n"
     "  --no-verify        do not read the destinations back\n"
     "  --wait SECONDS     give up when no device answers for this long (default 60, 0 = forever)\n"
     "  --pace             step every 20 ms as the window program does\n"},
    {"verify",
     "usage: duplicon-cli verify FILE [--port TYPE:NUM] [--wait SECONDS] [--pace] [--quiet]\n"
     "  Waits for a device, checks its type and size as a write would, reads back the\n"
     "  pages (and register) the image holds and compares them; writes nothing.\n"
     "  Exit status 0 only when the device holds the image; 1 with the first difference.\n"
     "  --port TYPE:NUM     port to use (default: the window program's stored port)\n"
     "  --wait SECONDS      give up when no device answers for this long (default 60, 0 = forever)\n"
     "  --pace              step every 20 ms as the window program does\n"},
};

Args Parse(int argc, char** argv) {
    static const std::map<std::string, bool> kTakesValue = {
        {"--port", true},   {"--out", true},   {"--range", true},     {"--wait", true}, {"--count", true},
        {"--serial", true}, {"--log", true},   {"--protect", true},   {"--hex", false}, {"--quiet", false},
        {"--pace", false},  {"--help", false}, {"--no-verify", false}};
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

int Usage(const std::string& why, const std::string& command) {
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
    if (op.quiet || !StderrIsTerminal() || total <= 0) return;
    const int width = 30;
    const int filled = done * width / total;
    std::fprintf(stderr, "\r%-24s [%s%s] %d/%d", what.c_str(),
                 std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(width - filled), '.').c_str(), done, total);
    if (done >= total) std::fprintf(stderr, "\n");
    std::fflush(stderr);
}
