#include "store/CopyImageFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/Numbers.h"
#include "bus/Platform.h"
#include "read/Packets.h"
#include "store/FilePlatform.h"
#include "store/SourceRom.h"

int16_t ConvertToBin(std::string_view value, unsigned char* buffer, int16_t capacity) {
    int16_t stored = 0;
    int chars = 0;
    unsigned accumulator = 0;
    char last = 0;

    const auto endToken = [&]() -> bool {
        if (chars == 0) return true;
        if (stored >= capacity) return false;
        buffer[stored++] =
            chars == 2 ? static_cast<unsigned char>(accumulator) : static_cast<unsigned char>(last);
        chars = 0;
        accumulator = 0;
        return true;
    };

    for (const char c : value) {
        if (c == ' ') {
            if (!endToken()) return -1;
            continue;
        }
        const uint8_t digit = HexCharToByte(c);
        if (digit == 255) {
            if (chars > 0) return -1;
        } else {
            if (chars == 2) return -1;
            accumulator = accumulator * 16 + digit;
        }
        last = c;
        ++chars;
    }
    if (!endToken()) return -1;
    return stored;
}

std::string ImageFileText(const PageList& list, const char* lineEnd) {
    std::string text;
    char piece[32];
    for (int16_t row = 0; row < list.Count(); ++row) {
        const PageInfo& info = list.Row(row);
        if (info.Kind == KindAppRegister) {
            text += "APPLICATION REGISTER=";
        } else {
            std::snprintf(piece, sizeof piece, "Page %.3d=", info.PageNum);
            text += piece;
        }
        const int length =
            info.Length < 0 ? 0 : std::min<int>(info.Length, static_cast<int>(info.Data.size()));
        for (int i = 0; i < length; ++i) {
            std::snprintf(piece, sizeof piece, "%.2X ", info.Data[static_cast<size_t>(i)]);
            text += piece;
        }
        text += lineEnd;
    }
    return text;
}

namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// A line as a message may quote it: printable ASCII only, and not too long.
std::string Quoted(std::string_view line) {
    constexpr size_t Shown = 40;
    std::string text = "\"";
    for (size_t i = 0; i < line.size() && i < Shown; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    if (line.size() > Shown) text += "...";
    return text + "\"";
}

struct KeyLine {
    std::string_view value;
    std::string_view key;  // as written
    int line = 0;
};

// What the loader reads of a text: the first value of each key (keys in
// lower case), and the lines it cannot use at all.
struct KeyedText {
    std::unordered_map<std::string, KeyLine> values;
    std::vector<ImageLineNote> notes;
};

KeyedText KeyedValues(std::string_view text) {
    KeyedText keyed;
    size_t pos = 0;
    int number = 0;
    while (pos < text.size()) {
        ++number;
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        // CR LF, a lone CR and a lone LF all end a line.
        pos = end;
        const bool ended = pos < text.size();
        if (ended) {
            const bool crlf = text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n';
            pos += crlf ? 2 : 1;
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            if (line.find_first_not_of(' ') == std::string_view::npos) continue;
            keyed.notes.push_back({number,
                                   ended ? Quoted(line) + " has no '=': not a line of the image, passed over"
                                         : "the file ends inside the line " + Quoted(line) +
                                               ", which has no '=': it was cut off; passed over",
                                   !ended});
            continue;
        }
        const auto [at, fresh] = keyed.values.emplace(
            Lower(line.substr(0, equals)), KeyLine{line.substr(equals + 1), line.substr(0, equals), number});
        if (!fresh)
            keyed.notes.push_back({number, "a second line for " + Quoted(line.substr(0, equals)) + " (line " +
                                               std::to_string(at->second.line) + " counts): passed over"});
    }
    return keyed;
}

std::string KeyOf(int16_t k) {
    if (k == -1) return "application register";
    char key[24];
    std::snprintf(key, sizeof key, "page %.3d", k);
    return key;
}

// The key as the writer writes it.
std::string ShownKey(int16_t k) {
    if (k == -1) return "APPLICATION REGISTER";
    char key[24];
    std::snprintf(key, sizeof key, "Page %.3d", k);
    return key;
}

std::unique_ptr<PageInfo> NewRow(int16_t k) {
    auto info = std::make_unique<PageInfo>();
    const bool reg = k == -1;
    info->PageNum = k;
    info->Kind = reg ? KindAppRegister : KindPage;
    info->Length = reg ? 8 : 32;
    info->Redirect = -1;
    info->Strong = true;
    info->ByteClass.fill(ClassNone);
    info->Caption = reg ? "Application Register " : "Page " + Format2d(k);
    return info;
}

// The key counter is signed 16-bit and steps on past every key it loads: it
// may look at keys up to 32766 and then stop at 32767, the last value it can
// hold. A page 32767 could only be counted past by overflowing, and no device
// has it (page counts are 16-bit too).
constexpr int16_t LastScanKey = 32766;

// Row indexes are signed 16-bit as well, so the list holds at most 32767
// rows; the register row and pages 0..32766 would be one more, and no device
// has both (the register comes only with a single page).
constexpr int16_t MaxRows = std::numeric_limits<int16_t>::max();

// The page number of a key written as the writer writes it ("page 256"), -1
// for any other key.
long PageOfKey(const std::string& key) {
    constexpr std::string_view Prefix = "page ";
    if (key.size() < Prefix.size() + 3 || key.size() > Prefix.size() + 9 || key.compare(0, 5, Prefix) != 0)
        return -1;
    long page = 0;
    for (size_t i = Prefix.size(); i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9') return -1;
        page = page * 10 + (key[i] - '0');
    }
    char canonical[32];
    std::snprintf(canonical, sizeof canonical, "page %.3ld", page);
    return key == canonical ? page : -1;
}

// Why a key line that the scan never asked for was passed over.
std::string UnreadKey(const std::string& key, const KeyLine& at, int16_t stoppedAt) {
    const long page = PageOfKey(key);
    const std::string quoted = Quoted(at.key);
    if (page > LastScanKey)
        return quoted + " was not read: no image has a page above " + std::to_string(LastScanKey);
    if (page >= 0)
        return quoted + " was not read: the pages are read up to the first one missing from 255 on, here " +
               ShownKey(stoppedAt);
    return quoted + " is not a key of the image (APPLICATION REGISTER, Page 000, Page 001, ...): passed over";
}

// The companion key a copy image file may carry beside the image (the
// master's ROM number); it is read on its own and is no stray line.
constexpr std::string_view SourceRomKey = "source rom";

// Where the text after the first zero byte begins, as a line number.
int LineOf(std::string_view text, size_t offset) {
    int line = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
    }
    return line;
}

}  // namespace

