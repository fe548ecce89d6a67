#include "record/SqliteRecord.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <system_error>

#include "bus/Platform.h"
#include "record/RowFrom.h"
#include "record/SqliteSql.h"
#include "store/FilePlatform.h"

namespace {

// 128 random bits in hexadecimal: a row's or a program's name that no other
// station, process or later run will pick again.
std::string RandomId() {
    static std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seed{
            device(), device(), device(), device(),
            static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
        return std::mt19937_64(seed);
    }();
    static const char digits[] = "0123456789abcdef";
    std::string id;
    for (int half = 0; half < 2; ++half) {
        uint64_t bits = generator();
        for (int i = 0; i < 16; ++i, bits >>= 4) id += digits[bits & 15];
    }
    return id;
}

// The reason in the operator's words for the codes a full disk, a locked
// file or a damaged file give; SQLite's own words for the rest.
std::string Reason(sqlite3* db, int code) {
    switch (code & 0xff) {
        case SQLITE_FULL:
            return "the disk is full";
        case SQLITE_READONLY:
            return "the file is read-only";
        case SQLITE_NOTADB:
            return "the file is not a database";
        case SQLITE_CORRUPT:
            return "the file is damaged";
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "another program kept the file locked for too long";
        case SQLITE_CANTOPEN:
            return "the file cannot be opened";
        case SQLITE_IOERR:
            return std::string("the disk reported an error (") + (db ? sqlite3_errmsg(db) : "") + ")";
        default:
            return db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    }
}

}  // namespace

std::string NewRecordId() {
    return RandomId();
}

namespace {

std::string LockPath(const std::string& record, const std::string& owner) {
    return record + "-owners/" + owner;
}

}  // namespace

// One prepared statement, finalised however its user leaves.
class SqliteRecord::Statement {
public:
    Statement(sqlite3* db, const std::string& text) {
        code_ = sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size() + 1), &st_, nullptr);
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return code_ == SQLITE_OK || code_ == SQLITE_ROW || code_ == SQLITE_DONE; }
    int Code() const { return code_; }

    Statement& Text(int i, const std::string& v) {
        if (Ok()) code_ = sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Int(int i, int64_t v) {
        if (Ok()) code_ = sqlite3_bind_int64(st_, i, v);
        return *this;
    }
    Statement& IntOrNull(int i, int64_t v, bool present) {
        if (Ok()) code_ = present ? sqlite3_bind_int64(st_, i, v) : sqlite3_bind_null(st_, i);
        return *this;
    }
    Statement& Null(int i) {
        if (Ok()) code_ = sqlite3_bind_null(st_, i);
        return *this;
    }
    int Index(const char* name) const { return sqlite3_bind_parameter_index(st_, name); }
    // True while a row is there to read.
    bool Step() {
        if (!Ok()) return false;
        code_ = sqlite3_step(st_);
        return code_ == SQLITE_ROW;
    }
    std::string Str(int c) const {
        const auto* text = sqlite3_column_text(st_, c);
        return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(st_, c)) : "";
    }
    int64_t Num(int c) const { return sqlite3_column_int64(st_, c); }
    bool IsNull(int c) const { return sqlite3_column_type(st_, c) == SQLITE_NULL; }

private:
    sqlite3_stmt* st_ = nullptr;
    int code_ = SQLITE_OK;
};

namespace {

// Runs statements that bind nothing and return nothing worth keeping.
int Exec(sqlite3* db, const char* text) {
    return sqlite3_exec(db, text, nullptr, nullptr, nullptr);
}

}  // namespace

