// The production record: every device any front end touched, one row each,
// kept where the station (or, later, the line) keeps it. Callers see only
// this interface; which store stands behind it is chosen once, when it is
// opened, from the place it is given.
//
// A row is begun before the device's first page is written and finished
// before the program says how it ended, so the record never lacks a device
// the operator saw, nor claims a success it does not hold. Rows are named by
// a unique id of their own, so a row can be handed on to another store once
// and only once.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Result.h"
#include "store/RunLog.h"

// One device's row as the record holds it.
struct RecordRow {
    std::string uid;        // unique over every store, 32 hexadecimal digits
    std::time_t began = 0;  // when the device was taken up
    std::time_t ended = 0;  // when it was done; 0 while unfinished
    std::string time;       // `began` in ISO 8601 with the station's zone then
    RunContext run;
    DeviceRecord device;  // its result means nothing while unfinished
    std::string job;      // the job the device was made for; empty for none
    bool Finished() const { return ended != 0; }
};

// What a look-up keeps; every field left empty keeps all.
struct RecordFilter {
    std::optional<std::time_t> from, to;  // began in [from, to)
    std::string rom;
    std::string fingerprint;  // the whole fingerprint, or its first digits
    std::string station;
    std::optional<Result> result;
    std::string job;
    // Only the rows this program began: what a window shows of its own
    // session, wherever else the record is written from.
    bool ownRows = false;
    size_t limit = 0;  // newest first; 0 for every row
};

struct RecordSummary {
    int64_t rows = 0;
    int64_t unfinished = 0;
    std::map<std::string, int64_t> byResult;  // by the result's word
    std::map<std::string, int64_t> byReason;  // rows that were not copies
    std::map<std::string, int64_t> byImage;   // by fingerprint
    std::map<std::string, int64_t> byStation;
    // Copies (verified or written) per hour, by the hour's start in local
    // time, "2026-12-15 09:00".
    std::map<std::string, int64_t> copiesPerHour;
};

// The image a device is known to be the master of.
struct MasterOf {
    std::string fingerprint;
    std::string time;  // when it was first known so
};

// A batch the line makes: the image, how many verified copies, and the
// settings every copy of it must be made with.
struct Job {
    std::string name;
    std::string image;        // the file's name when the job was opened
    std::string fingerprint;  // the image's text is kept by it
    int64_t count = 0;
    bool blankOnly = false;
    bool readBack = true;
    std::string protect;     // "START-END", or "" for every EPROM page
    std::string deviceType;  // "" for any type the image fits
    bool closed = false;
    std::string opened;  // when, ISO 8601
};

// How far a job is, over the whole line and port by port.
struct JobCounts {
    int64_t made = 0;    // verified, or written where the job reads nothing back
    int64_t failed = 0;  // claimed and not made: given back
    int64_t inHand = 0;  // claimed and not yet finished
};
struct JobStatus {
    Job job;
    JobCounts total;
    int64_t left = 0;  // copies no station has claimed yet
    // By station, then port.
    std::map<std::pair<std::string, std::string>, JobCounts> byPort;
};

// What a claim on a job came to.
enum class ClaimAnswer {
    Granted,  // the row is begun; the device may be written
    Full,     // every copy is made or in hand elsewhere
    Closed,   // the job was closed
    NoJob,    // no job of that name
    Away,     // the record cannot be reached now; nothing was begun
    Failed,   // the record cannot be written: Error() says why
};

class ProductionRecord {
public:
    virtual ~ProductionRecord() = default;

    // Where the record is, for every message about it: the file's name.
    virtual std::string Where() const = 0;
    // The last failure's words, naming the record and the reason; "" when
    // none. Once a write has failed, every later write fails too, so no
    // device is started until the record is opened anew.
    virtual const std::string& Error() const = 0;
    bool Failed() const { return !Error().empty(); }

