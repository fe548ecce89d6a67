/*
 * Keeps a settings file in memory as a list of lines and edits it line by line, so text it does
 * not understand survives a save. The constructor splits the file into lines_, Find scans them and
 * parses just the line that matches, and SetDword and SetText build a finished line for SetLine to
 * put in place. Changes stay in memory until Save joins the lines and writes them out. An empty
 * lines_ stands for a file that is absent, refused or damaged, and the first change then supplies
 * the header. The two path functions at the end choose which file to open.
 */
#include "store/SettingsFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/Numbers.h"
#include "bus/Platform.h"
#include "store/CopyImageFile.h"
#include "store/FilePlatform.h"

namespace {

constexpr const char* Header = "Windows Registry Editor Version 5.00";

// Folds only A to Z, byte by byte and whatever the locale, so characters outside ASCII must match
// exactly.
bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A quoted string starting at `pos` (on the opening quote), with the export
// format's escapes \\ and \". Moves `pos` past the closing quote.
bool ReadQuoted(const std::string& line, size_t& pos, std::string& out) {
    if (pos >= line.size() || line[pos] != '"') return false;
    out.clear();
    for (++pos; pos < line.size(); ++pos) {
        const char c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        // The character after a backslash is taken literally, whichever it is, so an escaped quote
        // does not end the string. A backslash at the very end leaves the string unclosed, which
        // is a failure.
        if (c == '\\') {
            if (++pos >= line.size()) return false;
        }
        out += line[pos];
    }
    return false;
}

// The inverse of ReadQuoted: a\b is written as "a\\b" and read back as a\b.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The name of a value line, or false when the line is no value line.
bool ValueName(const std::string& line, std::string& name, size_t& afterEquals) {
    size_t pos = 0;
    if (!ReadQuoted(line, pos, name)) return false;
    // In "PortNum"=dword:00000001 the closing quote is at index 8, so pos is now 9, on the equals
    // sign, and afterEquals becomes 10.
    if (pos >= line.size() || line[pos] != '=') return false;
    afterEquals = pos + 1;
    return true;
}

// A malformed number or an unclosed text gives nullopt, whereas data of another form, such as
// hex:, gives a value of type Other.
std::optional<SettingValue> ParseValue(const std::string& line, size_t pos) {
    SettingValue value;
    const std::string data = line.substr(pos);
    if (data.rfind("dword:", 0) == 0) {
        const std::string digits = data.substr(6);
        // Eight hexadecimal digits fill exactly 32 bits, so the sum below cannot overflow.
        if (digits.size() != 8) return std::nullopt;
        uint32_t number = 0;
        for (char c : digits) {
            const uint8_t digit = HexCharToByte(c);
            if (digit == 255) return std::nullopt;
            number = number * 16 + digit;
        }
        value.type = SettingType::Dword;
        // The bits are kept and the sign follows from them: ffffffff becomes -1, which DwordLine
        // writes as ffffffff again.
        value.number = static_cast<int32_t>(number);
        return value;
    }
    if (!data.empty() && data[0] == '"') {
        size_t quoted = pos;
        if (!ReadQuoted(line, quoted, value.text) || quoted != line.size()) return std::nullopt;
        value.type = SettingType::Text;
        return value;
    }
    value.type = SettingType::Other;
    return value;
}

std::string DwordLine(const std::string& name, int32_t value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<uint32_t>(value));
    return Quoted(name) + "=dword:" + digits;
}

bool IsKeyLine(const std::string& line) {
    return !line.empty() && line[0] == '[';
}

}  // namespace

SettingsFile::SettingsFile(std::string path) : path_(std::move(path)) {
    if (path_.empty()) return;
    // Read without waiting: a named pipe or a device put in the file's place
    // would hold the program at its start for ever.
    std::string text;
    const fileio::ReadResult read = fileio::ReadRegularFile(Utf8Path(path_), kMaxSettingsBytes, text);
    if (read.status == fileio::ReadStatus::NotRegular || read.status == fileio::ReadStatus::TooLarge) {
        problem_ =
            "the settings file " + path_ + " is " +
            (read.status == fileio::ReadStatus::TooLarge ? std::string("larger than 1 MiB")
                                                         : std::string(read.kind) + ", not a regular file") +
            "; it is neither read nor written";
        damaged_ = true;
        return;
    }
    if (read.status != fileio::ReadStatus::Read) return;
    // Kept before the byte order mark is removed, because Save compares it with the text it would
    // write. A file with a mark or with bare line feeds therefore differs and is rewritten without
    // the mark and with CR LF.
    read_ = text;
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);

    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        // Steps over the line feed. After a last line without one, pos lies beyond the end and the
        // loop stops; a final line feed adds no empty line.
        pos = end + 1;
    }
    if (lines.empty() || lines[0] != Header) {
        damaged_ = true;
        return;
    }
    lines_ = std::move(lines);
}