std::unique_ptr<SqliteRecord> SqliteRecord::Open(const std::string& path, std::string& error,
                                                 const SqliteOptions& options) {
    const std::string named = "The production record " + path;
    const std::string leftAlone =
        " It is left as it is: name another file with --record, or in the settings.";
    if (path.empty()) {
        error =
            "No place for the production record: the environment names no data folder. Name a file with "
            "--record, or in the settings.";
        return nullptr;
    }
    const std::filesystem::path file = Utf8Path(path);
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (std::filesystem::exists(status)) {
        if (!std::filesystem::is_regular_file(status)) {
            error = named + " is not a file." + leftAlone;
            return nullptr;
        }
        // A file its owner made read-only is kept so, even from a user (an
        // administrator) whom the system would let write it.
        if ((status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none) {
            error = named + " cannot be written: the file is read-only.";
            return nullptr;
        }
    } else if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) {
            error = named + " cannot be created: its folder cannot be made (" + ec.message() + ").";
            return nullptr;
        }
    }

    std::unique_ptr<SqliteRecord> record(new SqliteRecord());
    record->path_ = path;
    record->now_ = options.now;
    record->opened_ = options.now();
    sqlite3*& db = record->db_;
    int code = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK) {
        error = named + " cannot be opened: " + Reason(db, code) + ".";
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, options.busyMilliseconds);
    if (sqlite3_db_readonly(db, "main") == 1) {
        error = named + " cannot be written: the file is read-only.";
        return nullptr;
    }
    // Only reads until the file is known to be ours.
    int64_t tables = 0, layout = 0, application = 0;
    for (auto [text, out] : {std::pair{sql::kTablesPresent, &tables}, std::pair{sql::kLayout, &layout},
                             std::pair{sql::kOwnerId, &application}}) {
        Statement st(db, text);
        if (!st.Step()) {
            const int failed = st.Code();
            error = (failed & 0xff) == SQLITE_NOTADB || (failed & 0xff) == SQLITE_CORRUPT
                        ? named + " is not a production record: " + Reason(db, failed) + "." + leftAlone
                        : named + " cannot be read: " + Reason(db, failed) + ".";
            return nullptr;
        }
        *out = st.Num(0);
    }
    if (application != sql::kApplicationId && (application != 0 || tables != 0)) {
        error = named + " holds another program's data, not a production record." + leftAlone;
        return nullptr;
    }
    if (layout > sql::kLayoutVersion) {
        error = named + " was written by a newer version of Duplicon (record layout " +
                std::to_string(layout) + "; this version knows layouts up to " +
                std::to_string(sql::kLayoutVersion) + ")." + leftAlone;
        return nullptr;
    }

    if (options.maxPages > 0)
        Exec(db, ("PRAGMA max_page_count = " + std::to_string(options.maxPages)).c_str());
    // A row is on the disk before the program says a copy is done: every
    // commit waits for the disk.
    code = Exec(db, "PRAGMA journal_mode = WAL");
    if (code == SQLITE_OK) code = Exec(db, "PRAGMA synchronous = FULL");
    if (code == SQLITE_OK) code = Exec(db, "BEGIN IMMEDIATE");
    if (code == SQLITE_OK) {
        // Another program may have brought the file up to date meanwhile.
        Statement again(db, sql::kLayout);
        int64_t now = again.Step() ? again.Num(0) : layout;
        for (; code == SQLITE_OK && now < sql::kLayoutVersion; ++now) code = Exec(db, sql::kSteps[now]);
        if (code == SQLITE_OK && layout < sql::kLayoutVersion) {
            code = Exec(db, ("PRAGMA application_id = " + std::to_string(sql::kApplicationId)).c_str());
            if (code == SQLITE_OK)
                code = Exec(db, ("PRAGMA user_version = " + std::to_string(sql::kLayoutVersion)).c_str());
        }
        code = code == SQLITE_OK ? Exec(db, "COMMIT") : (Exec(db, "ROLLBACK"), code);
    }
    if (code != SQLITE_OK) {
        error = named + " cannot be written: " + Reason(db, code) + ".";
        return nullptr;
    }
    if (!record->HoldOwnerLock(error)) return nullptr;
    record->MarkAbandonedRows();
    if (record->Failed()) {
        error = record->Error();
        return nullptr;
    }
    return record;
}

