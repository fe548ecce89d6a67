// A device's record as the copy log keeps it, and the log itself: one CSV
// line per destination touched, appended and flushed as each device is done,
// so a crash loses nothing already finished. The command-line program and
// the window write the same lines.
#pragma once

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "base/Result.h"

struct DeviceRecord {
    std::string rom, type;
    int pagesWritten = 0;  // rows of the image written to the device
    int pagesTotal = 0;    // rows of the image
    Result result = Result::Failed;
    // passed, failed, skipped (--no-verify), not-run (ended before it),
    // interrupted (a signal came during it)
    std::string verification;
    // The read-back's checks done and planned; -1 where it did not run.
    int pagesChecked = -1;
    int checksTotal = -1;
    // refused: type, size, not blank, redirected or serial; verify-failed:
    // the first difference; failed and interrupted: why
    std::string reason;
    // What the copy engine said about it, if anything.
    std::string message;
};

// The image a run works from, named in every line of its record.
struct RunContext {
    std::string command;  // write or verify
    std::string image;    // the file as given
    std::string sourceRom;
    std::string fingerprint;  // the image's, 64 hexadecimal digits
    // Where and by whom: the program's version, the port as TYPE:NUM, the
    // bench's name and the operator's (empty when not given).
    std::string version, port, station, operatorName;
};

// The time in ISO 8601 with the local zone's offset: 2026-12-15T09:30:05+01:00.
std::string IsoTime(std::time_t t);

// One CSV field, quoted where it holds a comma, a quote or a line break.
std::string CsvField(const std::string& s);

// The log's first line. Columns are only ever added at its end, so a reader
// of an earlier log's columns reads a new one as well.
extern const char* kLogHeader;
// The line's first `columns` fields (all when 0): a log begun by an earlier
// version keeps to the columns its header names.
std::string CsvLine(const std::string& time, const RunContext& run, const DeviceRecord& r,
                    size_t columns = 0);

// The short reason of a refusal from the copy engine's message; nullopt when
// the message is not a refusal (a failure of the bus or the device).
std::optional<std::string> RefusalReason(const std::string& message);

// The CSV log: appended to, its header written only into an empty file.
// Every line goes to the system whole as it is written; a line that cannot be
// written (a full disk) is cut off again, so the log never ends in a torn
// line that reads as a record, and fails the log for good, with a message
// naming it. Only a regular file is a log: a pipe or a device is refused.
class RunLog {
public:
    RunLog() = default;
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // False with `error` when the file cannot be opened for appending, is no
    // regular file, or its header cannot be written.
    bool Open(const std::string& path, std::string& error, const std::string& header = kLogHeader);
    bool IsOpen() const { return fd_ >= 0; }
    // Writes and flushes one line. False once the log has failed; the first
    // failure is in Error().
    bool Add(const std::string& line);
    // The columns of the file's header: 0 for all of kLogHeader's, fewer in
    // a log an earlier version began.
    size_t Columns() const { return columns_; }
    // Flushes and closes; false (and Error()) when the system reports a
    // failure only now.
    bool Close();
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }

private:
    void Fail(int error);
    int fd_ = -1;
    std::string path_;
    std::string error_;
    size_t columns_ = 0;
};
