/*
 * Keeps the production record on a PostgreSQL server, with the station's own SQLite file standing
 * in for rows and lookups while the server is away. Calls ask Online first, which retries a lost
 * connection and hands on rows kept meanwhile. A failed statement goes to Lost, which tells a lost
 * connection, where the caller turns to the station, from a refused statement, which is remembered
 * in error_. Begin or Claim opens a row and Finish closes it, wherever it was begun. Jobs have no
 * such fallback, because their copies are shared out by the server alone.
 */
#include "record/PgRecord.h"

#include <libpq-fe.h>

#include <algorithm>
#include <optional>

#include "record/PgSql.h"
#include "record/RowFrom.h"
#include "store/RunLog.h"

namespace {

// libpq's words on one line, without its trailing line break.
std::string OneLine(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    // Its lines and their indents run together as one sentence.
    std::string one;
    // "could not connect\n\tIs the server running?\n" becomes "could not connect Is the server
    // running?": the first blank of a run is kept as a space and the rest are dropped.
    for (char c : s) {
        const bool space = c == '\n' || c == '\t' || c == ' ';
        if (space && (one.empty() || one.back() == ' ')) continue;
        one += space ? ' ' : c;
    }
    return one;
}

pg_conn* Connect(const std::string& uri) {
    // A server that stops answering (a cable pulled, a host gone) is noticed
    // within seconds, not after the system's TCP timeouts of many minutes:
    // a station on its own file meanwhile is what keeps the line going. The
    // URI's own settings (sslmode, timeouts of its own) win over these: they
    // are read after them.
    const char* keys[] = {"connect_timeout",
                          "keepalives_idle",
                          "keepalives_interval",
                          "keepalives_count",
                          "tcp_user_timeout",
                          "fallback_application_name",
                          "dbname",
                          nullptr};
    // Matched to keys by position, so the two arrays change together. tcp_user_timeout is in
    // milliseconds, the other times in seconds: an idle connection to a dead host is given up
    // after about 5 + 2 * 2 = 9 seconds. The final 1 below makes libpq take dbname as a whole
    // connection URI.
    const char* values[] = {"5", "5", "2", "2", "10000", "duplicon", uri.c_str(), nullptr};
    return PQconnectdbParams(keys, values, 1);
}

}  // namespace

