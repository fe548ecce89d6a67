/*
 * Turns the words typed after the program's name into an Args value and holds the texts and small
 * helpers that go with it. Parse takes the command from the first word, hands the rest to CLI11
 * with every option in kOptions registered, and copies out what was found, or sets error and
 * leaves options empty. A caller therefore looks at error first, then lets Allowed compare the
 * options with those its command takes, and only then reads values, with ParseSeconds for times.
 * Usage is the way out for a mistake at any of these steps. Nothing is kept between calls: apart
 * from the constant tables, all state is in the Args passed along.
 */
#include "cli/Args.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <iostream>
#include <utility>

#include "cli/Engine.h"

// One string made of adjacent literals, so each line needs its own \n or it runs into the next.
// The commands named here are the keys of kHelp, and a new command has to be added to both by
// hand. The exit statuses are what scripts calling the program rely on, so a change to a status in
// the code has to be made here too.
const char* kUsage =
    "usage: duplicon-cli <command> [options]\n"
    "\n"
    "commands:\n"
    "  ports   list the driver's port types and the ports with an adapter; with --port,\n"
    "          verify that port\n"
    "  read    read a source device into a copy image file\n"
    "  show    show the rows of a copy image file with their packets\n"
    "  write   write a copy image file to destination devices, each read back and compared\n"
    "  verify  compare the device on the bus with a copy image file\n"
    "  history every row of one device in the production record, newest first\n"
    "  record  the production record: list its rows, or summarise them; init sets up a line's\n"
    "          server\n"
    "  job     open, follow and close a job: a count of copies of one image for the whole line\n"
    "  report  the production record's figures and charts, as text or as one web page\n"
    "\n"
    "'duplicon-cli <command> --help' describes a command.\n"
    "--json (ports, show, read, write, verify): one JSON object per line on standard output\n"
    "  (a port type, a row, a device's result), every message on standard error.\n"
    "Ctrl-C (SIGINT) or SIGTERM ends a run after the bus step in progress; the device being\n"
    "  written is recorded as interrupted with the pages it holds. Whatever the program\n"
    "  waits for, it ends within a second.\n"
    "FILE: a regular file of at most 4 MiB; lines of it the loader passes over (show, write,\n"
    "  verify) are each told as a warning, with --json as {\"warning\":...,\"line\":N}.\n"
    "--quiet: only errors, refusals and failures on the terminal (and the JSON lines).\n"
    "exit status:\n"
    "  0    done\n"
    "  1    a device was refused, or a copy or read failed or timed out (write: and fewer\n"
    "       copies than asked were made; a batch that made them all ends with 0, its\n"
    "       refusals in the log and on standard error)\n"
    "  2    bad usage, a bad file, no driver, or a log that could not be written\n"
    "  3    no device within the wait\n"
    "  4    the port could not be verified\n"
    "  130  interrupted by SIGINT (Ctrl-C)\n"
    "  143  ended by SIGTERM\n"
    "  (write --count 0, which runs until stopped, ends with 0 or 1 when stopped between\n"
    "  two devices: 'duplicon-cli write --help')\n";