bool LoadPuckletText(std::string_view text, ImageLoadTarget& target) {
    target.passedOver.clear();
    target.badLine = 0;
    target.badKey.clear();
    std::vector<ImageLineNote> notes;
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, ByteOrderMark.size()) == ByteOrderMark) text.remove_prefix(ByteOrderMark.size());
    const size_t zero = text.find('\0');
    if (zero != std::string_view::npos) {
        const std::string_view rest = text.substr(zero);
        if (rest.find_first_not_of(std::string_view("\0 \r\n\t", 5)) != std::string_view::npos)
            notes.push_back({LineOf(text, zero), "a zero byte ends the image here: the " +
                                                     std::to_string(rest.size() - 1) +
                                                     " bytes after it were not read"});
        text = text.substr(0, zero);
    }
    KeyedText keyed = KeyedValues(text);
    const auto& values = keyed.values;

    // Built aside: the rows in hand stay until the whole file has loaded.
    PageList fresh;
    bool failed = false;
    int16_t k = -1;
    for (; k <= LastScanKey; ++k) {
        const auto found = values.find(KeyOf(k));
        if (found == values.end() || found->second.value.empty()) {
            if (found != values.end())
                keyed.notes.push_back(
                    {found->second.line,
                     Quoted(found->second.key) + " has no value: read as a page that is missing"});
            if (k >= 255) break;
            continue;
        }
        auto info = NewRow(k);
        if (fresh.Count() >= MaxRows ||
            ConvertToBin(found->second.value, info->Data.data(), info->Length) != info->Length) {
            failed = true;
            target.badLine = found->second.line;
            target.badKey = ShownKey(k);
            break;
        }
        const int16_t row = fresh.Add(std::move(info));
        PageFormatCheck(fresh, row);
    }
    if (failed) {
        target.op.MessageBeep(BeepKind::Exclamation);
        target.op.PlainMessage("ERROR, reading file, incorrect format.\n" +
                               (target.path.empty() ? std::string() : target.path + ", ") + "line " +
                               std::to_string(target.badLine) + ": " + target.badKey);
        return false;
    }
    for (const auto& [key, at] : values) {
        if (key == SourceRomKey) continue;
        const long page = key == "application register" ? -1 : PageOfKey(key);
        const bool asked = key == "application register" || (page >= 0 && page <= k);
        if (!asked) keyed.notes.push_back({at.line, UnreadKey(key, at, k)});
    }
    notes.insert(notes.end(), keyed.notes.begin(), keyed.notes.end());
    std::stable_sort(notes.begin(), notes.end(),
                     [](const ImageLineNote& a, const ImageLineNote& b) { return a.line < b.line; });
    target.passedOver = std::move(notes);
    if (fresh.Empty()) return false;
    if (target.list.TakeRows(fresh) > 0 && target.rowsRemoved) target.rowsRemoved();
    target.PageCount = k;
    target.sourceRom = SourceRomOfText(text);
    return true;
}

std::optional<std::string> ReadImageFile(const std::string& path, std::string& why) {
    std::string text;
    const fileio::ReadResult read = fileio::ReadRegularFile(Utf8Path(path), kMaxImageFileBytes, text);
    switch (read.status) {
        case fileio::ReadStatus::Read:
            return text;
        case fileio::ReadStatus::Failed:
            why = ErrorText(read.error);
            break;
        case fileio::ReadStatus::NotRegular:
            why = std::string("it is ") + read.kind + ", not a copy image file";
            break;
        case fileio::ReadStatus::TooLarge:
            why = "it is larger than " + std::to_string(kMaxImageFileBytes / (1024 * 1024)) +
                  " MiB, which no copy image file is";
            break;
    }
    return std::nullopt;
}

bool LoadPuckletFileMap(const std::string& path, ImageLoadTarget& target) {
    std::string why;
    const auto text = ReadImageFile(path, why);
    if (!text) {
        target.unreadable = true;
        if (!why.empty() && why[0] >= 'a' && why[0] <= 'z') why[0] = static_cast<char>(why[0] - 'a' + 'A');
        target.op.ErrorBox("Cannot open file \"" + path + "\". " + why + ".", "Duplicon");
        return false;
    }
    target.path = path;
    return LoadPuckletText(*text, target);
}