// One statement with its values, all sent as text and typed by the server
// from where they stand.
class PgRecord::Query {
public:
    Query(pg_conn* conn, std::string text) : conn_(conn), text_(std::move(text)) {}
    // Each Query owns its result, so one can run while another's rows are still being walked.
    // Copying is ruled out because two owners would clear the same result.
    ~Query() { PQclear(result_); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& Text(const std::string& v) {
        values_.emplace_back(v);
        return *this;
    }
    Query& Int(int64_t v) { return Text(std::to_string(v)); }
    Query& IntOrNull(int64_t v, bool present) {
        // The value is ignored when absent, so callers may pass a placeholder such as -1 and have
        // NULL stored.
        if (!present) return Null();
        return Int(v);
    }
    Query& Null() {
        values_.emplace_back(std::nullopt);
        return *this;
    }
    bool Run() {
        // These pointers lead into the strings of values_, which must stay untouched until
        // PQexecParams returns. A null pointer is sent as SQL NULL, and the position in values_
        // decides the place: the first value is $1.
        std::vector<const char*> params;
        for (const auto& v : values_) params.push_back(v ? v->c_str() : nullptr);
        PQclear(result_);
        result_ = PQexecParams(conn_, text_.c_str(), static_cast<int>(params.size()), nullptr, params.data(),
                               nullptr, nullptr, 0);
        const auto status = PQresultStatus(result_);
        ok_ = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        return ok_;
    }
    bool Ok() const { return ok_; }
    int Rows() const { return ok_ ? PQntuples(result_) : 0; }
    // The number of rows the statement touched, which libpq gives as text. Callers use 0 to tell a
    // statement that ran but found nothing to do from one that failed.
    int64_t Changed() const { return ok_ ? std::atoll(PQcmdTuples(result_)) : 0; }
    void At(int row) { row_ = row; }
    // NULL and the empty text both come back as ""; IsNull tells them apart. The row is the one
    // set by At, the first by default.
    std::string Str(int c) const {
        return PQgetisnull(result_, row_, c) ? "" : std::string(PQgetvalue(result_, row_, c));
    }
    int64_t Num(int c) const {
        return PQgetisnull(result_, row_, c) ? 0 : std::atoll(PQgetvalue(result_, row_, c));
    }
    bool IsNull(int c) const { return PQgetisnull(result_, row_, c) != 0; }
    std::string Message() const {
        // Before Run, or when libpq could not even make a result, the words come from the
        // connection instead.
        return result_ ? OneLine(PQresultErrorMessage(result_)) : OneLine(PQerrorMessage(conn_));
    }

private:
    pg_conn* conn_;
    std::string text_;
    std::vector<std::optional<std::string>> values_;
    pg_result* result_ = nullptr;
    bool ok_ = false;
    int row_ = 0;
};

namespace {

// A statement that binds nothing: a transaction's edges, the layout's steps.
bool Exec(pg_conn* conn, const char* text, std::string* why = nullptr) {
    pg_result* r = PQexec(conn, text);
    // A null result needs no test of its own: libpq reports its status as a fatal error, and
    // PQclear accepts null.
    const auto status = PQresultStatus(r);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok && why) *why = OneLine(PQresultErrorMessage(r));
    PQclear(r);
    return ok;
}

// Binds the 24 values of a whole row in the one order that kBegin, kForward and kClaim share, so a
// change here has to be made in all three statements. Page and check counts below 0 mean not
// counted and are stored as NULL.
template <typename Q>
void BindRow(Q& q, const RecordRow& r, const std::string& owner) {
    const DeviceRecord& d = r.device;
    q.Text(r.uid)
        .Text(owner)
        .Int(r.began)
        .IntOrNull(r.ended, r.Finished())
        .Text(r.time)
        .Text(r.run.command)
        .Text(r.run.image)
        .Text(r.run.fingerprint)
        .Text(r.run.sourceRom)
        .Text(d.rom)
        .Text(d.type)
        .Int(d.pagesWritten)
        .Int(d.pagesTotal)
        .IntOrNull(d.pagesChecked, d.pagesChecked >= 0)
        .IntOrNull(d.checksTotal, d.checksTotal >= 0);
    // A NULL result marks a row as unfinished; Summary relies on this when it counts rows without
    // a result word. The texts about the outcome stay empty until then.
    if (r.Finished())
        q.Text(std::string(ResultWord(d.result)));
    else
        q.Null();
    q.Text(r.Finished() ? d.verification : "")
        .Text(r.Finished() ? d.reason : "")
        .Text(r.Finished() ? d.message : "")
        .Text(r.run.version)
        .Text(r.run.port)
        .Text(r.run.station)
        .Text(r.run.operatorName)
        .Text(r.job);
}

// The filter's conditions with their places numbered from `first`, and the
// values in that order.
struct Filtered {
    std::string text;
    std::vector<std::optional<std::string>> values;
};
// With only rom and station set, the text is " WHERE " and kRom with $1, then " AND " and kStation
// with $2, and the values are in that same order. Each condition must hold one '?', as only the
// first is replaced and replace throws when there is none. `extra` binds nothing and goes in as it
// stands.
Filtered Conditions(const RecordFilter& f, const std::string& owner, std::time_t opened,
                    const char* extra = nullptr) {
    Filtered w;
    auto add = [&](const char* condition, const std::string& value) {
        std::string c = condition;
        c.replace(c.find('?'), 1, "$" + std::to_string(w.values.size() + 1));
        w.text += (w.text.empty() ? " WHERE " : " AND ") + c;
        w.values.emplace_back(value);
    };
    if (f.from) add(pgsql::kFrom, std::to_string(*f.from));
    if (f.to) add(pgsql::kTo, std::to_string(*f.to));
    if (!f.rom.empty()) add(pgsql::kRom, f.rom);
    if (!f.fingerprint.empty()) add(pgsql::kFingerprint, f.fingerprint);
    if (!f.station.empty()) add(pgsql::kStation, f.station);
    if (f.result) add(pgsql::kResult, std::string(ResultWord(*f.result)));
    if (!f.job.empty()) add(pgsql::kJob, f.job);
    if (f.ownRows) {
        add(pgsql::kOwner, owner);
        // The bound is one day, 86400 seconds, before the record was opened.
        add(pgsql::kOpened, std::to_string(opened - 24 * 3600));
    }
    if (extra) w.text += (w.text.empty() ? " WHERE " : " AND ") + std::string(extra);
    return w;
}

}  // namespace

