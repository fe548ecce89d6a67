// A report of part of the production record: what a supervisor reads at the
// end of a shift. The figures are worked out once, here, from the rows; the
// terminal's tables, the web page and the window's charts only lay them out,
// so all three always agree.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "record/Record.h"

// How a row counts in the charts: the results folded into the four a
// supervisor tells apart.
enum class ReportKind { Verified, Written, Failed, Refused, Other };
ReportKind KindOf(Result r);

struct ReportCounts {
    int64_t verified = 0, written = 0;
    int64_t failed = 0;  // failed, verify-failed and interrupted
    int64_t refused = 0;
    int64_t other = 0;  // matches, read, unfinished
    int64_t Copies() const { return verified + written; }
    int64_t Rows() const { return verified + written + failed + refused + other; }
    void Add(const RecordRow& row);
};

struct ReportHour {
    std::time_t start = 0;  // the hour's first second
    std::string label;      // "2026-12-15 09:00", local time
    ReportCounts counts;
};

struct ReportReason {
    std::string result;  // the result's word
    std::string reason;  // "" when the row gave none
    int64_t devices = 0;
};

struct ReportPlace {
    std::string station, port;
    ReportCounts counts;
};

struct ReportImage {
    std::string fingerprint;
    std::string name;       // the file as last given
    std::string sourceRom;  // its master's ROM number, "" when unknown
    ReportCounts counts;
};

struct ReportFailure {
    std::string time, rom, type, result, reason, station, port;
    bool verifiedSince = false;  // a later row of the same device is verified
};

// One point of a job's made-against-target line: verified devices made by
// the end of an hour.
struct ReportProgress {
    std::string label;  // the hour's end, as ReportHour names hours: "made by"
    int64_t made = 0;
};

struct ReportJob {
    std::string name;
    std::optional<int64_t> target;  // devices the job asks for, when known
    ReportCounts counts;
    int64_t devicesVerified = 0;
    std::string from;                      // its first hour's start, where the line begins at 0
    std::vector<ReportProgress> progress;  // one point per hour, from its first
};

struct ReportOptions {
    std::string title;      // what the report is of: "2026-12-15", "job J-12"
    std::string generated;  // when it was made, as the reader should see it
    // Targets by job name, where the caller knows them.
    std::map<std::string, int64_t> targets;
    // The failed devices listed one by one, at most; the rest are counted.
    size_t mostFailures = 500;
};

struct ReportFigures {
    std::string title, generated;
    std::string firstTime, lastTime;  // of the rows, "" when none
    ReportCounts totals;
    int64_t unfinished = 0;
    int64_t devicesTouched = 0;   // distinct ROM numbers, masters read left out
    int64_t devicesVerified = 0;  // of those, verified at least once
    // devicesVerified / devicesTouched in percent; nullopt when none touched.
    std::optional<double> yieldPercent;
    std::vector<ReportHour> hours;        // every hour from the first row's to the last's
    std::vector<ReportReason> reasons;    // most devices first
    std::vector<ReportPlace> places;      // by station, then port
    std::vector<ReportImage> images;      // most rows first
    std::vector<ReportJob> jobs;          // rows without a job have none
    std::vector<ReportFailure> failures;  // oldest first
    int64_t failuresLeftOut = 0;
};

// The figures of `rows` (any order, as List gives them).
ReportFigures MakeReport(const std::vector<RecordRow>& rows, const ReportOptions& options);

// The report of `filter`'s rows, each job's target taken from the record's
// job of that name where `options` gives none: what the command line and
// the window both show.
ReportFigures MakeReport(ProductionRecord& record, const RecordFilter& filter, ReportOptions options);

// "93.5 %", or "-" when nothing was touched.
std::string YieldText(const ReportFigures& f);

// The whole report as one web page that stands alone: its style inline, its
// charts inline SVG, no script, nothing fetched. Every name from the record
// is escaped, so it reads as text whatever it holds.
std::string ReportHtml(const ReportFigures& f);

// Text as it may stand in HTML, between tags or in a quoted attribute.
std::string HtmlEscaped(const std::string& text);

// What a filter keeps, in a report's heading: "2026-12-15", "job J-12,
// station line 3", "every row".
std::string ReportTitle(const RecordFilter& filter);
