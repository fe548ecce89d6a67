#include "cli/ImageCheck.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string_view>
#include <vector>

#include "bus/Platform.h"
#include "store/CopyImageFile.h"

namespace {

// Keeps what the loader says instead of showing it: the command words the
// message itself.
class SilentOperator : public Operator {
public:
    std::vector<std::string> said;
    void MessageBeep(BeepKind) override {}
    void PlainMessage(const std::string& text) override { said.push_back(text); }
    void WarningBox(const std::string& text, const std::string&) override { said.push_back(text); }
    void InformationBox(const std::string&, const std::string&) override {}
    void ErrorBox(const std::string& text, const std::string&) override { said.push_back(text); }
    bool RetryCancelBox(const std::string&, const std::string&) override { return false; }
    bool QuestionBox(const std::string&, const std::string&) override { return false; }
    void ShowPortDialog(PortForm&) override {}
    std::optional<std::string> AskSaveFileName(const FileDialogOptions&) override { return std::nullopt; }
    std::optional<std::string> AskOpenFileName(const FileDialogOptions&) override { return std::nullopt; }
    void Quit(int) override {}
};

struct KeyLine {
    int line = 0;
    std::string value;
};

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// The line of each key's first occurrence, counted as the loader splits
// lines (CR LF, CR and LF each end one; the text stops at a zero byte).
std::map<std::string, KeyLine> KeyLines(std::string_view text) {
    const size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    std::map<std::string, KeyLine> keys;
    size_t pos = 0;
    int number = 0;
    while (pos < text.size()) {
        ++number;
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end;
        if (pos < text.size())
            pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        keys.emplace(Lower(line.substr(0, equals)), KeyLine{number, std::string(line.substr(equals + 1))});
    }
    return keys;
}

// The line the loader stopped at: the first key, in the loader's order
// (register, then pages upwards), whose value does not give its bytes.
std::optional<std::pair<KeyLine, std::string>> BadLine(std::string_view text) {
    const auto keys = KeyLines(text);
    for (int k = -1; k <= 32766; ++k) {
        char key[24];
        if (k < 0)
            std::snprintf(key, sizeof key, "application register");
        else
            std::snprintf(key, sizeof key, "page %.3d", k);
        const auto found = keys.find(key);
        if (found == keys.end() || found->second.value.empty()) {
            if (k >= 255) break;
            continue;
        }
        unsigned char bytes[32];
        const int16_t want = k < 0 ? 8 : 32;
        if (ConvertToBin(found->second.value, bytes, want) != want) {
            std::string shown = k < 0 ? "APPLICATION REGISTER" : std::string("Page ") + (key + 5);
            return std::make_pair(found->second, shown);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> CheckImageFile(const std::string& path) {
    std::error_code ec;
    const auto p = Utf8Path(path);
    if (std::filesystem::is_directory(p, ec))
        return "image file " + path + " is a folder: give the copy image file (.pkf) itself";
    std::FILE* file = OpenFile(path, "rb");
    if (file == nullptr) return "cannot open image file " + path + ": " + ErrorText(errno);
    std::string text;
    std::vector<char> chunk(65536);
    size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) text.append(chunk.data(), got);
    const bool failed = std::ferror(file) != 0;
    const int reason = errno;
    std::fclose(file);
    if (failed) return "cannot read image file " + path + ": " + ErrorText(reason);

    PageList list;
    int16_t pageCount = 0;
    SilentOperator op;
    ImageLoadTarget target{list, pageCount, op, {}};
    const bool loaded = LoadPuckletText(text, target);
    if (!op.said.empty()) {
        if (const auto bad = BadLine(text)) {
            const int bytes = bad->second == "APPLICATION REGISTER" ? 8 : 32;
            return "image file " + path + ", line " + std::to_string(bad->first.line) + ": " + bad->second +
                   " does not hold " + std::to_string(bytes) +
                   " bytes of two hexadecimal digits each: correct the line or read the source again";
        }
        return "image file " + path + " cannot be loaded: " + op.said.front();
    }
    if (!loaded)
        return "image file " + path +
               " holds no page and no application register: is it a copy image file (.pkf)?";
    return std::nullopt;
}

std::optional<std::string> CheckWritable(const std::string& path) {
    std::error_code ec;
    const auto p = Utf8Path(path);
    if (std::filesystem::is_directory(p, ec))
        return "cannot write " + path + ": it is a folder, give a file name";
    auto folder = p.parent_path();
    if (folder.empty()) folder = ".";
    const auto u8 = folder.u8string();
    const std::string shown(u8.begin(), u8.end());
    if (std::filesystem::exists(folder, ec) && !std::filesystem::is_directory(folder, ec))
        return "cannot write " + path + ": " + shown + " is a file, not a folder";
    if (!std::filesystem::is_directory(folder, ec))
        return "cannot write " + path + ": the folder " + shown + " does not exist; create it first";
    // Only trying tells whether the folder takes new files (rights, a
    // read-only mount, an ACL): a probe file, removed at once.
    for (int i = 0; i < 100; ++i) {
        const auto probe = folder / (".duplicon-probe-" + std::to_string(i));
        if (std::filesystem::exists(probe, ec)) continue;
        const auto probeText = probe.u8string();
        std::FILE* f = OpenFile(std::string(probeText.begin(), probeText.end()), "wb");
        if (f == nullptr) {
            return "cannot write " + path + ": the folder " + shown + " does not take new files (" +
                   ErrorText(errno) + ")";
        }
        std::fclose(f);
        std::filesystem::remove(probe, ec);
        return std::nullopt;
    }
    return std::nullopt;  // the save itself reports what stands in its way
}
