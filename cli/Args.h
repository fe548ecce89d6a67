// Command-line words of duplicon-cli: parsing, help texts, and the small
// helpers every command shares.
#pragma once

#include <chrono>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliOperator.h"

extern const char* kUsage;
extern const std::map<std::string, std::string> kHelp;

struct Args {
    std::string command;
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;  // "--name" -> value ("" for flags)
    std::string error;
};

Args Parse(int argc, char** argv);
// Says why on the error stream, then the command's help; returns ExitUsage.
int Usage(const std::string& why, const std::string& command = "");
// False with the first option of `a` that is not among `names`.
bool Allowed(const Args& a, std::initializer_list<const char*> names, std::string& bad);
// --wait in seconds (default 60); nullopt when it is not a number of seconds.
std::optional<std::chrono::milliseconds> ParseWait(const Args& a);
std::string Trimmed(const std::string& s);
// A progress bar on the error stream, only on a terminal and without --quiet.
void Progress(const CliOperator& op, const std::string& what, int done, int total);
