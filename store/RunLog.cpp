/*
 * Builds the text of a log record and appends it to a file through the fileio calls. Open settles
 * how many columns the file's header names, and that count, read through Columns(), is what
 * CsvLine takes so that new lines fit an older file. Add puts the header and the records out the
 * same way, so both get the same handling when a write fails. The descriptor fd_ and the text
 * error_ carry the state: a failed write closes the first and fills the second, after which Add
 * refuses further lines.
 */
#include "store/RunLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <utility>

#include "bus/Platform.h"
#include "store/FilePlatform.h"

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, so a leap day falls at the end of its year: January and
    // February belong to the year before.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day within the March-based year, from 0: 1 March gives 0, and 1 April gives (153 * 1 + 2) /
    // 5 = 31.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day number of 1970-01-01 on this count, so that date returns 0: 4 * 146097 +
    // 135080 - 719468.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

}  // namespace

std::string IsoTime(std::time_t t) {
    std::tm tm{};
    LocalTime(t, tm);
    // The zone's offset is what the local broken-down time differs from the
    // instant by; no platform's %z gives the +01:00 form everywhere.
    const long long local = DaysFromCivil(tm.tm_year + 1900LL, static_cast<unsigned>(tm.tm_mon + 1),
                                          static_cast<unsigned>(tm.tm_mday)) *
                                86400LL +
                            tm.tm_hour * 3600LL + tm.tm_min * 60LL + tm.tm_sec;
    long long offset = (local - static_cast<long long>(t)) / 60;
    // The sign is taken before the value is made positive, because the division and remainder
    // below need a positive number: -210 minutes prints as -03:30.
    const char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    offset %= 24 * 60;  // zones lie within a day of UTC
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02lld:%02lld", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, sign, offset / 60,
                  offset % 60);
    return text;
}

std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    // A quote inside the field is doubled, so a"b becomes "a""b".
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

const char* kLogHeader =
    "time,command,image,source_rom,rom,type,pages_written,pages_total,result,verification,reason,fingerprint,"
    "version,port,station,operator";

std::string CsvLine(const std::string& time, const RunContext& run, const DeviceRecord& r, size_t columns) {
    // The order here must match the names in kLogHeader, since a shorter log takes the first n
    // fields by position.
    const std::string fields[] = {time,
                                  run.command,
                                  run.image,
                                  run.sourceRom,
                                  r.rom,
                                  r.type,
                                  std::to_string(r.pagesWritten),
                                  std::to_string(r.pagesTotal),
                                  std::string(ResultWord(r.result)),
                                  r.verification,
                                  r.reason,
                                  run.fingerprint,
                                  run.version,
                                  run.port,
                                  run.station,
                                  run.operatorName};
    const size_t n = columns == 0 ? std::size(fields) : std::min(columns, std::size(fields));
    std::string line;
    for (size_t i = 0; i < n; ++i) line += (i ? "," : "") + CsvField(fields[i]);
    return line;
}

std::optional<std::string> RefusalReason(const std::string& message) {
    static const std::pair<const char*, const char*> kReasons[] = {
        {"ERROR, Pucklet destination device not supported!", "type"},
        {"ERROR, Pucklet type does not have memory or is unknown, choose another!", "type"},
        {"ERROR, destination device does not have the necessary pages!", "size"},
        {"ERROR, destination device's required pages are not empty!", "not blank"},
        {"ERROR, destination device's required pages are redirected!", "redirected"},
    };
    // The whole text must match, so a reworded message from the copy engine would no longer count
    // as a refusal here.
    for (const auto& [text, reason] : kReasons)
        if (message == text) return std::string(reason);
    // Refused by the blank-only check, in words that name the page.
    if (message.rfind("This Pucklet is not blank", 0) == 0) return std::string("not blank");
    return std::nullopt;
}

namespace {

// The columns of the header of an existing log when an earlier version began
// it (its header is then the start of ours); 0, all of them, for any other
// first line.
size_t HeaderColumns(const std::string& path) {
    const std::string ours = kLogHeader;
    std::FILE* file = OpenFile(path, "rb");
    if (!file) return 0;
    std::string first;
    // Reading stops at most one character past the length of our header, so a huge first line is
    // not loaded.
    for (int c; first.size() <= ours.size() && (c = std::fgetc(file)) != EOF && c != '\r' && c != '\n';)
        first += static_cast<char>(c);
    std::fclose(file);
    // The added comma makes the match end at a column boundary: "time,command" gives 2, while
    // "time,comm" gives 0. A full header also gives 0, meaning all columns.
    if (first.size() >= ours.size() || ours.compare(0, first.size() + 1, first + ",") != 0) return 0;
    return static_cast<size_t>(std::count(first.begin(), first.end(), ',')) + 1;
}

}  // namespace

RunLog::~RunLog() {
    if (fd_ >= 0) fileio::Close(fd_);
}

bool RunLog::Open(const std::string& path, std::string& error, const std::string& header) {
    path_ = path;
    const fileio::ReadResult opened = fileio::OpenRegularForAppend(Utf8Path(path), fd_);
    if (opened.status == fileio::ReadStatus::NotRegular) {
        error = "cannot use " + path + " as the log file: it is " + opened.kind + ", not a regular file";
        return false;
    }
    if (opened.status != fileio::ReadStatus::Read) {
        error = "cannot open the log file " + path + " for appending: " + fileio::Reason(opened.error);
        return false;
    }
    uint64_t length = 0;
    if (fileio::Length(fd_, length) == 0 && length > 0) {
        columns_ = HeaderColumns(path);
        return true;
    }
    // The header is written by Add, so a full disk is reported here with the message that Fail
    // composed.
    columns_ = 0;
    if (!Add(header)) {
        error = error_;
        return false;
    }
    return true;
}

void RunLog::Fail(int error) {
    // The first failure's text is kept; later ones don't replace it.
    if (error_.empty()) error_ = "cannot write the log file " + path_ + ": " + fileio::Reason(error);
    fileio::Close(fd_);
    fd_ = -1;
}

bool RunLog::Add(const std::string& line) {
    if (fd_ < 0) return false;
    const std::string text = line + "\r\n";
    // The length before the write is the point to cut back to: if 30 of 80 bytes reach a 120-byte
    // file, it returns to 120.
    uint64_t before = 0;
    const int measured = fileio::Length(fd_, before);
    if (const int error = fileio::WriteAll(fd_, text)) {
        // A disk that took part of the line: the part goes again, so a
        // reader never takes a cut line ("...,verified,") for a record.
        const bool cut = measured == 0 && fileio::CutTo(fd_, before) == 0;
        // Fail closes the descriptor, so the cut has to come before it, and the note below after
        // it, once error_ is set.
        Fail(error);
        if (!cut) error_ += " (its last line may be cut off)";
        return false;
    }
    return true;
}

bool RunLog::Close() {
    // Closing again, or after a failed write, reports whether the log has failed so far.
    if (fd_ < 0) return !Failed();
    const int error = fileio::Close(fd_);
    // Cleared even when closing failed, so the destructor doesn't close the same number a second
    // time.
    fd_ = -1;
    if (error == 0) return true;
    if (error_.empty()) error_ = "cannot write the log file " + path_ + ": " + fileio::Reason(error);
    return false;
}