// Keyed by the command word exactly as typed, because Usage looks up that word to choose which
// help to point to. The texts and kOptions are separate tables that nothing ties together: an
// option described here but absent there is answered with "unknown option", and one added there
// stays undocumented until it is written here. The map is built at program start, so initialisers
// of globals in other source files must not count on it being filled yet.
const std::map<std::string, std::string> kHelp = {
    {"ports",
     "usage: duplicon-cli ports [--port TYPE:NUM] [--json] [--quiet]\n"
     "  Prints the driver's version and every port type with its description, then the\n"
     "  ports of that type where an adapter answers ('  adapter on 1:0, 1:1'): each of\n"
     "  the 16 is opened and closed again. A port another program holds may not answer.\n"
     "  --port TYPE:NUM  verify that port as the window program does (setup, 21 resets)\n"
     "  --json           one object per line: {\"driver\":...}, {\"port_type\":N,\"description\":...,\n"
     "                   \"adapters\":[\"TYPE:NUM\",...]}, then with --port\n"
     "                   {\"port\":\"TYPE:NUM\",\"verified\":true|false,...}\n"
     "  --quiet          leave out the line naming the driver's file\n"},
    {"read",
     "usage: duplicon-cli read --out FILE [--force] [--port TYPE:NUM] [--range START-END]\n"
     "                         [--serial ROM] [--wait SECONDS] [--timeout SECONDS] [--expect FINGERPRINT]\n"
     "                         [--plain-read] [--station NAME] [--operator NAME] [--json]\n"
     "                         [--pace] [--quiet]\n"
     "  Waits for a source device, reads it, recognises its packets, prints its type, ROM\n"
     "  number and the image's fingerprint (SHA-256) and saves the image to FILE. FILE's\n"
     "  folder is checked before the read. With several devices on the bus the first\n"
     "  suitable one the search meets is read, and standard error says which.\n"
     "  --force             replace FILE if it exists and is a regular file (without it, an\n"
     "                      existing FILE is refused before anything is read; a pipe or a\n"
     "                      device always is)\n"
     "  --serial ROM        read only the device with this ROM number (16 hex digits)\n"
     "  --port TYPE:NUM     port to use (default: the window program's stored port)\n"
     "  --range START-END   copy only these pages (as 'Copy Range Only'); a range that starts\n"
     "                      past the device's last page refuses it, one that ends past it is said\n"
     "  --expect FINGERPRINT  the released image's fingerprint (16 or 64 hex digits): a\n"
     "                      source whose image differs fails the read and nothing is saved\n"
     "  --plain-read        take a page on two reads that agree instead of the careful read,\n"
     "                      whose votes noise cannot fool (one more read per page)\n"
     "  --wait SECONDS      give up when no device answers for this long (default 60, 0 = forever,\n"
     "                      otherwise at least 0.001)\n"
     "  --timeout SECONDS   give up a device whose read takes longer (default 120, 0 = none,\n"
     "                      otherwise at least 0.001)\n"
     "  --json              the result as one object:\n"
     "                      {\"command\":\"read\",\"rom\":...,\"result\":...,\"fingerprint\":...,\n"
     "                      \"version\":...,\"port\":...,\"station\":...,\"operator\":...}\n"
     "  --station NAME      the bench's name in the JSON result (default: the host name)\n"
     "  --operator NAME     who reads, in the JSON result (default: empty)\n"
     "  --record FILE       the production record that gets the device's row, and learns it\n"
     "                      as the image's master (see 'duplicon-cli history --help')\n"
     "  --pace              leave 20 ms after each step, as the window program does\n"
     "  --quiet             only errors and failures: no progress, no lines for a good read (not\n"
     "                      its type, ROM number and fingerprint either)\n"},
    {"show",
     "usage: duplicon-cli show FILE [--hex] [--json] [--quiet]\n"
     "  Loads a copy image file, prints its fingerprint (SHA-256 of the rows, whatever the\n"
     "  file's line ends and SOURCE ROM line), then each row's caption and byte classes\n"
     "  (0 length, 1 printable data, 2 other data, 3 CRC, 4 outside any packet).\n"
     "  --hex   add the bytes of each row\n"
     "  --json  one object per row: {\"caption\":...,\"page\":N,\"classes\":...,\"bytes\":...,\n"
     "          \"fingerprint\":...} (the image's, in every row)\n"
     "  --quiet taken as every command takes it; show has nothing to leave out (its rows,\n"
     "          warnings and errors are what it prints)\n"},
    {"write",
     "usage: duplicon-cli write FILE [--port TYPE:NUM]... [--ports LIST] [--count N] [--serial ROM]\n"
     "                          [--protect all|START-END] [--log FILE.csv] [--wait SECONDS]\n"
     "                          [--timeout SECONDS] [--expect FINGERPRINT] [--no-verify] [--blank-only]\n"
     "                          [--station NAME] [--operator NAME] [--json] [--pace] [--quiet]\n"
     "  Writes the image to destination devices one after another, with the window\n"
     "  program's checks, and reads each back: a copy counts only when the device holds\n"
     "  what was written. A device written, refused or failed in this run is passed over,\n"
     "  and so is the image's own source when the file names it (refused: source), unless\n"
     "  --serial names it. Every destination touched gets one line on the terminal and one\n"
     "  in the log.\n"
     "  --port TYPE:NUM    the port to write on; given several times (or --ports 1:0,1:1),\n"
     "                     a gang: one worker per port, side by side, one log, each port\n"
     "                     with its own rules; --count then counts over all ports (default\n"
     "                     one copy per port)\n"
     "  --count N          stop after N copies (default 1); 0: until stopped by Ctrl-C or\n"
     "                     SIGTERM, which ends the run after the step in progress with every\n"
     "                     record written; status 0, or 1 when a device was refused or\n"
     "                     failed, or 130/143 when a device was being written (recorded as\n"
     "                     interrupted). No destination for a while does not end such a run.\n"
     "  --serial ROM       only write the device with this ROM number (16 hex digits), even\n"
     "                     the image's own source; any other is refused (serial)\n"
     "  --protect all|START-END  EPROM pages to write-protect (default all): pages START to\n"
     "                     END, each from 0 to 255, START <= END\n"
     "  --expect FINGERPRINT  the released image's fingerprint (16 or 64 hex digits): an image\n"
     "                     that differs is refused before any device is touched\n"
     "  --log FILE.csv     append one line per destination, flushed as it is done; a new or\n"
     "                     empty file first gets the header; a line that cannot be written\n"
     "                     (a full disk) is an error: no further device, exit status 2, and\n"
     "                     what the disk took of that line is cut off again; FILE.csv must be\n"
     "                     a regular file (a pipe or a device is refused)\n"
     "                     time,command,image,source_rom,rom,type,pages_written,pages_total,\n"
     "                     result,verification,reason,fingerprint,version,port,station,operator\n"
     "                     time: ISO 8601 with the zone; result: verified, written (--no-verify),\n"
     "                     verify-failed, refused, failed or interrupted; verification: passed,\n"
     "                     failed, skipped, not-run or interrupted; reason: the refusal's (type,\n"
     "                     size, not blank, redirected, serial, source), the first difference,\n"
     "                     or why it failed; fingerprint: the image's SHA-256, 64 hex digits;\n"
     "                     version: duplicon-cli's; port: TYPE:NUM; station, operator: below.\n"
     "                     A log begun by an earlier version keeps its header and its columns\n"
     "  --wait SECONDS     give up when no device answers for this long (default 60, 0 = forever,\n"
     "                     otherwise at least 0.001); a destination pulled mid-copy fails as soon\n"
     "                     as another device is on the bus, or when it does not come back within it\n"
     "  --timeout SECONDS  fail a destination whose write and read-back take longer\n"
     "                     (default 120, 0 = none, otherwise at least 0.001)\n"
     "  --no-verify        do not read the destinations back\n"
     "  --blank-only       refuse a read/write destination that holds data where the image\n"
     "                     goes (refused: not blank); EPROMs are always checked blank\n"
     "  --station NAME     the bench's name in the record (default: the host name)\n"
     "  --operator NAME    who writes, in the record (default: empty)\n"
     "  --record FILE      the production record that gets every device's row (default:\n"
     "                     the window program's setting, else the station's file: see\n"
     "                     'duplicon-cli history --help'). A device it knows as the master\n"
     "                     of an image is passed over (refused: master) unless --serial names\n"
     "                     it; one it shows verified with this image is passed over (refused:\n"
     "                     copied). A record that cannot be written stops the run, status 2.\n"
     "                     A line's server: --record postgresql://USER@HOST/DB (passwords\n"
     "                     from libpq's password file, PGPASSWORD or a service file)\n"
     "  --job NAME         write for the job NAME of the record, without FILE: its image,\n"
     "                     copy count and settings come from the record, and each device is\n"
     "                     claimed from the job before its first page; the run ends with\n"
     "                     status 0 once the line has made the job's copies, or it is closed\n"
     "  --json             each destination's line of the log as one object on standard output\n"
     "  --pace             leave 20 ms after each step, as the window program does\n"
     "  --quiet            only errors, refusals and failures: no progress, no lines for good\n"
     "                     copies\n"},
    {"history",
     "usage: duplicon-cli history ROM [--record FILE] [--json | --csv]\n"
     "  Every row the station's production record holds of the device with this ROM\n"
     "  number (16 hex digits), newest first: when, what became of it, the image's\n"
     "  fingerprint, the station and port. Exit status 1 when it holds none.\n"
     "  --record FILE  the record to read (default: the window program's setting, else\n"
     "                 ~/.local/share/duplicon/record.sqlite3; on Windows\n"
     "                 %LOCALAPPDATA%\\Duplicon\\record.sqlite3)\n"
     "  --json         one object per row, with the fields of write's log and finished,\n"
     "                 job and uid\n"
     "  --csv          the log's columns, then job and uid\n"},
    {"job",
     "usage: duplicon-cli job open NAME --image FILE --count N [--blank-only] [--no-verify]\n"
     "                             [--protect all|START-END] [--type TYPE] [--record PLACE]\n"
     "       duplicon-cli job status NAME [--json] [--record PLACE]\n"
     "       duplicon-cli job close NAME [--record PLACE]\n"
     "  open: keeps the image (its text and fingerprint), the count of verified copies to\n"
     "  make, and the settings every copy is made with, for 'duplicon-cli write --job NAME'\n"
     "  at every station of the line (on a station's own file: that station's ports).\n"
     "  status: made, failed (claimed and given back), in hand and left, in all and per\n"
     "  station and port. close: no station starts a further device for the job.\n"
     "  --type TYPE     only devices of this type (PK0C, ...) are written for it\n"
     "  --record PLACE  the record (default: the window program's setting, else\n"
     "                  $DUPLICON_RECORD, else the station's file)\n"},
    {"record",
     "usage: duplicon-cli record init [--record PLACE]\n"
     "       duplicon-cli record list [FILTERS] [--limit N] [--json | --csv] [--record FILE]\n"
     "       duplicon-cli record summary [FILTERS] [--json] [--record FILE]\n"
     "  init: sets up the record's tables, or brings them up to this version's; for a line's\n"
     "  server (postgresql://...), run by the database's owner: stations only write rows.\n"
     "  list: the rows of the station's production record, newest first.\n"
     "  summary: the devices counted by result, by the reason of those not copied, by\n"
     "  image and by station, and the copies made in each hour.\n"
     "  FILTERS:\n"
     "  --day YYYY-MM-DD        that day, in local time\n"
     "  --from TIME, --to TIME  from TIME on, before TIME (YYYY-MM-DD or YYYY-MM-DDTHH:MM)\n"
     "  --fingerprint HEX       the image's fingerprint, or its first digits\n"
     "  --station NAME          rows of that station\n"
     "  --result WORD           verified, written, matches, refused, failed,\n"
     "                          verify-failed, interrupted or read\n"
     "  --job NAME              rows of that job\n"
     "  --limit N               only the newest N rows (list)\n"
     "  --record FILE           the record to read (see 'duplicon-cli history --help')\n"},
    {"report",
     "usage: duplicon-cli report [FILTERS] [--html FILE] [--target N] [--record FILE]\n"
     "  The figures of the rows the filters keep: the totals and the yield (devices\n"
     "  verified / devices touched), devices per hour by result, failures and\n"
     "  refusals by reason, copies by station and port, the images used, each job\n"
     "  made against its target, and the devices that failed. Text tables 80\n"
     "  columns wide on standard output.\n"
     "  FILTERS: those of 'duplicon-cli record --help' (--day, --from, --to,\n"
     "  --fingerprint, --station, --result, --job, --limit)\n"
     "  --html FILE    one web page instead, with its charts: it stands alone (no\n"
     "                 script, nothing fetched) and opens offline in any browser\n"
     "  --target N     the devices the job (--job) asks for, drawn against those made;\n"
     "                 by default the count of the record's job of that name\n"
     "  --record FILE  the record to read (see 'duplicon-cli history --help')\n"},
    {"verify",
     "usage: duplicon-cli verify FILE [--port TYPE:NUM] [--serial ROM] [--wait SECONDS] [--timeout SECONDS]\n"
     "                           [--expect FINGERPRINT] [--station NAME] [--operator NAME]\n"
     "                           [--json] [--pace] [--quiet]\n"
     "  Waits for a device, checks its type and size as a write would, reads back the\n"
     "  pages (and register) the image holds and compares them; writes nothing.\n"
     "  Exit status 0 only when the device holds the image; 1 with the first difference.\n"
     "  With several devices on the bus the first suitable one the search meets is\n"
     "  compared, and standard error says which.\n"
     "  --port TYPE:NUM     port to use (default: the window program's stored port)\n"
     "  --serial ROM        compare only the device with this ROM number (16 hex digits)\n"
     "  --wait SECONDS      give up when no device answers for this long (default 60, 0 = forever,\n"
     "                      otherwise at least 0.001)\n"
     "  --timeout SECONDS   give up a device whose read-back takes longer (default 120, 0 = none,\n"
     "                      otherwise at least 0.001)\n"
     "  --expect FINGERPRINT  the released image's fingerprint (16 or 64 hex digits): an image\n"
     "                      that differs is refused before any device is touched\n"
     "  --station NAME      the bench's name in the record (default: the host name)\n"
     "  --operator NAME     who checks, in the record (default: empty)\n"
     "  --record FILE       the production record that gets the device's row (see\n"
     "                      'duplicon-cli history --help')\n"
     "  --json              the device's result as one object, with the fields of write's log\n"
     "  --pace              leave 20 ms after each step, as the window program does\n"
     "  --quiet             only errors and differences: no progress, no line for a match\n"},
};

