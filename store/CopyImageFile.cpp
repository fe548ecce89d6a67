#include "store/CopyImageFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <vector>

#include "app/Catalog.h"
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
    return std::strerror(error);
}

std::string TemporaryName(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::filesystem::file_time_type::clock::now().time_since_epoch().count();
    return path + ".tmp" + std::to_string(stamp) + "-" + std::to_string(counter++);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& contents, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A link is followed, so the file it names is the one replaced and the
    // link stays a link.
    fs::path target = path;
    if (fs::is_symlink(target, ec)) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) target = resolved;
    }
    // Replacing by rename would slip past a file the operator made read-only
    // (a master image kept safe); treat it as the file it is.
    const fs::file_status existing = fs::status(target, ec);
    const bool exists = !ec && fs::exists(existing);
    constexpr auto anyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if (exists && (existing.permissions() & anyWrite) == fs::perms::none) {
        error = "Cannot create file \"" + path + "\". " + SystemReason(EACCES);
        return false;
    }
    const std::string temporary = TemporaryName(target.string());
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        error = "Cannot create file \"" + path + "\". " + SystemReason(errno);
        return false;
    }
    const bool written = std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
    int reason = errno;
    const bool flushed = written && std::fflush(file) == 0;
    if (written && !flushed) reason = errno;
    const bool closed = std::fclose(file) == 0;
    if (written && flushed && !closed) reason = errno;
    if (!(written && flushed && closed)) {
        fs::remove(temporary, ec);
        error = "Cannot write file \"" + path + "\". " + SystemReason(reason);
        return false;
    }
    // The replaced file keeps its access rights.
    if (exists) fs::permissions(temporary, existing.permissions(), ec);
    fs::rename(temporary, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        error = "Cannot create file \"" + path + "\". " + ec.message();
        return false;
    }
    return true;
}

namespace {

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

// With the register row, pages 0..32765 are the most a 16-bit row count holds.
constexpr int16_t LastScanKey = 32766;

}  // namespace

bool LoadPuckletText(std::string_view text, ImageLoadTarget& target) {
    const size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    const auto values = KeyedValues(text);

    PageList& list = target.list;
    if (list.Clear() > 0 && target.rowsRemoved) target.rowsRemoved();

    int16_t k = -1;
    for (; k < LastScanKey; ++k) {
        const auto found = values.find(KeyOf(k));
        if (found == values.end() || found->second.empty()) {
            if (k >= 255) break;
            continue;
        }
        auto info = NewRow(k);
        if (ConvertToBin(found->second, info->Data.data(), info->Length) != info->Length) {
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
    std::FILE* file = std::fopen(path.c_str(), "rb");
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