SqliteRecord::~SqliteRecord() {
    if (db_) sqlite3_close_v2(db_);
    if (ownerLock_) {
        sqlite3_close_v2(ownerLock_);
        // Gone once its owner ends well; one left by a crash is removed by
        // the next program that finds its rows.
        std::error_code ec;
        std::filesystem::remove(Utf8Path(ownerPath_), ec);
    }
}

bool SqliteRecord::HoldOwnerLock(std::string& error) {
    owner_ = RandomId();
    ownerPath_ = LockPath(path_, owner_);
    std::error_code ec;
    std::filesystem::create_directories(Utf8Path(path_ + "-owners"), ec);
    int code =
        sqlite3_open_v2(ownerPath_.c_str(), &ownerLock_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Written once in exclusive locking mode, the file stays locked until
    // this program closes it or ends.
    if (code == SQLITE_OK) code = Exec(ownerLock_, "PRAGMA locking_mode = EXCLUSIVE");
    // Only its lock matters, never its contents: no wait for the disk.
    if (code == SQLITE_OK) code = Exec(ownerLock_, "PRAGMA synchronous = OFF");
    if (code == SQLITE_OK) code = Exec(ownerLock_, "PRAGMA journal_mode = MEMORY");
    if (code == SQLITE_OK) code = Exec(ownerLock_, "CREATE TABLE IF NOT EXISTS running (since INTEGER)");
    if (code == SQLITE_OK)
        code = Exec(ownerLock_, ("INSERT INTO running VALUES (" + std::to_string(now_()) + ")").c_str());
    if (code != SQLITE_OK) {
        error = "The production record " + path_ + " cannot be used: the lock " + ownerPath_ +
                " cannot be written (" + Reason(ownerLock_, code) + ").";
        return false;
    }
    return true;
}

void SqliteRecord::MarkAbandonedRows() {
    std::vector<std::string> owners;
    {
        Statement st(db_, sql::kUnfinishedOwners);
        while (st.Step()) owners.push_back(st.Str(0));
        if (!st.Ok()) {
            Fail("its unfinished rows cannot be read");
            return;
        }
    }
    for (const std::string& owner : owners) {
        if (owner == owner_ || !LockFree(owner)) continue;
        Statement mark(db_, sql::kMarkInterrupted);
        mark.Text(1, owner).Int(2, now_()).Text(3, kEndedDuringCopy).Step();
        if (!mark.Ok()) {
            Fail("the rows of a program that ended cannot be marked interrupted");
            return;
        }
        const std::string lock = LockPath(path_, owner);
        std::error_code ec;
        std::filesystem::remove(Utf8Path(lock), ec);
        std::filesystem::remove(Utf8Path(lock + "-journal"), ec);
    }
}

bool SqliteRecord::LockFree(const std::string& owner) {
    const std::string lock = LockPath(path_, owner);
    sqlite3* other = nullptr;
    bool running = false;
    if (sqlite3_open_v2(lock.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(other, 0);
        const int code = Exec(other, "BEGIN EXCLUSIVE");
        running = (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
        if (code == SQLITE_OK) Exec(other, "ROLLBACK");
    }
    sqlite3_close_v2(other);
    return !running;
}

bool SqliteRecord::OwnerEnded(const std::string& owner) {
    if (owner == owner_) return false;
    const std::string lock = LockPath(path_, owner);
    std::error_code ec;
    if (!std::filesystem::exists(Utf8Path(lock), ec) || !LockFree(owner)) return false;
    std::filesystem::remove(Utf8Path(lock), ec);
    std::filesystem::remove(Utf8Path(lock + "-journal"), ec);
    return true;
}

bool SqliteRecord::Fail(const std::string& what) {
    if (error_.empty())
        error_ = "The production record " + path_ + " cannot be written (" + what +
                 "): " + Reason(db_, sqlite3_extended_errcode(db_)) + ".";
    return false;
}

bool SqliteRecord::Insert(const RunContext& run, const DeviceRecord& d, const std::string& job, bool finished,
                          std::string& uid) {
    if (Failed()) return false;
    uid = RandomId();
    const std::time_t now = now_();
    Statement st(db_, sql::kBegin);
    st.Text(1, uid)
        .Text(2, owner_)
        .Int(3, now)
        .IntOrNull(4, now, finished)
        .Text(5, IsoTime(now))
        .Text(6, run.command)
        .Text(7, run.image)
        .Text(8, run.fingerprint)
        .Text(9, run.sourceRom)
        .Text(10, d.rom)
        .Text(11, d.type)
        .Int(12, d.pagesWritten)
        .Int(13, d.pagesTotal)
        .IntOrNull(14, d.pagesChecked, d.pagesChecked >= 0)
        .IntOrNull(15, d.checksTotal, d.checksTotal >= 0);
    if (finished)
        st.Text(16, std::string(ResultWord(d.result)));
    else
        st.Null(16);
    st.Text(17, finished ? d.verification : "")
        .Text(18, finished ? d.reason : "")
        .Text(19, finished ? d.message : "")
        .Text(20, run.version)
        .Text(21, run.port)
        .Text(22, run.station)
        .Text(23, run.operatorName)
        .Text(24, job)
        .Step();
    if (!st.Ok()) return Fail("a device's row");
    if (finished && d.result == Result::Read && !run.fingerprint.empty())
        return KeepMaster(d.rom, run.fingerprint);
    return true;
}

std::string SqliteRecord::Begin(const RunContext& run, const DeviceRecord& device, const std::string& job) {
    std::string uid;
    return Insert(run, device, job, false, uid) ? uid : "";
}

bool SqliteRecord::Add(const RunContext& run, const DeviceRecord& device, const std::string& job) {
    std::string uid;
    return Insert(run, device, job, true, uid);
}

bool SqliteRecord::Finish(const std::string& uid, const DeviceRecord& d) {
    if (Failed()) return false;
    Statement st(db_, sql::kFinish);
    st.Text(1, uid)
        .Int(2, now_())
        .Text(3, d.type)
        .Int(4, d.pagesWritten)
        .Int(5, d.pagesTotal)
        .IntOrNull(6, d.pagesChecked, d.pagesChecked >= 0)
        .IntOrNull(7, d.checksTotal, d.checksTotal >= 0)
        .Text(8, std::string(ResultWord(d.result)))
        .Text(9, d.verification)
        .Text(10, d.reason)
        .Text(11, d.message)
        .Step();
    if (!st.Ok()) return Fail("a device's row");
    if (sqlite3_changes(db_) != 1) {
        error_ = "The production record " + path_ + " lost the row of " + d.rom +
                 ": it was finished or removed by another program.";
        return false;
    }
    return true;
}

bool SqliteRecord::KeepImage(const std::string& fingerprint, const std::string& text,
                             const std::string& sourceRom) {
    if (Failed()) return false;
    Statement st(db_, sql::kKeepImage);
    st.Text(1, fingerprint).Text(2, text).Int(3, now_()).Step();
    if (!st.Ok()) return Fail("an image");
    return sourceRom.empty() || KeepMaster(sourceRom, fingerprint);
}

bool SqliteRecord::KeepMaster(const std::string& rom, const std::string& fingerprint) {
    Statement st(db_, sql::kKeepMaster);
    st.Text(1, rom).Text(2, fingerprint).Text(3, IsoTime(now_())).Step();
    return st.Ok() || Fail("a master");
}

std::optional<std::string> SqliteRecord::ImageText(const std::string& fingerprint) {
    Statement st(db_, sql::kImageText);
    st.Text(1, fingerprint);
    if (!st.Step()) return std::nullopt;
    return st.Str(0);
}

std::optional<MasterOf> SqliteRecord::Master(const std::string& rom) {
    Statement st(db_, sql::kMaster);
    st.Text(1, rom);
    if (!st.Step()) return std::nullopt;
    return MasterOf{st.Str(0), st.Str(1)};
}

namespace {

// The filter's conditions, " WHERE a AND b", with `extra` added.
std::string Conditions(const RecordFilter& f, const char* extra = nullptr) {
    std::vector<const char*> parts;
    if (f.from) parts.push_back(sql::kFrom.text);
    if (f.to) parts.push_back(sql::kTo.text);
    if (!f.rom.empty()) parts.push_back(sql::kRom.text);
    if (!f.fingerprint.empty()) parts.push_back(sql::kFingerprint.text);
    if (!f.station.empty()) parts.push_back(sql::kStation.text);
    if (f.result) parts.push_back(sql::kResult.text);
    if (!f.job.empty()) parts.push_back(sql::kJob.text);
    if (f.ownRows) parts.push_back(sql::kOwner.text);
    if (extra) parts.push_back(extra);
    std::string where;
    for (const char* p : parts) where += (where.empty() ? " WHERE " : " AND ") + std::string(p);
    return where;
}

template <typename St>
void Bind(St& st, const RecordFilter& f, const std::string& owner, std::time_t opened) {
    if (f.from) st.Int(st.Index(sql::kFrom.name), *f.from);
    if (f.to) st.Int(st.Index(sql::kTo.name), *f.to);
    if (!f.rom.empty()) st.Text(st.Index(sql::kRom.name), f.rom);
    if (!f.fingerprint.empty()) st.Text(st.Index(sql::kFingerprint.name), f.fingerprint);
    if (!f.station.empty()) st.Text(st.Index(sql::kStation.name), f.station);
    if (f.result) st.Text(st.Index(sql::kResult.name), std::string(ResultWord(*f.result)));
    if (!f.job.empty()) st.Text(st.Index(sql::kJob.name), f.job);
    if (f.ownRows) {
        st.Text(st.Index(sql::kOwner.name), owner);
        st.Int(st.Index(sql::kOpened), opened - 24 * 3600);
    }
}

}  // namespace

std::optional<RecordRow> SqliteRecord::LastVerified(const std::string& rom, const std::string& fingerprint) {
    Statement st(db_, sql::kLastVerified);
    st.Text(1, rom).Text(2, fingerprint);
    if (!st.Step()) return std::nullopt;
    return RowFrom(st);
}

std::vector<RecordRow> SqliteRecord::List(const RecordFilter& filter) {
    Statement st(db_, std::string(sql::kList) + Conditions(filter) + sql::kListOrder + sql::kListLimit);
    Bind(st, filter, owner_, opened_);
    st.Int(st.Index(":limit"), filter.limit == 0 ? -1 : static_cast<int64_t>(filter.limit));
    std::vector<RecordRow> rows;
    while (st.Step()) rows.push_back(RowFrom(st));
    return rows;
}

RecordSummary SqliteRecord::Summary(const RecordFilter& filter) {
    RecordSummary s;
    auto count = [&](const char* select, const char* extra, auto&& take) {
        Statement st(db_, std::string(select) + Conditions(filter, extra) + sql::kGroup);
        Bind(st, filter, owner_, opened_);
        while (st.Step()) take(st);
    };
    count(sql::kCountByResult, nullptr, [&](auto& st) {
        const std::string word = st.Str(0);
        s.rows += st.Num(1);
        if (word.empty())
            s.unfinished += st.Num(1);
        else
            s.byResult[word] += st.Num(1);
    });
    count(sql::kCountByReason, sql::kNotGood, [&](auto& st) { s.byReason[st.Str(0)] += st.Num(1); });
    count(sql::kCountByImage, nullptr, [&](auto& st) { s.byImage[st.Str(0)] += st.Num(1); });
    count(sql::kCountByStation, nullptr, [&](auto& st) { s.byStation[st.Str(0)] += st.Num(1); });
    count(sql::kCopiesByHour, sql::kCopies, [&](auto& st) {
        // "2026-12-15T09:00:00+01:00" -> "2026-12-15 09:00"
        std::string hour = IsoTime(static_cast<std::time_t>(st.Num(0) * 3600));
        hour = hour.substr(0, 10) + " " + hour.substr(11, 5);
        s.copiesPerHour[hour] += st.Num(1);
    });
    return s;
}

bool SqliteRecord::Transaction(const char* begin) {
    if (Exec(db_, begin) == SQLITE_OK) return true;
    return Fail("a transaction");
}

std::string SqliteRecord::OpenJob(const Job& job, const std::string& imageText) {
    if (Failed()) return Error();
    if (!Transaction("BEGIN IMMEDIATE")) return Error();
    bool ok = KeepImage(job.fingerprint, imageText, "");
    int changed = 0;
    if (ok) {
        Statement st(db_, sql::kOpenJob);
        st.Text(1, job.name)
            .Text(2, job.image)
            .Text(3, job.fingerprint)
            .Int(4, job.count)
            .Int(5, job.blankOnly)
            .Int(6, job.readBack)
            .Text(7, job.protect)
            .Text(8, job.deviceType)
            .Text(9, IsoTime(now_()))
            .Step();
        ok = st.Ok() || Fail("a job");
        changed = sqlite3_changes(db_);
    }
    if (!ok || Exec(db_, "COMMIT") != SQLITE_OK) {
        Exec(db_, "ROLLBACK");
        return Failed() ? Error() : (Fail("a job"), Error());
    }
    if (changed == 0) return "the record " + path_ + " already has a job named " + job.name;
    return "";
}

std::string SqliteRecord::CloseJob(const std::string& name) {
    if (Failed()) return Error();
    Statement st(db_, sql::kCloseJob);
    st.Text(1, name).Step();
    if (!st.Ok()) return (Fail("a job"), Error());
    if (sqlite3_changes(db_) == 0) return "the record " + path_ + " has no job named " + name;
    return "";
}

std::optional<Job> SqliteRecord::FindJob(const std::string& name) {
    Statement st(db_, sql::kFindJob);
    st.Text(1, name);
    if (!st.Step()) return std::nullopt;
    return JobFrom(st);
}

std::vector<Job> SqliteRecord::OpenJobs() {
    std::vector<Job> jobs;
    Statement st(db_, sql::kOpenJobs);
    while (st.Step()) jobs.push_back(JobFrom(st));
    return jobs;
}

std::optional<JobStatus> SqliteRecord::StatusOf(const std::string& name) {
    JobStatus status;
    if (auto job = FindJob(name))
        status.job = *job;
    else
        return std::nullopt;
    Statement st(db_, sql::kJobCounts);
    st.Text(1, name);
    while (st.Step()) {
        JobCounts& port = status.byPort[{st.Str(0), st.Str(1)}];
        port.made = st.Num(2);
        port.failed = st.Num(3);
        port.inHand = st.Num(4);
        status.total.made += port.made;
        status.total.failed += port.failed;
        status.total.inHand += port.inHand;
    }
    status.left = std::max<int64_t>(0, status.job.count - status.total.made - status.total.inHand);
    return status;
}

ClaimAnswer SqliteRecord::Claim(const RunContext& run, const DeviceRecord& device, const std::string& job,
                                std::string& uid) {
    uid.clear();
    if (Failed()) return ClaimAnswer::Failed;
    // The write lock first: no other program counts between our count and
    // our row.
    if (!Transaction("BEGIN IMMEDIATE")) return ClaimAnswer::Failed;
    auto answer = ClaimAnswer::Granted;
    const auto found = FindJob(job);
    if (!found) {
        answer = ClaimAnswer::NoJob;
    } else if (found->closed) {
        answer = ClaimAnswer::Closed;
    } else {
        Statement taken(db_, sql::kJobTaken);
        taken.Text(1, job);
        if (!taken.Step()) {
            Fail("a job's claims");
            answer = ClaimAnswer::Failed;
        } else if (taken.Num(0) >= found->count) {
            answer = ClaimAnswer::Full;
        } else if (!Insert(run, device, job, false, uid)) {
            answer = ClaimAnswer::Failed;
        }
    }
    if (answer == ClaimAnswer::Granted && Exec(db_, "COMMIT") == SQLITE_OK) return answer;
    if (answer == ClaimAnswer::Granted) Fail("a job's claim");
    Exec(db_, "ROLLBACK");
    uid.clear();
    return Failed() ? ClaimAnswer::Failed : answer;
}

bool SqliteRecord::KeepFor(const std::string& place, const RecordRow& r) {
    if (Failed()) return false;
    if (!Transaction("BEGIN IMMEDIATE")) return false;
    const DeviceRecord& d = r.device;
    Statement st(db_, sql::kKeepRow);
    st.Text(1, r.uid)
        .Text(2, owner_)
        .Int(3, r.began)
        .IntOrNull(4, r.ended, r.Finished())
        .Text(5, r.time)
        .Text(6, r.run.command)
        .Text(7, r.run.image)
        .Text(8, r.run.fingerprint)
        .Text(9, r.run.sourceRom)
        .Text(10, d.rom)
        .Text(11, d.type)
        .Int(12, d.pagesWritten)
        .Int(13, d.pagesTotal)
        .IntOrNull(14, d.pagesChecked, d.pagesChecked >= 0)
        .IntOrNull(15, d.checksTotal, d.checksTotal >= 0);
    if (r.Finished())
        st.Text(16, std::string(ResultWord(d.result)));
    else
        st.Null(16);
    st.Text(17, d.verification)
        .Text(18, d.reason)
        .Text(19, d.message)
        .Text(20, r.run.version)
        .Text(21, r.run.port)
        .Text(22, r.run.station)
        .Text(23, r.run.operatorName)
        .Text(24, r.job)
        .Step();
    bool ok = st.Ok();
    if (ok) {
        Statement forward(db_, sql::kToForward);
        forward.Text(1, r.uid).Text(2, place).Step();
        ok = forward.Ok();
    }
    if (ok && Exec(db_, "COMMIT") == SQLITE_OK) return true;
    Fail("a row kept for " + ShownPlace(place));
    Exec(db_, "ROLLBACK");
    return false;
}

std::vector<RecordRow> SqliteRecord::Pending(const std::string& place) {
    std::vector<RecordRow> rows;
    Statement st(db_, sql::kPending);
    st.Text(1, place);
    while (st.Step()) rows.push_back(RowFrom(st));
    return rows;
}

bool SqliteRecord::Forwarded(const std::string& uid) {
    Statement st(db_, sql::kForwarded);
    st.Text(1, uid).Step();
    return st.Ok() || Fail("a row handed on");
}

bool IsServerPlace(const std::string& place) {
    return place.rfind("postgresql://", 0) == 0 || place.rfind("postgres://", 0) == 0;
}

std::string ShownPlace(const std::string& place) {
    if (!IsServerPlace(place)) return place;
    std::string shown = place;
    // postgresql://user:secret@host/... : the secret between the first ':'
    // after the scheme and the '@' of the authority.
    const size_t start = shown.find("://") + 3;
    const size_t end = shown.find_first_of("/?", start);
    const size_t at = shown.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at != std::string::npos && at >= start) {
        const size_t colon = shown.find(':', start);
        if (colon != std::string::npos && colon < at) shown.replace(colon + 1, at - colon - 1, "***");
    }
    // ...?password=secret&...
    for (size_t key = shown.find("password=", start); key != std::string::npos;
         key = shown.find("password=", key + 1)) {
        if (key == 0 || (shown[key - 1] != '?' && shown[key - 1] != '&')) continue;
        const size_t value = key + 9;
        const size_t stop = shown.find('&', value);
        shown.replace(value, (stop == std::string::npos ? shown.size() : stop) - value, "***");
    }
    return shown;
}
