/*
 * Cuts the output that Pump has buffered into lines, and quotes words for a Windows command line.
 * TakeLine reads nothing itself, so a caller pumps first and then takes lines until nullopt.
 */
#include "bus/Process.h"

std::optional<std::string> ChildProcess::TakeLine(bool err) {
    std::string& buffer = err ? err_ : out_;
    const size_t end = buffer.find('\n');
    if (end == std::string::npos) {
        // The rest of an unfinished line may still come while the stream is open.
        if (StreamOpen(err) || buffer.empty()) return std::nullopt;
        std::string last = std::move(buffer);
        buffer.clear();
        return last;
    }
    std::string line = buffer.substr(0, end);
    buffer.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string WindowsCommandWord(const std::string& word) {
    if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) return word;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: there each stands for half.
        if (c == '"') backslashes = backslashes * 2 + 1;
        // For a\"b the one backslash becomes 1 * 2 + 1 = 3 before the quote; before other
        // characters the count goes out unchanged.
        quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // The closing quote follows them.
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}
