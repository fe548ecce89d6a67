/*
 * Creates two scratch keys under the real user root and points this process's two predefined roots
 * at them until the destructor puts them back. In between, Import, Export and Delete use the
 * ordinary root handles, so whatever they touch lies in the scratch keys. All three resolve key
 * names through SplitKey; Import also relies on Create for its keys and on Quoted for names and
 * text. The destructor needs path_ and both handles, so they stay in the object for its whole
 * life.
 */
#include "support/ScratchRegistry.h"

#if defined(_WIN32)

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

constexpr const char* ScratchParent = "Software\\Duplicon test scratch";

// The root and the path below it of "HKEY_CURRENT_USER\a\b".
bool SplitKey(const std::string& full, HKEY& root, std::string& below) {
    // With "HKEY_CURRENT_USER\Software\X" the slash is at 17, so the root is the first 17
    // characters and the rest is "Software\X". Only the two long root names are accepted.
    const size_t slash = full.find('\\');
    const std::string rootName = full.substr(0, slash);
    if (rootName == "HKEY_CURRENT_USER")
        root = HKEY_CURRENT_USER;
    else if (rootName == "HKEY_LOCAL_MACHINE")
        root = HKEY_LOCAL_MACHINE;
    else
        return false;
    below = slash == std::string::npos ? "" : full.substr(slash + 1);
    return true;
}

// Opens the key if it exists, else creates it with its missing parent levels. The caller owns the
// handle and must close it.
HKEY Create(HKEY parent, const std::string& path) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot create the scratch key " + path);
    return key;
}

// "quoted \"text\"" from position `at` (just past the opening quote); false
// when the closing quote is missing.
bool Quoted(const std::string& line, size_t& at, std::string& out) {
    out.clear();
    for (; at < line.size(); ++at) {
        const char c = line[at];
        // A backslash makes the next character plain text, so an escaped quote does not end the
        // string: a\"b" yields a"b and leaves `at` just past the closing quote.
        if (c == '\\' && at + 1 < line.size()) {
            out += line[++at];
        } else if (c == '"') {
            ++at;
            return true;
        } else {
            out += c;
        }
    }
    return false;
}

}  // namespace

ScratchRegistry::ScratchRegistry() {
    static std::atomic<unsigned> counter{0};
    path_ = std::string(ScratchParent) + "\\" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(counter++);
    // Another test process may delete the shared parent key, left empty by
    // its own last scratch key, between the levels this creates (the
    // registry creates a path level by level): then again.
    HKEY user = nullptr;
    for (int attempt = 1; !user; ++attempt) {
        try {
            user = Create(HKEY_CURRENT_USER, path_ + "\\user");
        } catch (const std::runtime_error&) {
            // The tenth failure goes to the caller, so a lasting error does not loop forever.
            if (attempt == 10) throw;
        }
    }
    RegCloseKey(Create(user, "Software"));
    // No retry is needed here: the user key already exists below path_, and a key that has subkeys
    // cannot be removed by RegDeleteKeyA.
    HKEY machine = Create(HKEY_CURRENT_USER, path_ + "\\machine");
    user_ = user;
    machine_ = machine;
    // Both keys had to be created before this point, because path_ is relative to the real user
    // root.
    if (RegOverridePredefKey(HKEY_CURRENT_USER, user) != ERROR_SUCCESS ||
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine) != ERROR_SUCCESS)
        throw std::runtime_error("cannot redirect the registry's roots");
}

ScratchRegistry::~ScratchRegistry() {
    // The real roots must be back before the deletes below, or path_ would be looked up inside the
    // scratch user key.
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    RegCloseKey(static_cast<HKEY>(user_));
    RegCloseKey(static_cast<HKEY>(machine_));
    RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, path_.c_str());
    // Fails while another process's scratch keys are still there: theirs.
    RegDeleteKeyA(HKEY_CURRENT_USER, ScratchParent);
}