namespace {

// Every option of every command, and whether it takes a value. Which command
// takes which is for the command to say (Allowed), with a message that names
// the command.
constexpr std::pair<const char*, bool> kOptions[] = {{"--port", true},
                                                     {"--out", true},
                                                     {"--range", true},
                                                     {"--wait", true},
                                                     {"--count", true},
                                                     {"--serial", true},
                                                     {"--log", true},
                                                     {"--protect", true},
                                                     {"--timeout", true},
                                                     {"--hex", false},
                                                     {"--quiet", false},
                                                     {"--pace", false},
                                                     {"--help", false},
                                                     {"--no-verify", false},
                                                     {"--json", false},
                                                     {"--expect", true},
                                                     {"--plain-read", false},
                                                     {"--force", false},
                                                     {"--station", true},
                                                     {"--operator", true},
                                                     {"--ports", true},
                                                     {"--gang-worker", false},
                                                     {"--blank-only", false},
                                                     // The production record's.
                                                     {"--record", true},
                                                     {"--day", true},
                                                     {"--from", true},
                                                     {"--to", true},
                                                     {"--fingerprint", true},
                                                     {"--result", true},
                                                     {"--job", true},
                                                     {"--limit", true},
                                                     {"--csv", false},
                                                     // Jobs'.
                                                     {"--image", true},
                                                     {"--type", true},
                                                     // Reports'.
                                                     {"--html", true},
                                                     {"--target", true}};

// True only for an exact match with an option marked true in kOptions. Flags, unknown words and
// the joined form all give false: "--out" is true, "--json" and "--out=x" are not. Stopped relies
// on this to tell an option still waiting for its value from one that is not.
bool TakesValue(const std::string& word) {
    for (const auto& [name, value] : kOptions)
        if (value && word == name) return true;
    // A flag and a name that is not in the table end here alike, so a false result does not prove
    // that the option exists.
    return false;
}

// What the parser stopped at, in the words of the old messages: a value
// missing at the end, or a flag given a value (--json=1), which no command
// has ever taken.
std::string Stopped(const std::vector<std::string>& words) {
    // The end is looked at first, since an option left without its value can only be the last
    // word: any word after it would have been taken as the value. With the words "--json --out"
    // the answer is "option --out needs a value".
    if (!words.empty() && TakesValue(words.back())) return "option " + words.back() + " needs a value";
    // Looks for the first word written as --name=value, in the order typed, which is why the
    // caller passes the words and not the reversed copy given to the parser. For "--json=1" the
    // equals sign is at 6, the name is "--json", which takes no value, and the message is "unknown
    // option --json=1".
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        const auto equals = word.find('=');
        if (word.rfind("--", 0) != 0 || equals == std::string::npos) continue;
        // In "--log --a=b" the second word is the log's file name and must not be blamed. Looking
        // one word back is enough, because an option takes a single value.
        if (i > 0 && TakesValue(words[i - 1])) continue;  // a value, whatever it looks like
        const std::string name = word.substr(0, equals);
        if (TakesValue(name)) return "option " + name + " needs a value";
        // Quotes the whole word and not just the name: "unknown option --json" would puzzle
        // someone who knows that --json exists, while "--json=1" shows what was not accepted.
        return "unknown option " + word;
    }
    // The fallback for a stop that neither check above explains, so that error is never empty
    // after a failed parse. An empty error would let the caller go on as if no options had been
    // given.
    return "the command line cannot be read";
}

}  // namespace