// Returns a record only once the server answers, its layout is exactly the one known here, the
// station's file is open and the kept rows are handed on. Otherwise it returns null with the
// reason in `error`. An older layout is refused, not upgraded: that is left to Init.
std::unique_ptr<PgRecord> PgRecord::Open(const std::string& uri, const std::string& stationFile,
                                         std::string& error) {
    std::unique_ptr<PgRecord> record(new PgRecord());
    record->uri_ = uri;
    record->shown_ = ShownPlace(uri);
    const std::string named = "The line's production record " + record->shown_;
    // Stored in the record before it is tested, so that the destructor also releases a connection
    // that failed; libpq wants PQfinish for those too.
    record->conn_ = Connect(uri);
    pg_conn* conn = record->conn_;
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        error = named + " cannot be reached: " + OneLine(conn ? PQerrorMessage(conn) : "out of memory") + ".";
        return nullptr;
    }
    Query present(conn, pgsql::kLayoutPresent);
    if (!present.Run()) {
        error = named + " cannot be read: " + present.Message() + ".";
        return nullptr;
    }
    // The server sends a true boolean as the text "t".
    if (present.Str(0) != "t") {
        error = named +
                " holds no tables of Duplicon's: the database's owner sets them up with 'duplicon-cli record "
                "init --record URI'.";
        return nullptr;
    }
    Query layout(conn, pgsql::kLayout);
    if (!layout.Run() || layout.Rows() != 1) {
        error = named + " cannot be read: " + layout.Message() + ".";
        return nullptr;
    }
    const int64_t version = layout.Num(0);
    if (version > pgsql::kLayoutVersion) {
        error = named + " was set up by a newer version of Duplicon (record layout " +
                std::to_string(version) + "; this version knows layouts up to " +
                std::to_string(pgsql::kLayoutVersion) + "). It is left as it is.";
        return nullptr;
    }
    if (version < pgsql::kLayoutVersion) {
        error = named + " has the older record layout " + std::to_string(version) +
                ": the database's owner brings it up to date with 'duplicon-cli record init --record URI'.";
        return nullptr;
    }
    // Has to be open before Forward and MarkAbandonedRows, which both ask it for rows or owners.
    record->station_ = SqliteRecord::Open(stationFile, error);
    if (!record->station_) {
        error =
            named + " needs the station's own file beside it, for the rows made while it is away. " + error;
        return nullptr;
    }
    // What an earlier run kept while the server was away goes first; then
    // the claims of programs of this station that ended mid-copy are given
    // back.
    record->Forward();
    if (!record->away_) record->MarkAbandonedRows();
    // Both steps report a broken connection by setting away_ through Lost, so it is tested again
    // here. A record that starts out away is not handed to the caller, though one that loses its
    // server later carries on.
    if (record->away_) {
        error = named + " cannot be reached: the server went away while the record was opened.";
        return nullptr;
    }
    if (record->Failed()) {
        error = record->Error();
        return nullptr;
    }
    return record;
}

// Sets up the tables or brings them up to date, all in one transaction: a step that fails leaves
// the layout as it was. Returns "" and fills `said` on success, or else the reason.
std::string PgRecord::Init(const std::string& uri, std::string& said) {
    const std::string named = "The line's production record " + ShownPlace(uri);
    pg_conn* conn = Connect(uri);
    // Closes the connection on every way out. The server drops a transaction still open when its
    // session ends, so the first return after BEGIN needs no ROLLBACK.
    struct Closer {
        pg_conn* c;
        ~Closer() { PQfinish(c); }
    } closer{conn};
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return named + " cannot be reached: " + OneLine(conn ? PQerrorMessage(conn) : "out of memory") + ".";
    std::string why;
    if (!Exec(conn, "BEGIN", &why) || !Exec(conn, pgsql::kInitLock, &why))
        return named + " cannot be set up: " + why + ".";
    // The ROLLBACK passes no `why`, which keeps the words of the first failure. Callers must
    // therefore set `why` before calling this, as the comma expressions below do.
    auto failed = [&](const std::string& what) {
        Exec(conn, "ROLLBACK");
        return named + " cannot be set up (" + what + "): " + why + ".";
    };
    int64_t version = 0;
    {
        Query present(conn, pgsql::kLayoutPresent);
        if (!present.Run()) return (why = present.Message(), failed("its tables cannot be read"));
        if (present.Str(0) == "t") {
            Query layout(conn, pgsql::kLayout);
            if (!layout.Run()) return (why = layout.Message(), failed("its layout cannot be read"));
            version = layout.Num(0);
        }
    }
    if (version > pgsql::kLayoutVersion) {
        Exec(conn, "ROLLBACK");
        return named + " was set up by a newer version of Duplicon (record layout " +
               std::to_string(version) + "; this version knows layouts up to " +
               std::to_string(pgsql::kLayoutVersion) + "). It is left as it is.";
    }
    const int64_t before = version;
    // kSteps[n] leads from layout n to n + 1, and 0 stands for no tables yet. A database at layout
    // 1 thus starts with kSteps[1], and one that is up to date runs no step.
    for (; version < pgsql::kLayoutVersion; ++version)
        if (!Exec(conn, pgsql::kSteps[version], &why)) return failed("layout " + std::to_string(version + 1));
    Query set(conn, pgsql::kSetLayout);
    if (!set.Int(version).Run()) return (why = set.Message(), failed("its layout's number"));
    if (!Exec(conn, "COMMIT", &why)) return failed("the commit");
    said = before == version ? named + " already has record layout " + std::to_string(version) + "."
           : before == 0     ? named + " is set up, record layout " + std::to_string(version) + "."
                             : named + " is brought from record layout " + std::to_string(before) + " to " +
                               std::to_string(version) + ".";
    return "";
}