// Works line by line with one open key: a header line replaces it, and value lines are stored in
// the key opened last.
void ScratchRegistry::Import(const std::string& text) {
    HKEY key = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack a line feed; it then runs to the end of the text.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            if (key) RegCloseKey(key);
            key = nullptr;
            HKEY root = nullptr;
            std::string below;
            // For an unknown root the key stays null, so the values that follow are skipped until
            // the next usable header.
            if (SplitKey(line.substr(1, line.size() - 2), root, below)) key = Create(root, below);
            continue;
        }
        if (!key || line.empty() || line[0] != '"') continue;
        size_t at = 1;
        std::string name;
        // Quoted leaves `at` behind the closing quote, where the equals sign must stand.
        if (!Quoted(line, at, name) || at >= line.size() || line[at] != '=') continue;
        const std::string data = line.substr(at + 1);
        if (data.size() >= 2 && data[0] == '"' && data.back() == '"') {
            size_t from = 1;
            std::string value;
            // The closing quote must be the last character: "a"b" ends at 3 of 5 and is skipped.
            if (!Quoted(data, from, value) || from != data.size()) continue;
            // The size counts the terminating null, which belongs to REG_SZ data.
            RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1));
        } else if (data.rfind("dword:", 0) == 0 && data.size() == 14) {
            DWORD value = 0;
            char rest = 0;
            // The %c catches a stray character: 0000002a converts one item and is stored as 42,
            // while 12g45678 converts two and is skipped.
            if (std::sscanf(data.c_str() + 6, "%8lx%c", &value, &rest) != 1) continue;
            RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           sizeof value);
        } else if (data.rfind("hex:", 0) == 0) {
            std::string bytes;
            // Each byte takes two digits and a comma, hence the step of 3: hex:01,ff reads at 4
            // and 7 and gives two bytes.
            for (size_t i = 4; i + 1 < data.size(); i += 3)
                bytes += static_cast<char>(std::stoi(data.substr(i, 2), nullptr, 16));
            RegSetValueExA(key, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size()));
        }
    }
    if (key) RegCloseKey(key);
}

std::string ScratchRegistry::Export(const std::string& full) const {
    HKEY root = nullptr;
    std::string below;
    HKEY key = nullptr;
    if (!SplitKey(full, root, below) ||
        RegOpenKeyExA(root, below.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "";
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[" + full + "]\r\n";
    for (DWORD i = 0;; ++i) {
        char name[256];
        // RegEnumValueA overwrites both sizes with the lengths it found, so they are set to the
        // full buffers again for each value.
        DWORD nameSize = sizeof name;
        BYTE data[1024];
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
        text += "\"" + std::string(name, nameSize) + "\"=";
        char piece[16];
        if (type == REG_DWORD && dataSize == 4) {
            DWORD value = 0;
            std::memcpy(&value, data, 4);
            // Eight digits with leading zeros, the width Import insists on: 42 becomes
            // dword:0000002a.
            std::snprintf(piece, sizeof piece, "dword:%08lx", value);
            text += piece;
        } else if (type == REG_SZ) {
            text += "\"";
            // Stops at the stored null, which is not part of the text. Quotes and backslashes are
            // escaped so that Quoted can undo it.
            for (DWORD c = 0; c < dataSize && data[c] != 0; ++c) {
                if (data[c] == '"' || data[c] == '\\') text += '\\';
                text += static_cast<char>(data[c]);
            }
            text += "\"";
        } else {
            text += "hex:";
            for (DWORD c = 0; c < dataSize; ++c) {
                // A comma follows each byte but the last, the spacing Import steps through.
                std::snprintf(piece, sizeof piece, c + 1 < dataSize ? "%02x," : "%02x", data[c]);
                text += piece;
            }
        }
        text += "\r\n";
    }
    RegCloseKey(key);
    return text;
}

void ScratchRegistry::Delete(const std::string& full) {
    HKEY root = nullptr;
    std::string below;
    if (!SplitKey(full, root, below)) return;
    // The contents go first, since RegDeleteKeyA does not remove a key that still has subkeys.
    RegDeleteTreeA(root, below.c_str());
    RegDeleteKeyA(root, below.c_str());
}

#endif
