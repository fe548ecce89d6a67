/*
 * Wraps the system calls that differ by platform in two sets of functions, of which _WIN32
 * compiles one. In the Windows set, UTF-8 names and values pass through WideText on their way to
 * the wide calls, and results come back through Utf8Text. The other set hands the bytes on
 * unchanged. Failures come back as plain values such as a null pointer, nullopt, 0 or an empty
 * string.
 */
#include "bus/Platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#if defined(_WIN32)

std::wstring WideText(const std::string& utf8) {
    if (utf8.empty()) return {};
    // The first call only measures and the second fills. The explicit length leaves the terminator
    // out of the count, and a failed measurement gives an empty string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string Utf8Text(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr,
                            nullptr);
    return text;
}

std::FILE* OpenFile(const std::string& utf8, const char* mode) {
    std::FILE* file = nullptr;
    const errno_t error = _wfopen_s(&file, WideText(utf8).c_str(), WideText(mode).c_str());
    if (error != 0) {
        // _wfopen_s returns its error code, which goes into errno so that callers find the reason
        // there, as after fopen.
        errno = error;
        return nullptr;
    }
    return file;
}

std::optional<std::string> GetEnv(const char* name) {
    // The environment's own wide text: the narrow copy holds ANSI text.
    const std::wstring wideName = WideText(name);
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD n = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    // The measured size counts the terminator but a successful read does not: "abc" gives 4, then
    // 3. A result of size or more means the value grew between the two calls.
    if (n >= size) return std::nullopt;
    value.resize(n);
    return Utf8Text(value.c_str());
}

void SetEnv(const char* name, const std::optional<std::string>& value) {
    // The C library keeps a copy of the environment of its own, which
    // getenv reads: both are set.
    const std::wstring wideName = WideText(name);
    _wputenv_s(wideName.c_str(), value ? WideText(*value).c_str() : L"");
    // This call must come second: _wputenv_s removes a variable given an empty value, and this one
    // puts it back as set but empty.
    SetEnvironmentVariableW(wideName.c_str(), value ? WideText(*value).c_str() : nullptr);
}

bool LocalTime(std::time_t t, std::tm& out) {
    return localtime_s(&out, &t) == 0;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
        return args;
    }
    for (int i = 1; i < count; ++i) args.push_back(Utf8Text(wide[i]));
    // The array and its strings are one block, so it is freed only after every argument has been
    // copied.
    LocalFree(wide);
    return args;
}

bool StderrIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

void AllowCursorControl() {
    // A console of Windows 10 and later moves the cursor as a terminal does
    // once asked; an older one shows the sequences as text.
    const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    // With standard error redirected to a file GetConsoleMode fails, and nothing is changed.
    if (GetConsoleMode(console, &mode)) SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

bool StdoutIsTerminal() {
    return _isatty(_fileno(stdout)) != 0;
}

int TerminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
    // Both edges are inclusive, so a window from 0 to 79 is 80 columns wide.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

std::string HostName() {
    wchar_t name[256] = {};
    DWORD size = 256;
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return "";
    return Utf8Text(name);
}

std::string ErrorText(int error) {
    char text[256] = {};
    if (strerror_s(text, sizeof text, error) != 0) return "error " + std::to_string(error);
    return text;
}

#else

std::FILE* OpenFile(const std::string& utf8, const char* mode) {
    return std::fopen(utf8.c_str(), mode);
}

std::optional<std::string> GetEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    // Copied at once, since a later setenv may invalidate the pointer getenv gave.
    return std::string(value);
}

void SetEnv(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

bool LocalTime(std::time_t t, std::tm& out) {
    return localtime_r(&t, &out) != nullptr;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    // With argc 0 there is no program name to skip, and the range stays empty.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void AllowCursorControl() {}

bool StderrIsTerminal() {
    return ::isatty(2) != 0;
}

bool StdoutIsTerminal() {
    return ::isatty(1) != 0;
}

int TerminalColumns() {
    winsize size{};
    if (::ioctl(2, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

std::string HostName() {
    char name[256] = {};
    // A truncated name may come without a terminator; the last zeroed byte, kept out of the
    // length, supplies it.
    if (::gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

#endif