PgRecord::~PgRecord() {
    PQfinish(conn_);
}

// Tells whether the server can be used right now, and is more than a query: it may reconnect, hand
// on rows and add notices. While the server is away it answers false at once until kRetrySeconds
// have passed since the last try, so that a station is not held up by a connection attempt at each
// call.
bool PgRecord::Online() {
    if (!away_) {
        if (pending_) Forward();
        // Not simply true, since Forward may just have found the server gone.
        return !away_;
    }
    const std::time_t now = std::time(nullptr);
    if (now - triedAt_ < kRetrySeconds) return false;
    triedAt_ = now;
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK) return false;
    // Cleared before Forward, so that a connection lost again while rows are handed on counts as a
    // new loss and gets its own notice.
    away_ = false;
    notices_.push_back("the line's production record " + shown_ + " can be reached again");
    Forward();
    return !away_;
}

// Sorts out a failed statement. True means the connection is gone and the caller may turn to the
// station's file; false means the server refused the statement, and the first such error is kept
// in error_. The notice is given only when the server was not yet known to be away, and triedAt_
// starts the wait that Online keeps before its next try.
bool PgRecord::Lost(const Query& q, const std::string& what) {
    if (PQstatus(conn_) == CONNECTION_BAD) {
        if (!away_)
            notices_.push_back("the line's production record " + shown_ + " cannot be reached (" +
                               q.Message() + "); rows are kept in the station's file " + station_->Where() +
                               " and handed on once it is back");
        away_ = true;
        triedAt_ = std::time(nullptr);
        return true;
    }
    if (error_.empty())
        error_ = "The line's production record " + shown_ + " cannot be written (" + what +
                 "): " + q.Message() + ".";
    return false;
}

// Puts a row into the station's file under the server's shown name, the same key by which Forward
// asks for it later. An unfinished row is also noted in keptOpen_ until Finish closes it. Setting
// pending_ makes the next Online call look for rows to hand on.
bool PgRecord::Keep(const RecordRow& row) {
    if (!station_->KeepFor(shown_, row)) {
        if (error_.empty()) error_ = station_->Error();
        return false;
    }
    if (!row.Finished()) keptOpen_.insert(row.uid);
    pending_ = true;
    return true;
}

// Hands kept rows to the server one at a time, and marks each as forwarded only after the server
// has taken it. A stop between the two sends the same row again next time, so kForward and
// kGiveBack have to bear being repeated for one uid. An early return leaves pending_ as it was,
// and the remaining rows stay at the station for a later try.
bool PgRecord::Forward() {
    int handed = 0;
    for (const RecordRow& row : station_->Pending(shown_)) {
        Query q(conn_, pgsql::kForward);
        BindRow(q, row, station_->Owner());
        if (!q.Run()) {
            Lost(q, "a row kept at the station");
            return false;
        }
        // A device that did not become a copy must not use up one of the job's copies, so its
        // claim is given back.
        if (!row.job.empty() && !IsCopy(row.device.result)) {
            Query back(conn_, pgsql::kGiveBack);
            if (!back.Text(row.uid).Run()) {
                Lost(back, "a claim given back");
                return false;
            }
        }
        if (!station_->Forwarded(row.uid)) {
            if (error_.empty()) error_ = station_->Error();
            return false;
        }
        ++handed;
    }
    // Rows begun at the station and not yet finished keep pending_ set, so Online goes on looking
    // for them.
    pending_ = !keptOpen_.empty();
    if (handed > 0)
        notices_.push_back(std::to_string(handed) + (handed == 1 ? " row" : " rows") +
                           " kept at the station handed on to the line's production record " + shown_);
    return true;
}

