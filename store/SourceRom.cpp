#include "store/SourceRom.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "bus/Platform.h"
#include "store/CopyImageFile.h"

namespace {

constexpr std::string_view kKey = "SOURCE ROM=";

bool StartsWithKey(std::string_view line) {
    if (line.size() < kKey.size()) return false;
    for (size_t i = 0; i < kKey.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(line[i])) != kKey[i]) return false;
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<std::string> SourceRomOfText(std::string_view text) {
    // The loader ends the image at its first zero byte; so does this key.
    text = text.substr(0, text.find('\0'));
    while (!text.empty()) {
        const size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!StartsWithKey(line)) continue;
        const std::string_view value = Trim(line.substr(kKey.size()));
        if (value.size() != 16) return std::nullopt;
        std::string rom;
        for (char c : value) {
            if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
            rom += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return rom;
    }
    return std::nullopt;
}

std::optional<std::string> SourceRomOfFile(const std::string& path) {
    // Windows opens a narrow name in the local code page: a name outside
    // ASCII would not be found, and the master on the bus not passed over.
    std::ifstream in(Utf8Path(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return SourceRomOfText(text.str());
}

std::string ImageFileTextWithSource(const PageList& list, const std::string& rom) {
    std::string text = ImageFileText(list);
    if (!rom.empty()) text += std::string(kKey) + rom + "\r\n";
    return text;
}