// Never prints, exits or lets a CLI11 parse error out: each mistake comes back as text in error,
// and the caller passes it on to Usage. Options and portList are filled only at the very end, so
// with error set they are empty, whatever was on the command line, while positional may already
// hold some words. Whether the command exists, and whether it takes the options given, is not
// checked here.
Args Parse(int argc, char** argv) {
    Args a;
    // Also covers a program started with no arguments at all, where argc is 0. The command stays
    // empty in that case, and Usage answers an empty command with the general hint.
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) {
        a.error = "no command given";
        return a;
    }
    // Taken as it stands, even when it begins with dashes: "duplicon-cli --help" gives the command
    // "--help" and no options. The command must therefore come first, since an option typed before
    // it would be taken for the command.
    a.command = argv[1];
    std::vector<std::string> words;
    // Starts at 2, after the program and the command, so that the command does not turn up among
    // the positional words. The text is copied, so the result does not depend on argv staying
    // alive.
    for (int i = 2; i < argc && argv[i] != nullptr; ++i) words.emplace_back(argv[i]);

    // Made afresh for each call, so no results carry over from an earlier parse. It also owns the
    // option objects, which live as long as it does.
    CLI::App app;
    // The help texts are ours (the man page and the completion are made
    // from them): --help is an option like the others.
    app.set_help_flag();
    // The words that are no option come back in their order: the files, and
    // any unknown option, told below.
    app.allow_extras();
    // A file named /x on Windows is a file.
    app.allow_windows_style_options(false);
    // Pairs each name, dashes included, with the option CLI11 made for it, because that spelling
    // is the key used in a.options. The pointers belong to app and must not be kept beyond this
    // function.
    std::vector<std::pair<std::string, CLI::Option*>> given;
    // Registers every option for every command, so "show f --count 3" parses without complaint and
    // is left for Allowed to refuse. The gain is that the message can name the command, and that a
    // value is never mistaken for a file just because the command does not take its option.
    for (const auto& [name, takesValue] : kOptions) {
        // No variable is bound to the option: its values stay inside CLI11 until they are read
        // after the parse. A parse that fails halfway thus leaves nothing half set in the result.
        CLI::Option* option = takesValue ? app.add_option(name) : app.add_flag(name);
        // The last of a repeated option counts; every --port is kept.
        option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        // Without this CLI11 would accept a value joined to a flag, and "--json=0" would be taken,
        // although the result only records that a flag was present. With it such a word raises a
        // parse error, which Stopped then puts into words.
        if (!takesValue) option->disable_flag_override();
        given.emplace_back(name, option);
    }
    // This form of parse takes words from the end of the vector, so "--out f" has to be handed
    // over as "f", "--out". In the typed order the value would be met before its option. A copy is
    // reversed because the parser changes the vector it is given, and Stopped still needs the
    // words as typed.
    std::vector<std::string> backwards(words.rbegin(), words.rend());  // as CLI11 takes them
    bool stopped = false;
    try {
        app.parse(backwards);
    } catch (const CLI::ParseError&) {
        // The exception's own text is dropped, and only the fact is kept: the message is chosen
        // below, once the leftover words have been looked at.
        stopped = true;
    }
    // Those before where the parser stopped: an unknown option comes first.
    for (const std::string& word : app.remaining()) {
        // Tests for two dashes at the very start of the word. A word with a single dash, such as
        // "-x", is not refused here but counts as positional, and a file whose name begins with
        // two dashes has to be given as "./--name".
        if (word.rfind("--", 0) == 0) {
            a.error = "unknown option " + word;
            // Returns at the first unknown option, before stopped is looked at. For "read --bogus
            // --json=1" the answer is therefore "unknown option --bogus", the earlier of the two
            // mistakes.
            return a;
        }
        // The order typed is kept, which matters to commands that take more than one word, such as
        // "job open NAME". How many words a command needs is for the command to check.
        a.positional.push_back(word);
    }
    // Has to come before the options are copied out: after a stop CLI11 may hold those that
    // preceded the mistake, and passing them on would look like a complete command line.
    if (stopped) {
        a.error = Stopped(words);
        return a;
    }
    for (const auto& [name, option] : given) {
        // An option that was not given gets no entry at all, not an empty one. That is how
        // ParseSeconds tells an absent option, which gets the fallback, from one whose text is
        // bad.
        if (option->count() == 0) continue;
        const std::vector<std::string>& values = option->results();
        const bool takesValue = TakesValue(name);
        // With "--range 0-3 --range 4-7" the entry is "4-7". A flag is stored as an empty string
        // even though CLI11 holds a text for it, so test a flag by whether its key is there and
        // not by its value.
        a.options[name] = takesValue && !values.empty() ? values.back() : "";
        // The one option whose repeats all matter, since several ports make a gang. "--port 1:0
        // --port 1:1" gives the list 1:0, 1:1, while the entry in options is just 1:1. The
        // comma-separated text of --ports is not split or added here; it stays in options as one
        // string.
        if (name == "--port") a.portList = values;
    }
    return a;
}