// Closes the rows of this station's ended programs with the present time and kEndedDuringCopy as
// the reason. Any failure ends the pass; owners not reached keep their unfinished rows, which the
// next opening finds again.
void PgRecord::MarkAbandonedRows() {
    Query owners(conn_, pgsql::kUnfinishedOwners);
    if (!owners.Run()) {
        Lost(owners, "its unfinished rows");
        return;
    }
    for (int i = 0; i < owners.Rows(); ++i) {
        owners.At(i);
        const std::string owner = owners.Str(0);
        // Only the owners of this station are known here; another
        // station's are its own to mark.
        if (!station_->OwnerEnded(owner)) continue;
        Query mark(conn_, pgsql::kMarkInterrupted);
        if (!mark.Text(owner).Int(std::time(nullptr)).Text(kEndedDuringCopy).Run()) {
            Lost(mark, "the rows of a program that ended");
            return;
        }
    }
}

// Builds the row that goes unchanged to either the server or the station. A finished one comes
// from Add, after the device is done, so it ends at the second it began; otherwise `ended` is 0.
RecordRow PgRecord::RowOf(const std::string& uid, const RunContext& run, const DeviceRecord& d,
                          const std::string& job, std::time_t began, bool finished) const {
    RecordRow row;
    row.uid = uid;
    row.began = began;
    row.ended = finished ? began : 0;
    row.time = IsoTime(began);
    row.run = run;
    row.device = d;
    row.job = job;
    return row;
}

// Returns the new row's uid, or "" on failure. Only a row the server accepted goes into begun_,
// which is how Finish knows where to close it. If the connection breaks here, the same row with
// the same uid is kept at the station.
std::string PgRecord::Begin(const RunContext& run, const DeviceRecord& device, const std::string& job) {
    if (Failed()) return "";
    const RecordRow row = RowOf(NewRecordId(), run, device, job, std::time(nullptr), false);
    if (Online()) {
        Query q(conn_, pgsql::kBegin);
        BindRow(q, row, station_->Owner());
        if (q.Run()) {
            begun_[row.uid] = row;
            return row.uid;
        }
        if (!Lost(q, "a device's row")) return "";
    }
    return Keep(row) ? row.uid : "";
}

// Closes a row where it was opened. A uid missing from begun_ belongs to the station's file and is
// finished there, then handed on at once if the server is not away. A uid in begun_ is finished on
// the server, or, when that is gone, kept whole at the station.
bool PgRecord::Finish(const std::string& uid, const DeviceRecord& d) {
    if (Failed()) return false;
    const auto it = begun_.find(uid);
    if (it == begun_.end()) {
        // Begun at the station while the server was away.
        if (!station_->Finish(uid, d)) {
            if (error_.empty()) error_ = station_->Error();
            return false;
        }
        keptOpen_.erase(uid);
        pending_ = true;
        if (!away_) Forward();
        return !Failed();
    }
    const std::time_t now = std::time(nullptr);
    if (Online()) {
        Query q(conn_, pgsql::kFinish);
        q.Text(uid)
            .Int(now)
            .Text(d.type)
            .Int(d.pagesWritten)
            .Int(d.pagesTotal)
            .IntOrNull(d.pagesChecked, d.pagesChecked >= 0)
            .IntOrNull(d.checksTotal, d.checksTotal >= 0)
            .Text(std::string(ResultWord(d.result)))
            .Text(d.verification)
            .Text(d.reason)
            .Text(d.message);
        if (q.Run()) {
            begun_.erase(it);
            // kFinish answers with the number of rows it closed. Anything but 1 means the row was
            // no longer there to finish, and the entry in begun_ is dropped either way.
            if (q.Num(0) != 1) {
                error_ = "The line's production record " + shown_ + " lost the row of " + d.rom +
                         ": it was finished or removed by another program.";
                return false;
            }
            return true;
        }
        if (!Lost(q, "a device's row")) return false;
    }
    // begun_ holds whole rows for this case: run, job and start time come from there, the outcome
    // from the caller. Forward can then send a complete row in place of the unfinished one on the
    // server.
    RecordRow row = it->second;
    row.device = d;
    row.ended = now;
    begun_.erase(it);
    return Keep(row);
}

