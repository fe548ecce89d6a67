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
    // False while the device is in hand: its row is begun, its result not
    // yet known.
    bool finished = true;
};

// How many of the session's devices ended each way.
struct DeviceCounts {
    int copied = 0;  // verified, or written without a read-back
    int matched = 0;
    int refused = 0;
    int failed = 0;
    int verifyFailed = 0;
    int passedOver = 0;  // the image's master, met on the bus: listed, not counted as refused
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
    // Lines go to the file: one is chosen and has not failed.
    bool Logging() const { return !path_.empty() && !fileFailed_; }
    // The file chosen failed: nothing more is written to it until it is
    // chosen anew. Its error, "" while it has not failed.
    bool Stopped() const { return !path_.empty() && fileFailed_; }
    const std::string& FileError() const { return fileError_; }
    // Whether lines could be added to `path`, found without writing to it
    // or making it: "" when they could, else why not.
    static std::string CheckFile(const std::string& path);
    // The file chosen cannot be written (found before any line was): it is
    // shown as stopped, as after a failed line.
    void FileFailed(const std::string& error);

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
    std::string fileError_;
};
