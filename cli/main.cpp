// duplicon-cli: the copy engine of Duplicon from the command line, for scripts
// and production benches. Same driver, same rules, same messages as the
// window program; only the front end differs.
#include <iostream>
#include <string>
#include <vector>

#include "DupliconVersion.h"
#include "bus/Platform.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/Engine.h"
#include "cli/Job.h"
#include "cli/Signals.h"
#include "cli/Station.h"

// Turns the command line into one call of a command function and returns what that function
// returns as the exit code. Parse puts the words into a; help and version requests are answered
// first, then a parse error ends the run, and only after that are the console and the interrupt
// handling set up. Each command has its own list of options, and Allowed checks the given ones
// against it, leaving the refused one in bad for the Usage message. A word that names no command
// falls through to the last line.
int main(int argc, char** argv) {
    // File names outside ASCII reach us intact only as UTF-8 (on Windows
    // taken from the wide-character command line); every file is opened by
    // its UTF-8 name.
    std::vector<std::string> words = Utf8Arguments(argc, argv);
    // The program name keeps index 0, as in a normal argv. With argc 0 a null pointer holds that
    // place, so the count given to Parse is at least 1.
    std::vector<char*> utf8Argv{argc > 0 ? argv[0] : nullptr};
    // These pointers lead into the strings of words, so words must stay alive and unchanged while
    // utf8Argv is in use. Looping over copies would leave them dangling.
    for (std::string& word : words) utf8Argv.push_back(word.data());
    const Args a = Parse(static_cast<int>(utf8Argv.size()), utf8Argv.data());
    // Tested before a.error, so a plain help request wins over a parse error.
    if (utf8Argv.size() >= 2 && (a.command == "--help" || a.command == "-h" || a.command == "help")) {
        std::cout << kUsage;
        return ExitOk;
    }
    if (argc == 2 && a.command == "--version") {
        std::cout << "duplicon-cli " DUPLICON_VERSION "\n";
        return ExitOk;
    }
    if (!a.error.empty()) return Usage(a.error, a.command);
    // Answered before the option lists are consulted, which is why --help stands in none of them.
    if (a.options.count("--help")) {
        auto help = kHelp.find(a.command);
        if (help == kHelp.end()) return Usage("unknown command " + a.command);
        std::cout << help->second;
        return ExitOk;
    }
    // Both switches are set here once for the whole run, so every list below has to take them.
    console::Configure(a.options.count("--quiet") > 0, a.options.count("--json") > 0);
    AllowCursorControl();
    // From here on Ctrl-C ends a run between two bus steps, with a record.
    CatchInterrupts();
    std::string bad;
    if (a.command == "ports") {
        if (!Allowed(a, {"--port", "--json", "--quiet"}, bad))
            return Usage("ports does not take " + bad, "ports");
        return Ports(a);
    }
    if (a.command == "show") {
        if (!Allowed(a, {"--hex", "--json", "--quiet"}, bad))
            return Usage("show does not take " + bad, "show");
        return Show(a);
    }
    if (a.command == "read") {
        if (!Allowed(
                a,
                {"--out", "--force", "--port", "--range", "--wait", "--timeout", "--expect", "--plain-read",
                 "--station", "--operator", "--json", "--pace", "--quiet", "--serial", "--record"},
                bad))
            return Usage("read does not take " + bad, "read");
        return Read(a);
    }
    if (a.command == "write") {
        // An option that another command takes but write does not, such as --out, stops here with
        // "write does not take --out", before Write is entered.
        if (!Allowed(a,
                     {"--port", "--ports", "--count", "--serial", "--protect", "--log", "--wait", "--timeout",
                      "--expect", "--no-verify", "--station", "--operator", "--json", "--pace", "--quiet",
                      "--gang-worker", "--blank-only", "--record", "--job"},
                     bad))
            return Usage("write does not take " + bad, "write");
        return Write(a);
    }
    if (a.command == "verify") {
        if (!Allowed(a,
                     {"--port", "--wait", "--timeout", "--expect", "--station", "--operator", "--json",
                      "--pace", "--quiet", "--serial", "--record"},
                     bad))
            return Usage("verify does not take " + bad, "verify");
        return Verify(a);
    }
    if (a.command == "job") {
        // --job is missing here because it belongs to write and record; the job command does not
        // take it.
        if (!Allowed(a,
                     {"--record", "--json", "--quiet", "--image", "--count", "--blank-only", "--no-verify",
                      "--protect", "--type"},
                     bad))
            return Usage("job does not take " + bad, "job");
        return JobCommand(a);
    }
    if (a.command == "history") {
        if (!Allowed(a, {"--record", "--json", "--csv", "--quiet"}, bad))
            return Usage("history does not take " + bad, "history");
        return History(a);
    }
    if (a.command == "record") {
        if (!Allowed(a,
                     {"--record", "--json", "--csv", "--quiet", "--day", "--from", "--to", "--fingerprint",
                      "--station", "--result", "--job", "--limit"},
                     bad))
            return Usage("record does not take " + bad, "record");
        return RecordCommand(a);
    }
    // Every branch above returns, so only a command that matched none of them gets here.
    return Usage("unknown command " + a.command);
}
