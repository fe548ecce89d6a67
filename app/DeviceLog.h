// The devices touched in this session, one entry each, with what became of
// them: the window's record list and its counts. It knows no widget, so a
// view of several sockets can keep one of these per socket, or one for all.
// Entries may also go to a CSV log file, in the command-line program's
// format, as each device is done.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/RunLog.h"

struct DeviceLogEntry {
    std::string time;  // ISO 8601 with the zone's offset, as the log file has it
    DeviceRecord record;
};

// How many of the session's devices ended each way.
struct DeviceCounts {
    int copied = 0;  // verified, or written without a read-back
    int matched = 0;
    int refused = 0;
    int failed = 0;
    int verifyFailed = 0;
    int Total() const { return copied + matched + refused + failed + verifyFailed; }
};

class DeviceLog {
public:
    DeviceLog();
    ~DeviceLog();
    DeviceLog(const DeviceLog&) = delete;
    DeviceLog& operator=(const DeviceLog&) = delete;

    // The clock the entries are stamped with; tests set a fixed one.
    std::function<std::time_t()> Now = [] { return std::time(nullptr); };

    // Adds an entry and writes it to the log file, if one is chosen. Returns
    // the file's error the first time the file cannot be written, else "".
    std::string Add(const RunContext& run, DeviceRecord record);

    const std::vector<DeviceLogEntry>& Entries() const { return entries_; }
    const DeviceCounts& Counts() const { return counts_; }
    // Moves on every change, so a view redraws only then.
    uint64_t Version() const { return version_; }

    // The log file lines are appended to; empty for none. A file that
    // failed is tried again only once it is chosen anew.
    void SetFile(const std::string& path);
    const std::string& File() const { return path_; }

    // One line of the list: time of day, ROM, type and what became of it.
    static std::string Line(const DeviceLogEntry& entry);
    // The result in words: "verified", "refused: not blank", "failed: ...",
    // "verify failed: page 3 byte 7 ...".
    static std::string Outcome(const DeviceRecord& record);
    // "3 copied, 1 refused, 0 failed, 0 verify failed".
    std::string CountsText() const;

private:
    std::vector<DeviceLogEntry> entries_;
    DeviceCounts counts_;
    uint64_t version_ = 0;
    std::string path_;
    std::unique_ptr<RunLog> file_;
    bool fileFailed_ = false;
};
