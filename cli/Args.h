// Command-line words of duplicon-cli: parsing, help texts, and the small
// helpers every command shares.
#pragma once

#include <chrono>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern const char* kUsage;
extern const std::map<std::string, std::string> kHelp;

struct Args {
    std::string command;
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;  // "--name" -> value ("" for flags), the last given
    std::vector<std::string> portList;           // every --port given, in order
    std::string error;
};

// Sorts the words of the command line (argv[0] is the program) into the
// command, its options and its other words, with CLI11. Checks only the
// shape: known option names, and a value after those that take one (the next
// word, whatever it looks like, or --name=value); `error` says what is wrong.
// No I/O, any input.
Args Parse(int argc, char** argv);
// Says why on the error stream, then the command's help; returns ExitUsage.
int Usage(const std::string& why, const std::string& command = "");
// False with the first option of `a` that is not among `names`.
bool Allowed(const Args& a, std::initializer_list<const char*> names, std::string& bad);
// The longest --wait or --timeout taken, in seconds (a week): anything longer
// is a typing error, and 0 already means no bound.
inline constexpr double kMaxSeconds = 604800;
// The shortest bound other than 0: the clock counts milliseconds.
inline constexpr double kMinSeconds = 0.001;
// A number of seconds as a bound: 0 (none), or kMinSeconds to kMaxSeconds,
// rounded to the millisecond; nullopt for anything else.
std::optional<std::chrono::milliseconds> SecondsBound(double seconds);
// The option `name` in seconds, `fallback` when it is absent; nullopt when
// it is not a plain number accepted by SecondsBound (so nan, inf and 1e300,
// which would overflow the conversion and wait for ever, are refused).
std::optional<std::chrono::milliseconds> ParseSeconds(const Args& a, const std::string& name,
                                                      std::chrono::milliseconds fallback);
std::string Trimmed(const std::string& s);
