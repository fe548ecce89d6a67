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

#include "app/Catalog.h"
#include "bus/Platform.h"
#include "read/Packets.h"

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

std::string ImageFileText(const PageList& list) {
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
        text += "\r\n";
    }
    return text;
}

namespace {

std::string SystemReason(int error) {
    return ErrorText(error);
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// First value of each key, keys in lower case.
std::unordered_map<std::string, std::string_view> KeyedValues(std::string_view text) {
    std::unordered_map<std::string, std::string_view> values;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        // CR LF, a lone CR and a lone LF all end a line.
        pos = end;
        if (pos < text.size()) {
            const bool crlf = text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n';
            pos += crlf ? 2 : 1;
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        values.emplace(Lower(line.substr(0, equals)), line.substr(equals + 1));
    }
    return values;
}

std::string KeyOf(int16_t k) {
    if (k == -1) return "application register";
    char key[24];
    std::snprintf(key, sizeof key, "page %.3d", k);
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

}  // namespace

bool LoadPuckletText(std::string_view text, ImageLoadTarget& target) {
    const size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    const auto values = KeyedValues(text);

    PageList& list = target.list;
    if (list.Clear() > 0 && target.rowsRemoved) target.rowsRemoved();

    int16_t k = -1;
    for (; k <= LastScanKey; ++k) {
        const auto found = values.find(KeyOf(k));
        if (found == values.end() || found->second.empty()) {
            if (k >= 255) break;
            continue;
        }
        auto info = NewRow(k);
        if (list.Count() >= MaxRows ||
            ConvertToBin(found->second, info->Data.data(), info->Length) != info->Length) {
            target.op.MessageBeep(BeepKind::Exclamation);
            target.op.PlainMessage("ERROR, reading file, incorrect format.");
            break;
        }
        const int16_t row = list.Add(std::move(info));
        PageFormatCheck(list, row);
    }
    target.PageCount = k;
    return !list.Empty();
}

bool LoadPuckletFileMap(const std::string& path, ImageLoadTarget& target) {
    std::FILE* file = OpenFile(path, "rb");
    if (file == nullptr) {
        target.unreadable = true;
        target.op.ErrorBox("Cannot open file \"" + path + "\". " + SystemReason(errno), "Duplicon");
        return false;
    }
    std::string text;
    std::vector<char> chunk(65536);
    size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) text.append(chunk.data(), got);
    const bool failed = std::ferror(file) != 0;
    const int reason = errno;
    std::fclose(file);
    if (failed) {
        target.unreadable = true;
        target.op.ErrorBox("Cannot read file \"" + path + "\". " + SystemReason(reason), "Duplicon");
        return false;
    }
    return LoadPuckletText(text, target);
}
