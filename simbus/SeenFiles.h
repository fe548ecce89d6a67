// What the bench found in its device files off the bus, kept from one run of a
// program to the next in a file of the bench folder: the ROM number each file
// holds, or why it is no device, with the file's stamp at the time. A program
// that only needs the bench's errors (duplicon-cli, the version text) then
// opens no file that is still as it was, however many wait off the bus.
//
// It lives beside the files it describes, not in a per-user folder: it goes
// with the bench when the bench is copied or deleted, every program using
// the bench shares it, and a bench made for a test keeps it to itself. It is
// only a shortcut: a missing, unreadable or unwritable record costs reads,
// never a wrong answer, since an entry counts only for the stamp it was taken
// with, and stamps too recent to tell an edit apart are never kept.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "simbus/FileOps.h"

namespace simbus {

class SeenFiles {
public:
    struct Entry {
        FileStamp stamp;
        std::string rom;    // ROM text of the device the file holds; "" when it holds none
        std::string error;  // why it is no device; "" when it is one
    };

    // The record's file in `benchFolder`; nothing is read until asked.
    void Open(const std::filesystem::path& benchFolder);
    void Close();
    // What the file at `key` held when it had `stamp`; nullptr when not known.
    const Entry* Find(const std::string& key, const FileStamp& stamp);
    void Put(const std::string& key, Entry entry);
    // Writes the record when Put changed it, keeping only the files in `keep`
    // (those still listed off the bus), in one step that never leaves half a
    // record behind.
    void Save(const std::vector<const std::string*>& keep);

    static constexpr const char* kFileName = ".duplicon-seen";

private:
    void Read();
    std::filesystem::path file_;
    bool read_ = false, changed_ = false;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace simbus