// Records a device that is already done, in one step: kBegin takes the outcome along with the
// rest, and nothing goes into begun_, so no Finish follows.
bool PgRecord::Add(const RunContext& run, const DeviceRecord& device, const std::string& job) {
    if (Failed()) return false;
    const RecordRow row = RowOf(NewRecordId(), run, device, job, std::time(nullptr), true);
    if (Online()) {
        Query q(conn_, pgsql::kBegin);
        BindRow(q, row, station_->Owner());
        if (q.Run()) {
            // A device that was read is the source of the image, so it is also noted as that
            // image's master. Without a fingerprint there is no image to tie it to.
            if (device.result == Result::Read && !run.fingerprint.empty()) {
                Query m(conn_, pgsql::kKeepMaster);
                if (!m.Text(device.rom).Text(run.fingerprint).Text(row.time).Run() && !Lost(m, "a master"))
                    return false;
            }
            return true;
        }
        if (!Lost(q, "a device's row")) return false;
    }
    return Keep(row);
}

// Stores the image first and then, if a source is named, the device as its master. Losing the
// connection at either statement sends both to the station's file, even if the server already took
// the image.
bool PgRecord::KeepImage(const std::string& fingerprint, const std::string& text,
                         const std::string& sourceRom) {
    if (Failed()) return false;
    if (Online()) {
        Query q(conn_, pgsql::kKeepImage);
        if (q.Text(fingerprint).Text(text).Int(std::time(nullptr)).Run()) {
            // OpenJob passes no source, as it keeps a job's image without naming a master.
            if (sourceRom.empty()) return true;
            Query m(conn_, pgsql::kKeepMaster);
            if (m.Text(sourceRom).Text(fingerprint).Text(IsoTime(std::time(nullptr))).Run()) return true;
            if (!Lost(m, "a master")) return false;
        } else if (!Lost(q, "an image")) {
            return false;
        }
    }
    // Kept at the station for its own guards; the server learns the image
    // from the next station that keeps it while it is there.
    return station_->KeepImage(fingerprint, text, sourceRom) || (error_ = station_->Error(), false);
}

std::optional<std::string> PgRecord::ImageText(const std::string& fingerprint) {
    if (Online()) {
        Query q(conn_, pgsql::kImageText);
        if (q.Text(fingerprint).Run()) {
            if (q.Rows() == 1) return q.Str(0);
            // An image kept during an outage is not handed on with the rows, so the station's file
            // is asked even when the server answers that it has none.
            return station_->ImageText(fingerprint);
        }
        Lost(q, "an image");
    }
    return station_->ImageText(fingerprint);
}

// When the server answers, its word stands, and no row means no known master. The station's file
// is asked only if the server is away or the query failed.
std::optional<MasterOf> PgRecord::Master(const std::string& rom) {
    if (Online()) {
        Query q(conn_, pgsql::kMaster);
        if (q.Text(rom).Run()) {
            if (q.Rows() == 1) return MasterOf{q.Str(0), q.Str(1)};
            return std::nullopt;
        }
        Lost(q, "a master");
    }
    return station_->Master(rom);
}

// Online hands on kept rows before the query, so copies this station made during an outage can be
// found on the server as well.
std::optional<RecordRow> PgRecord::LastVerified(const std::string& rom, const std::string& fingerprint) {
    if (Online()) {
        Query q(conn_, pgsql::kLastVerified);
        if (q.Text(rom).Text(fingerprint).Run()) {
            if (q.Rows() == 1) return RowFrom(q);
            return std::nullopt;
        }
        Lost(q, "a device's rows");
    }
    return station_->LastVerified(rom, fingerprint);
}

// Reads from the server, or from the station's file while it is away. A refused query gives an
// empty list and leaves its reason in error_, so empty alone does not prove that no row matches.
std::vector<RecordRow> PgRecord::List(const RecordFilter& filter) {
    if (!Online()) return station_->List(filter);
    Filtered w = Conditions(filter, station_->Owner(), opened_);
    std::string text = std::string(pgsql::kList) + w.text + pgsql::kListOrder;
    // A limit of 0 or less means no limit. It is a number, so it can stand in the text without
    // being bound.
    if (filter.limit > 0) text += " LIMIT " + std::to_string(filter.limit);
    Query q(conn_, text);
    for (const auto& v : w.values) q.Text(*v);
    std::vector<RecordRow> rows;
    if (!q.Run()) {
        if (Lost(q, "its rows")) return station_->List(filter);
        return rows;
    }
    for (int i = 0; i < q.Rows(); ++i) {
        q.At(i);
        rows.push_back(RowFrom(q));
    }
    return rows;
}

