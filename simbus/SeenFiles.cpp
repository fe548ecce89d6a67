/*
 * Remembers, per device file, what a read of it gave, and repeats it only while the file's stamp
 * is unchanged. Open names the record; the first Find or Put loads it into a map, later calls work
 * on that map, and Save writes it back if a Put changed something. Before Open and after Close,
 * Find knows nothing and Put and Save do nothing. A record that cannot be read or written is
 * passed over without an error.
 */
#include "simbus/SeenFiles.h"

#include <charconv>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace simbus {

namespace {

// The first line; a record of any other shape is not ours, or older, and is
// read as empty.
constexpr const char* kHeader = "Duplicon bench: device files off the bus as last read, v1";

// Texts go one to a field: tabs, line ends and the escape itself escaped.
std::string Escape(const std::string& text) {
    // A tab in an error text becomes a backslash and a t, so the tabs and line ends Read splits at
    // are never part of a text.
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// False when a backslash ends the field or stands before an unknown letter; `out` may be half
// filled by then, and Read drops the line.
bool Unescape(std::string_view field, std::string& out) {
    if (field.find('\\') == std::string_view::npos) {
        out.assign(field);
        return true;
    }
    out.clear();
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        if (++i == field.size()) return false;
        switch (field[i]) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                return false;
        }
    }
    return true;
}

template <class Number>
bool ParseNumber(std::string_view field, Number& value) {
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    return ec == std::errc() && end == field.data() + field.size();
}

}  // namespace

void SeenFiles::Open(const fs::path& benchFolder) {
    // Drops the entries of the bench open before, with any change not yet saved.
    Close();
    file_ = benchFolder / kFileName;
}

void SeenFiles::Close() {
    file_.clear();
    read_ = changed_ = false;
    entries_.clear();
}

void SeenFiles::Read() {
    // Set before the attempt, so a missing or refused record is not tried again at each Find.
    read_ = true;
    std::string text;
    if (file_.empty() || !ReadWholeFile(file_, text, 64 * 1024 * 1024).empty()) return;
    std::string_view rest = text;
    bool first = true;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (first) {
            if (line != kHeader) return;
            first = false;
            continue;
        }
        // size, time, device, inode, plain, ROM, error, file
        std::string_view fields[8];
        size_t n = 0, from = 0;
        for (; n < 8; ++n) {
            // The eighth field runs to the end of the line, so seven tabs must come before it;
            // with fewer, n stays below 8 and the line is skipped.
            const size_t tab = n < 7 ? line.find('\t', from) : line.size();
            if (tab == std::string_view::npos) break;
            fields[n] = line.substr(from, tab - from);
            from = tab + 1;
        }
        Entry entry;
        std::string key;
        int plain = 0;
        entry.stamp.exists = true;
        if (n < 8 || !ParseNumber(fields[0], entry.stamp.size) ||
            !ParseNumber(fields[1], entry.stamp.mtime) || !ParseNumber(fields[2], entry.stamp.device) ||
            !ParseNumber(fields[3], entry.stamp.inode) || !ParseNumber(fields[4], plain) ||
            !Unescape(fields[5], entry.rom) || !Unescape(fields[6], entry.error) ||
            !Unescape(fields[7], key) || key.empty())
            continue;
        entry.stamp.plain = plain != 0;
        entries_[key] = std::move(entry);
    }
}

const SeenFiles::Entry* SeenFiles::Find(const std::string& key, const FileStamp& stamp) {
    if (file_.empty()) return nullptr;
    if (!read_) Read();
    const auto it = entries_.find(key);
    // The pointer leads into the map: Open and Close end its life, and a Put for the same key
    // changes what it shows.
    return it != entries_.end() && it->second.stamp == stamp ? &it->second : nullptr;
}

void SeenFiles::Put(const std::string& key, Entry entry) {
    if (file_.empty()) return;
    // Loaded first, since a later Read would put the record's old entry over this newer one.
    if (!read_) Read();
    Entry& kept = entries_[key];
    if (kept.stamp == entry.stamp && kept.rom == entry.rom && kept.error == entry.error) return;
    kept = std::move(entry);
    changed_ = true;
}

void SeenFiles::Save(const std::vector<const std::string*>& keep) {
    if (!changed_ || file_.empty()) return;
    // Cleared before writing: after a failed write, only another Put that changes something leads
    // to a new try.
    changed_ = false;
    std::ostringstream out;
    out << kHeader << '\n';
    for (const std::string* key : keep) {
        const auto it = entries_.find(*key);
        if (it == entries_.end()) continue;
        const Entry& e = it->second;
        out << e.stamp.size << '\t' << e.stamp.mtime << '\t' << e.stamp.device << '\t' << e.stamp.inode
            << '\t' << (e.stamp.plain ? 1 : 0) << '\t' << Escape(e.rom) << '\t' << Escape(e.error) << '\t'
            << Escape(*key) << '\n';
    }
    // Programs sharing the bench may write at the same moment: each writes a
    // file of its own and renames it into place, and the last one stays.
    std::random_device random;
    const fs::path temp = file_.string() + "." + std::to_string(random()) + ".new";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        file << out.str();
        // A full disk may show only when the buffer is written out, so flush before the check and
        // the rename.
        file.flush();
        if (!file) {
            std::error_code ec;
            fs::remove(temp, ec);
            return;
        }
    }
    std::error_code ec;
    RenameFile(temp, file_, ec);
    if (ec) fs::remove(temp, ec);
}

}  // namespace simbus