    // Begins the row of a device about to be worked on. Returns its uid, or
    // "" when it could not be written (Error() says why).
    virtual std::string Begin(const RunContext& run, const DeviceRecord& device,
                              const std::string& job = "") = 0;
    // Completes a begun row with how the device ended. False when it could
    // not be written.
    virtual bool Finish(const std::string& uid, const DeviceRecord& device) = 0;
    // A device recorded whole at once: one passed over, or refused before
    // any page was written.
    virtual bool Add(const RunContext& run, const DeviceRecord& device, const std::string& job = "") = 0;

    // Keeps an image's text once per fingerprint, and the master it was read
    // from, if the text names one. False when it could not be written.
    virtual bool KeepImage(const std::string& fingerprint, const std::string& text,
                           const std::string& sourceRom) = 0;
    // The text of an image kept, by its whole fingerprint.
    virtual std::optional<std::string> ImageText(const std::string& fingerprint) = 0;

    // The image `rom` was read as the master of, if the record knows one.
    virtual std::optional<MasterOf> Master(const std::string& rom) = 0;
    // The newest row of `rom` verified with the image `fingerprint`.
    virtual std::optional<RecordRow> LastVerified(const std::string& rom, const std::string& fingerprint) = 0;

    // Rows newest first.
    virtual std::vector<RecordRow> List(const RecordFilter& filter) = 0;
    virtual RecordSummary Summary(const RecordFilter& filter) = 0;

    // Jobs. Each of these returns "" when done, else why not (a job of that
    // name already there, none of that name, the record unreachable).
    virtual std::string OpenJob(const Job& job, const std::string& imageText) = 0;
    virtual std::string CloseJob(const std::string& name) = 0;
    virtual std::optional<Job> FindJob(const std::string& name) = 0;
    // The jobs not closed, the newest first; none while the record is away.
    virtual std::vector<Job> OpenJobs() = 0;
    virtual std::optional<JobStatus> StatusOf(const std::string& name) = 0;
    // Begins a device's row as Begin does, but only while the job has a
    // copy left that no other station or port holds: rows in hand and rows
    // made count against it, so a row finished as anything but a copy gives
    // its claim back. `uid` is the row's when granted.
    virtual ClaimAnswer Claim(const RunContext& run, const DeviceRecord& device, const std::string& job,
                              std::string& uid) = 0;

    // Non-empty while a line's record cannot be reached and rows go to the
    // station's own file until it can: words for a status bar.
    virtual std::string Away() const { return ""; }
    // What the record has to tell the operator since last asked (gone
    // away, back, rows handed on); empty for nothing.
    virtual std::vector<std::string> TakeNotices() { return {}; }
};

// Why a write must pass a device over, from what the record knows of it:
// "master" when it is known as the master of any image (unless it is the
// required ROM, `requiredRom`, in any case), "copied" when it holds the image
// `fingerprint` verified. Nullopt when it may be written.
struct Guarded {
    std::string reason, message;
};
std::optional<Guarded> BenchGuard(ProductionRecord& record, const std::string& rom,
                                  const std::string& fingerprint, const std::string& requiredRom);

// Where the record is when nothing names another file: $DUPLICON_RECORD,
// else record.sqlite3 in the user's data folder. "" when there is no such
// folder.
std::string DefaultRecordPlace();

// True when `place` names a line's server rather than a file.
bool IsServerPlace(const std::string& place);
// The place as it may be shown: a password in it is starred out.
std::string ShownPlace(const std::string& place);

// Opens the record at `place` (a file, or a postgresql:// URI), creating it and its folder when
// missing, bringing an older layout up to date, and marking as interrupted
// the rows of programs that ended without finishing them. Null with `error`
// naming the place and the reason: a file that is not ours, one from a newer
// version, one that cannot be written. Nothing is changed in a file refused.
std::unique_ptr<ProductionRecord> OpenRecord(const std::string& place, std::string& error);

// Sets up the record at `place` for this version: a server's tables, made
// by whoever owns its database. "" with `said` when done, else why not.
std::string InitRecord(const std::string& place, std::string& said);

// The reason given to rows whose program ended during the copy.
inline constexpr const char* kEndedDuringCopy = "the program ended during the copy";