RecordSummary PgRecord::Summary(const RecordFilter& filter) {
    if (!Online()) return station_->Summary(filter);
    RecordSummary s;
    // Runs one grouped count under the caller's filter and hands each group to `take`: column 0 is
    // the group's key and column 1 its number of rows. `extra` narrows the count further, as for
    // rows that are not good.
    auto count = [&](const char* select, const char* extra, auto&& take) {
        Filtered w = Conditions(filter, station_->Owner(), opened_, extra);
        Query q(conn_, std::string(select) + w.text + pgsql::kGroup);
        for (const auto& v : w.values) q.Text(*v);
        if (!q.Run()) {
            Lost(q, "its counts");
            return;
        }
        for (int i = 0; i < q.Rows(); ++i) {
            q.At(i);
            take(q);
        }
    };
    count(pgsql::kCountByResult, nullptr, [&](auto& q) {
        const std::string word = q.Str(0);
        s.rows += q.Num(1);
        // Str turns the NULL result of an unfinished row into "", so such rows are counted apart
        // from the result words.
        if (word.empty())
            s.unfinished += q.Num(1);
        else
            s.byResult[word] += q.Num(1);
    });
    count(pgsql::kCountByReason, pgsql::kNotGood, [&](auto& q) { s.byReason[q.Str(0)] += q.Num(1); });
    count(pgsql::kCountByImage, nullptr, [&](auto& q) { s.byImage[q.Str(0)] += q.Num(1); });
    count(pgsql::kCountByStation, nullptr, [&](auto& q) { s.byStation[q.Str(0)] += q.Num(1); });
    count(pgsql::kCopiesByHour, pgsql::kCopies, [&](auto& q) {
        // The key is a count of hours since the epoch, so 3600 times it is the hour's start.
        // "2026-12-15T09:00:00+01:00" is cut to "2026-12-15 09:00", and hours that come out with
        // the same label are added up.
        std::string hour = IsoTime(static_cast<std::time_t>(q.Num(0) * 3600));
        hour = hour.substr(0, 10) + " " + hour.substr(11, 5);
        s.copiesPerHour[hour] += q.Num(1);
    });
    return s;
}

// Returns "" once the job and its copies are stored, or else the reason in words. The image is
// kept first, outside the transaction, so it stays in the record even when the job is then
// refused.
std::string PgRecord::OpenJob(const Job& job, const std::string& imageText) {
    const std::string away = "the line's production record " + shown_ + " cannot be reached";
    if (Failed()) return Error();
    if (!Online()) return away;
    if (!KeepImage(job.fingerprint, imageText, "")) return Error();
    Query q(conn_, pgsql::kOpenJob);
    q.Text(job.name)
        .Text(job.image)
        .Text(job.fingerprint)
        .Int(job.count)
        .Int(job.blankOnly)
        .Int(job.readBack)
        .Text(job.protect)
        .Text(job.deviceType)
        .Text(IsoTime(std::time(nullptr)));
    // The job and its copies' slots at once: a job is never seen without
    // them.
    if (!Exec(conn_, "BEGIN")) return Lost(q, "a job") ? away : Error();
    if (!q.Run()) {
        // A lost connection needs no ROLLBACK, because the server drops the open transaction along
        // with the session.
        if (Lost(q, "a job")) return away;
        Exec(conn_, "ROLLBACK");
        return Error();
    }
    // The statement ran but added nothing, which here means the name is taken: the existing job is
    // left untouched.
    if (q.Changed() == 0) {
        Exec(conn_, "ROLLBACK");
        return "the line's production record " + shown_ + " already has a job named " + job.name;
    }
    Query slots(conn_, pgsql::kJobSlots);
    if (!slots.Text(job.name).Int(job.count).Run() || !Exec(conn_, "COMMIT")) {
        if (Lost(slots, "a job's copies")) return away;
        Exec(conn_, "ROLLBACK");
        return Error();
    }
    return "";
}

