// The few calls whose form differs between Windows and the rest: file names,
// the environment, local time, the command line, the system's beep. Inside
// the program every file name is UTF-8 text; these turn it into what the
// system wants.
#pragma once

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The file system path of UTF-8 text. A plain std::string would be read in
// the ANSI code page on Windows, which cannot name every file.
inline std::filesystem::path Utf8Path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The UTF-8 text of a path.
inline std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

#if defined(_WIN32)
// UTF-8 text as the system's wide calls take it, and back.
std::wstring WideText(const std::string& utf8);
std::string Utf8Text(const std::wstring& wide);
#endif

// std::fopen of a UTF-8 name; errno tells why on failure.
std::FILE* OpenFile(const std::string& utf8, const char* mode);

// The environment variable `name` as UTF-8, or nullopt when it is not set.
std::optional<std::string> GetEnv(const char* name);

// Sets (or with nullopt removes) an environment variable of this process.
void SetEnv(const char* name, const std::optional<std::string>& value);

// Local time of `t`; false when the system cannot convert it.
bool LocalTime(std::time_t t, std::tm& out);

// The program's arguments after its own name, in UTF-8. On Windows they are
// taken from the wide-character command line, since `argv` holds them in the
// ANSI code page; elsewhere `argv` is used as it is.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Text of the C library's error number.
std::string ErrorText(int error);

// True when the standard error stream is a terminal (progress bars go there).
bool StderrIsTerminal();
bool StdoutIsTerminal();
// Lets the console on standard error take a terminal's cursor movements (a
// gang redraws its lines of ports in place); a terminal elsewhere does.
void AllowCursorControl();
// The width in columns of the terminal on standard error, asked afresh at
// every call so a resized window is followed; 0 when it does not say.
int TerminalColumns();
// This computer's name on the network, "" when the system does not say.
std::string HostName();
