// Feeds arbitrary argument lists to duplicon-cli's parser: words separated by
// NUL bytes, as the shell hands them over.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/Args.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words{"duplicon-cli"};
    for (size_t pos = 0; pos <= input.size() && words.size() < 64;) {
        size_t end = input.find('\0', pos);
        if (end == std::string::npos) end = input.size();
        words.push_back(input.substr(pos, end - pos));
        pos = end + 1;
    }
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    (void)Parse(static_cast<int>(words.size()), argv.data());
    return 0;
}