std::optional<SettingValue> SettingsFile::Find(const std::string& key, const std::string& name) const {
    const std::string keyLine = "[" + key + "]";
    bool inKey = false;
    for (const std::string& line : lines_) {
        if (IsKeyLine(line)) {
            inKey = SameText(line, keyLine);
            continue;
        }
        std::string lineName;
        size_t afterEquals = 0;
        if (inKey && ValueName(line, lineName, afterEquals) && SameText(lineName, name)) {
            // The first match decides, even when its data cannot be parsed. A key that appears in
            // several sections is searched in all of them up to that match.
            return ParseValue(line, afterEquals);
        }
    }
    return std::nullopt;
}

void SettingsFile::SetDword(const std::string& key, const std::string& name, int32_t value) {
    SetLine(key, name, DwordLine(name, value));
}

bool SettingsFile::SetText(const std::string& key, const std::string& name, const std::string& text) {
    // One value a line: a line break would end the value in the middle.
    if (text.find_first_of("\r\n") != std::string::npos) return false;
    SetLine(key, name, Quoted(name) + "=" + Quoted(text));
    return true;
}

void SettingsFile::SetLine(const std::string& key, const std::string& name, const std::string& line) {
    // Without the header the saved file would count as damaged when next read. It also makes
    // lines_.back() below valid.
    if (lines_.empty()) lines_ = {Header};
    const std::string keyLine = "[" + key + "]";
    size_t keyAt = lines_.size();
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (IsKeyLine(lines_[i]) && SameText(lines_[i], keyLine)) {
            keyAt = i;
            break;
        }
    }
    if (keyAt == lines_.size()) {
        if (!lines_.back().empty()) lines_.emplace_back();
        lines_.push_back(keyLine);
        lines_.push_back(line);
        return;
    }
    // New values go after the key's last non-blank line.
    size_t insertAt = keyAt + 1;
    // The scan stops at the next key line, so a value of the same name under another key is not
    // touched. With the key at 2, a value at 3, a blank at 4 and the next key at 5, insertAt goes
    // from 3 to 4 and the new line lands before the blank.
    for (size_t i = keyAt + 1; i < lines_.size() && !IsKeyLine(lines_[i]); ++i) {
        std::string lineName;
        size_t afterEquals = 0;
        if (ValueName(lines_[i], lineName, afterEquals) && SameText(lineName, name)) {
            lines_[i] = line;
            return;
        }
        if (!lines_[i].empty()) insertAt = i + 1;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
}

std::string SettingsFile::Text() const {
    std::string text;
    for (const std::string& line : lines_) text += line + "\r\n";
    return text;
}

bool SettingsFile::Save() const {
    // A file with a recorded problem was never read, so replacing it would destroy something
    // unknown.
    if (path_.empty() || !problem_.empty()) return false;
    // A save waits for the disk twice; the program saves its settings at
    // every exit, mostly to the very text the file already has.
    if (read_ && *read_ == Text()) return true;
    std::error_code ec;
    const std::filesystem::path folder = Utf8Path(path_).parent_path();
    // The error code only keeps this call from throwing; if the folder is still missing, the write
    // below reports the failure.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    std::string error;
    return WriteFileAtomically(path_, Text(), error);
}

namespace {

std::string Env(const char* name) {
    return GetEnv(name).value_or("");
}

}  // namespace

std::string UserSettingsPath() {
    // A variable set to an empty string counts as unset here and in the steps below, so the next
    // choice applies.
    if (const std::string path = Env("DUPLICON_USER_SETTINGS"); !path.empty()) return path;
    if (const std::string config = Env("XDG_CONFIG_HOME"); !config.empty()) {
        return config + "/duplicon/settings.reg";
    }
    if (const std::string home = Env("HOME"); !home.empty()) return home + "/.config/duplicon/settings.reg";
    return "";
}

std::string MachineSettingsPath() {
    if (const std::string path = Env("DUPLICON_MACHINE_SETTINGS"); !path.empty()) return path;
    return "/etc/duplicon/driver.reg";
}
