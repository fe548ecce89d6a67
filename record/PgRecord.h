// The line's record on a PostgreSQL server that every station of the line
// shares, through libpq. Its tables are the station file's; jobs are counted
// over the whole line.
//
// The station's own file stands behind it. While the server cannot be
// reached, rows go there, marked to be handed on; once it is back, each is
// handed on once, by its uid, before anything else is written. The station's
// file also names this program to the server: the server's unfinished rows
// carry the owner id of the station file's lock, so the next program to
// start at that station marks the rows of one that ended mid-copy as
// interrupted, which gives their claims back.
#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "record/Record.h"
#include "record/SqliteRecord.h"

struct pg_conn;
struct pg_result;

class PgRecord : public ProductionRecord {
public:
    // Null with `error` naming the place (its password starred out) when
    // the server cannot be reached, refuses us, or holds no layout of ours
    // or a newer one. `stationFile` is the station's own record.
    static std::unique_ptr<PgRecord> Open(const std::string& uri, const std::string& stationFile,
                                          std::string& error);
    // Creates the tables, or brings them up to this version's layout: for
    // the database's owner, never run by a station. "" when done, else why.
    static std::string Init(const std::string& uri, std::string& said);
    ~PgRecord() override;
    PgRecord(const PgRecord&) = delete;
    PgRecord& operator=(const PgRecord&) = delete;

    std::string Where() const override { return shown_; }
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
    std::string Away() const override;
    std::vector<std::string> TakeNotices() override;

    // How long after losing the server a write tries it again.
    static constexpr int kRetrySeconds = 1;

private:
    PgRecord() = default;
    class Query;
    // True while the server answers; tries it again at most once a second
    // while away, and hands on what was kept meanwhile when it is back.
    bool Online();
    // After a query that failed: away (the connection is gone) or a failure.
    bool Lost(const Query& q, const std::string& what);
    bool Forward();
    void MarkAbandonedRows();
    bool Keep(const RecordRow& row);
    RecordRow RowOf(const std::string& uid, const RunContext& run, const DeviceRecord& d,
                    const std::string& job, std::time_t began, bool finished) const;

    pg_conn* conn_ = nullptr;
    std::string uri_, shown_, error_;
    std::unique_ptr<SqliteRecord> station_;
    bool away_ = false;
    // Rows kept at the station to hand on: some finished, or some still open.
    bool pending_ = false;
    std::set<std::string> keptOpen_;
    std::time_t triedAt_ = 0;
    std::time_t opened_ = std::time(nullptr);
    std::vector<std::string> notices_;
    // Rows begun on the server and not yet finished: finished at the
    // station should the server go away meanwhile.
    std::map<std::string, RecordRow> begun_;
};
