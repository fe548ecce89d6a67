// The station's record: one SQLite file that the window, the command line
// and a gang's orchestrator share. WAL lets them read while one writes; a
// busy timeout makes a writer wait its turn instead of failing.
//
// Rows left unfinished belong to the program that began them. Each program
// holds an exclusive lock on a small file of its own beside the record
// (record.sqlite3-owners/<owner>) for as long as it runs; the system drops
// that lock however the program ends. A program that opens the record marks
// as interrupted the unfinished rows of every owner whose lock it can take,
// and leaves alone those of owners still running.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "record/Record.h"

struct sqlite3;

// 128 random bits in hexadecimal: a row's or a program's name that no other
// station, process or later run will pick again.
std::string NewRecordId();

struct SqliteOptions {
    int busyMilliseconds = 5000;
    // The file's size bound in pages (0: none): lets a test fill "the disk"
    // at a size it chooses.
    int maxPages = 0;
    // The clock rows are stamped with; tests set their own.
    std::function<std::time_t()> now = [] { return std::time(nullptr); };
};

class SqliteRecord : public ProductionRecord {
public:
    // Null with `error` when the file cannot be used; see OpenRecord.
    static std::unique_ptr<SqliteRecord> Open(const std::string& path, std::string& error,
                                              const SqliteOptions& options = {});
    ~SqliteRecord() override;
    SqliteRecord(const SqliteRecord&) = delete;
    SqliteRecord& operator=(const SqliteRecord&) = delete;

    std::string Where() const override { return path_; }
    const std::string& Error() const override { return error_; }
    std::string Begin(const RunContext& run, const DeviceRecord& device, const std::string& job) override;
    bool Finish(const std::string& uid, const DeviceRecord& device) override;
    bool Add(const RunContext& run, const DeviceRecord& device, const std::string& job) override;
    bool KeepImage(const std::string& fingerprint, const std::string& text,
                   const std::string& sourceRom) override;
    std::optional<std::string> ImageText(const std::string& fingerprint) override;
    std::optional<MasterOf> Master(const std::string& rom) override;
    std::optional<RecordRow> LastVerified(const std::string& rom, const std::string& fingerprint) override;
    std::vector<RecordRow> List(const RecordFilter& filter) override;
    RecordSummary Summary(const RecordFilter& filter) override;

    std::string OpenJob(const Job& job, const std::string& imageText) override;
    std::string CloseJob(const std::string& name) override;
    std::optional<Job> FindJob(const std::string& name) override;
    std::vector<Job> OpenJobs() override;
    std::optional<JobStatus> StatusOf(const std::string& name) override;
    ClaimAnswer Claim(const RunContext& run, const DeviceRecord& device, const std::string& job,
                      std::string& uid) override;

    // This program's owner id, as its unfinished rows carry it.
    const std::string& Owner() const { return owner_; }

    // For a line's record that keeps its rows here while its server is away:
    // a row as it stands (unfinished when `row.ended` is 0), to be handed on
    // to `place` once finished; the finished rows still to hand on, oldest
    // first; and one handed on.
    bool KeepFor(const std::string& place, const RecordRow& row);
    std::vector<RecordRow> Pending(const std::string& place);
    bool Forwarded(const std::string& uid);
    // Whether the program `owner` that opened this file has ended: its lock
    // beside the file is there and free. Such a lock is then removed.
    bool OwnerEnded(const std::string& owner);

private:
    SqliteRecord() = default;
    class Statement;
    bool Fail(const std::string& what);
    bool Insert(const RunContext& run, const DeviceRecord& device, const std::string& job, bool finished,
                std::string& uid);
    bool HoldOwnerLock(std::string& error);
    void MarkAbandonedRows();
    bool KeepMaster(const std::string& rom, const std::string& fingerprint);
    bool Transaction(const char* begin);
    bool LockFree(const std::string& owner);

    sqlite3* db_ = nullptr;
    sqlite3* ownerLock_ = nullptr;
    std::string path_;
    std::string ownerPath_;
    std::string owner_;
    std::string error_;
    std::function<std::time_t()> now_;
    std::time_t opened_ = 0;  // when this program opened the file, by now_
};
