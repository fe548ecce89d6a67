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

// Opens the record at `place` (a file), creating it and its folder when
// missing, bringing an older layout up to date, and marking as interrupted
// the rows of programs that ended without finishing them. Null with `error`
// naming the place and the reason: a file that is not ours, one from a newer
// version, one that cannot be written. Nothing is changed in a file refused.
std::unique_ptr<ProductionRecord> OpenRecord(const std::string& place, std::string& error);

// The reason given to rows whose program ended during the copy.
inline constexpr const char* kEndedDuringCopy = "the program ended during the copy";