std::string PgRecord::CloseJob(const std::string& name) {
    const std::string away = "the line's production record " + shown_ + " cannot be reached";
    if (Failed()) return Error();
    if (!Online()) return away;
    Query q(conn_, pgsql::kCloseJob);
    if (!q.Text(name).Run()) return Lost(q, "a job") ? away : Error();
    // No row was changed, so there was no job of that name to close.
    if (q.Changed() == 0) return "the line's production record " + shown_ + " has no job named " + name;
    return "";
}

// An empty answer can mean that the server is away, that the query failed or that there is no such
// job. Callers who need to know which must look at away_ and Failed() afterwards, as Claim does.
std::optional<Job> PgRecord::FindJob(const std::string& name) {
    if (!Online()) return std::nullopt;
    Query q(conn_, pgsql::kFindJob);
    if (!q.Text(name).Run()) {
        Lost(q, "a job");
        return std::nullopt;
    }
    if (q.Rows() != 1) return std::nullopt;
    return JobFrom(q);
}

// An empty list also comes back when the server is away or the query failed.
std::vector<Job> PgRecord::OpenJobs() {
    std::vector<Job> jobs;
    if (!Online()) return jobs;
    Query q(conn_, pgsql::kOpenJobs);
    if (!q.Run()) {
        Lost(q, "the jobs");
        return jobs;
    }
    for (int i = 0; i < q.Rows(); ++i) {
        q.At(i);
        jobs.push_back(JobFrom(q));
    }
    return jobs;
}

std::optional<JobStatus> PgRecord::StatusOf(const std::string& name) {
    JobStatus status;
    if (auto job = FindJob(name))
        status.job = *job;
    else
        return std::nullopt;
    Query q(conn_, pgsql::kJobCounts);
    if (!q.Text(name).Run()) {
        Lost(q, "a job's counts");
        return std::nullopt;
    }
    for (int i = 0; i < q.Rows(); ++i) {
        q.At(i);
        // The first two columns together name one port, and each row of the answer fills one entry
        // while adding to the job's totals.
        JobCounts& port = status.byPort[{q.Str(0), q.Str(1)}];
        port.made = q.Num(2);
        port.failed = q.Num(3);
        port.inHand = q.Num(4);
        status.total.made += port.made;
        status.total.failed += port.failed;
        status.total.inHand += port.inHand;
    }
    // Of 100 copies with 60 made and 3 in hand, 37 are left. Failed devices do not count against
    // the job. With 10 wanted, 9 made and 2 in hand the difference is -1, which is shown as 0.
    status.left = std::max<int64_t>(0, status.job.count - status.total.made - status.total.inHand);
    return status;
}

// Takes one of the job's copies for a device and opens its row in a single statement, so no copy
// is claimed without a row. `uid` is filled only with Granted. There is no fallback to the
// station, since only the server knows what other stations have claimed.
ClaimAnswer PgRecord::Claim(const RunContext& run, const DeviceRecord& device, const std::string& job,
                            std::string& uid) {
    uid.clear();
    if (Failed()) return ClaimAnswer::Failed;
    if (!Online()) return ClaimAnswer::Away;
    const RecordRow row = RowOf(NewRecordId(), run, device, job, std::time(nullptr), false);
    Query claim(conn_, pgsql::kClaim);
    BindRow(claim, row, station_->Owner());
    if (!claim.Run()) return Lost(claim, "a job's claim") ? ClaimAnswer::Away : ClaimAnswer::Failed;
    if (claim.Changed() == 1) {
        // From here on the row is like one from Begin, and Finish closes it in the same way.
        begun_[row.uid] = row;
        uid = row.uid;
        return ClaimAnswer::Granted;
    }
    // No free copy: why, from the job as it stands now.
    const auto found = FindJob(job);
    // FindJob also comes back empty when the server is gone or refuses the query, so both must be
    // ruled out before an empty answer may count as NoJob.
    if (away_) return ClaimAnswer::Away;
    if (Failed()) return ClaimAnswer::Failed;
    if (!found) return ClaimAnswer::NoJob;
    // The job exists and is open, yet no copy could be claimed, which leaves only that all are
    // taken.
    return found->closed ? ClaimAnswer::Closed : ClaimAnswer::Full;
}

std::string PgRecord::Away() const {
    return away_ ? "record server away" : "";
}

std::vector<std::string> PgRecord::TakeNotices() {
    std::vector<std::string> taken;
    // Swapping empties notices_ in the same step, so each notice is handed out once.
    taken.swap(notices_);
    return taken;
}