// Writes to standard error only, so a program reading JSON lines from standard output is not
// disturbed. It prints a pointer to the help and not the help text itself. The status is returned
// and the process is not ended here, so the caller can write "return Usage(...)".
int Usage(const std::string& why, const std::string& command) {
    // The mistake stays on the screen: the help is one command away.
    std::cerr << "duplicon-cli: " << why << "\n";
    // A mistyped command, or the default empty one, has no entry in kHelp and gets the general
    // hint, so the user is never sent to the help of a command that does not exist.
    if (kHelp.count(command))
        std::cerr << "See 'duplicon-cli " << command << " --help'.\n";
    else
        std::cerr << "See 'duplicon-cli --help' for the commands.\n";
    return ExitUsage;
}

// Checks names only, not values or positional words. The options are walked in the map's
// alphabetical order and not as typed: when a command takes neither --pace nor --hex and both were
// given, bad becomes "--hex". It is left untouched when the result is true, and an Args without
// options always passes.
bool Allowed(const Args& a, std::initializer_list<const char*> names, std::string& bad) {
    for (const auto& [name, value] : a.options) {
        bool ok = false;
        // The names need their dashes, as in "--port", to match the keys Parse stored. The
        // comparison is by content, since one side is a std::string, so it does not matter where
        // the literals live.
        for (const char* n : names) ok = ok || name == n;
        if (!ok) {
            bad = name;
            return false;
        }
    }
    return true;
}

// Three outcomes have to be kept apart: absent gives the fallback, a good number gives its bound,
// and anything else gives nullopt, which the caller must treat as bad usage and not as "no bound".
// The fallback is returned as it is, without passing through SecondsBound.
std::optional<std::chrono::milliseconds> ParseSeconds(const Args& a, const std::string& name,
                                                      std::chrono::milliseconds fallback) {
    auto it = a.options.find(name);
    if (it == a.options.end()) return fallback;
    // The checks that follow settle the shape: "5", "1.5" and ".5" pass, while "-5" fails on its
    // sign, "1e3" on its letter, and "1.2.3" because its first and last points are at different
    // places.
    const std::string& text = it->second;
    // Digits and one point only: strtod would also take "nan", "inf", hex
    // and exponents, none of which a person means by a number of seconds.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos ||
        text.find('.') != text.rfind('.') || text == ".")
        return std::nullopt;
    try {
        // Digits alone can still be too much: several hundred of them overflow a double, and stod
        // then throws out_of_range, which is caught below and becomes nullopt. Without the catch,
        // a long typing error would end the program.
        return SecondsBound(std::stod(text));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Kept apart from the text parsing so that a bound which is already a number goes through the same
// limits. The caller has to treat a result of 0 ms as "no limit" and not as a deadline that has
// already passed.
std::optional<std::chrono::milliseconds> SecondsBound(double seconds) {
    // The finite test is needed for NaN, since every comparison with NaN is false and it would
    // slip through both limits to llround, whose result is then unspecified. The upper limit also
    // keeps the product small: 604800 seconds are 604,800,000 ms, far within a long long.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > kMaxSeconds) return std::nullopt;
    // 0 is the one way to say "no bound": a value that would round to it
    // (0.0001) is a bound too short to keep, not a wish to wait for ever.
    if (seconds > 0 && seconds < kMinSeconds) return std::nullopt;
    // Rounds because many decimal fractions have no exact double: 1.005 * 1000 comes out just
    // below 1005, and a plain cast would make it 1004. The smallest value let through, 0.001,
    // becomes 1 ms, so only a true 0 ends up as 0.
    return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000)));
}

// Strips spaces, tabs, carriage returns and line feeds from both ends and keeps those in between.
// The carriage return matters for lines from files with Windows line ends, where it is left over
// once the line feed has been split off.
std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    // Covers the empty string and one made of blanks only. Without it substr would be given npos
    // as its start and throw out_of_range.
    if (first == std::string::npos) return "";
    // The length is last - first + 1, as both positions belong to the result. For two spaces, "a
    // b" and a line feed, first is 2 and last is 4, which gives 3 characters. The second search
    // cannot fail, because the first one found a character to keep.
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}
