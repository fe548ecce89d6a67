// A station record of many rows, made as a busy line would make it over
// months, then the look-ups an operator waits on, timed: one device's
// history, one day's summary, and the report of a day and of a job. Prints
// one table row per measure.
//
//   record_rows FILE [ROWS]   (default 1 000 000; FILE is replaced)
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "record/Report.h"
#include "record/SqliteRecord.h"
#include "record/SqliteSql.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string Hex(uint64_t v, int digits) {
    std::string s(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = "0123456789ABCDEF"[v & 15];
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: record_rows FILE [ROWS]\n");
        return 2;
    }
    const std::string path = argv[1];
    const long rows = argc > 2 ? std::stol(argv[2]) : 1'000'000;
    std::error_code ec;
    for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(path + end, ec);

    // The layout made by the record itself, the rows put in as one program
    // would over months, in large transactions (a station commits each row
    // on its own; that cost is the copy's, measured elsewhere).
    std::string error;
    if (!SqliteRecord::Open(path, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, sql::kBegin, -1, &insert, nullptr);
    std::mt19937_64 random(20261215);
    const std::time_t start = 1'790'000'000;  // rows over 100 days from here
    const long perDay = std::max(1L, rows / 100);
    const char* results[] = {"verified", "verified", "verified", "verified",      "verified",   "verified",
                             "verified", "refused",  "failed",   "verify-failed", "interrupted"};
    const char* reasons[] = {"",
                             "",
                             "",
                             "",
                             "",
                             "",
                             "",
                             "not blank",
                             "the device left the bus",
                             "page 3 byte 7",
                             "interrupted by SIGINT"};
    const long devices = std::max(1L, rows / 3);  // each device met about three times
    const auto made = Clock::now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (long i = 0; i < rows; ++i) {
        const std::time_t began = start + (i / perDay) * 86400 + (i % perDay) * 86400 / perDay;
        const size_t kind = random() % std::size(results);
        const std::string uid = Hex(random(), 16) + Hex(random(), 16);
        const std::string rom = "55" + Hex(static_cast<uint64_t>(random() % devices), 12) + "0C";
        const std::string fingerprint = std::string(60, 'a') + Hex(random() % 5, 4);
        const std::string station = "line-" + std::to_string(random() % 4 + 1);
        const std::string time = IsoTime(began);
        const std::string texts[] = {uid, "owner", time, "write", "/srv/images/product.pkf", fingerprint,
                                     "4400000000F0010C", rom, "PK0C", results[kind], "passed", reasons[kind],
                                     "", "3.10", "1:" + std::to_string(random() % 4), station, "Ann Lee",
                                     // A job a day, as a line making one
                                     // batch each day would.
                                     "J-" + std::to_string(i / perDay)};
        // Parameters as the record binds them: see its statement.
        int t = 0;
        sqlite3_bind_text(insert, 1, texts[t].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, texts[++t].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, began);
        sqlite3_bind_int64(insert, 4, began + 5);
        for (int p : {5, 6, 7, 8, 9, 10, 11})
            sqlite3_bind_text(insert, p, texts[++t].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 12, 256);
        sqlite3_bind_int(insert, 13, 256);
        sqlite3_bind_int(insert, 14, 256);
        sqlite3_bind_int(insert, 15, 256);
        for (int p = 16; p <= 24; ++p) sqlite3_bind_text(insert, p, texts[++t].c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            std::fprintf(stderr, "row %ld: %s\n", i, sqlite3_errmsg(db));
            return 1;
        }
        sqlite3_reset(insert);
        if (i % 50000 == 49999) {
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const double makeSeconds = Milliseconds(Clock::now() - made) / 1000;

    std::unique_ptr<ProductionRecord> record = SqliteRecord::Open(path, error);
    if (!record) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<double> history, summary;
    size_t found = 0;
    for (int i = 0; i < 50; ++i) {
        RecordFilter f;
        f.rom = "55" + Hex(static_cast<uint64_t>(random() % devices), 12) + "0C";
        const auto t0 = Clock::now();
        found += record->List(f).size();
        history.push_back(Milliseconds(Clock::now() - t0));
    }
    int64_t dayRows = 0;
    for (int i = 0; i < 7; ++i) {
        RecordFilter f;
        f.from = start + (10 + i) * 86400;
        f.to = *f.from + 86400;
        const auto t0 = Clock::now();
        dayRows = record->Summary(f).rows;
        summary.push_back(Milliseconds(Clock::now() - t0));
    }
    // A report as the command line and the window make it: every row the
    // filter keeps read, its figures worked out, its page written.
    std::vector<double> dayReport, jobReport;
    size_t dayReportRows = 0, jobReportRows = 0, pageBytes = 0;
    for (int i = 0; i < 7; ++i) {
        RecordFilter day;
        day.from = start + (20 + i) * 86400;
        day.to = *day.from + 86400;
        auto t0 = Clock::now();
        auto rowsRead = record->List(day);
        pageBytes = ReportHtml(MakeReport(rowsRead, {})).size();
        dayReport.push_back(Milliseconds(Clock::now() - t0));
        dayReportRows = rowsRead.size();
        RecordFilter job;
        job.job = "J-" + std::to_string(40 + i);
        t0 = Clock::now();
        rowsRead = record->List(job);
        pageBytes = std::max(pageBytes, ReportHtml(MakeReport(rowsRead, {})).size());
        jobReport.push_back(Milliseconds(Clock::now() - t0));
        jobReportRows = rowsRead.size();
    }
    // What recording one device costs a copy: its row begun and finished,
    // each waiting for the disk, as a station does it.
    std::vector<double> device;
    for (int i = 0; i < 30; ++i) {
        RunContext run;
        run.command = "write";
        run.fingerprint = std::string(64, 'c');
        DeviceRecord d;
        d.rom = "56" + Hex(static_cast<uint64_t>(i), 12) + "0C";
        d.pagesTotal = 16;
        const auto t0 = Clock::now();
        const std::string uid = record->Begin(run, d);
        d.result = Result::Verified;
        if (uid.empty() || !record->Finish(uid, d)) {
            std::fprintf(stderr, "%s\n", record->Error().c_str());
            return 1;
        }
        device.push_back(Milliseconds(Clock::now() - t0));
    }
    const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::printf("| measure | value | goal |\n|---|---|---|\n");
    std::printf("| rows made | %ld (in %.1f s) | 1 000 000 |\n", rows, makeSeconds);
    std::printf("| history ROM, median of 50 (%.1f rows each) | %.2f ms | <= 20 ms |\n",
                static_cast<double>(found) / 50, Median(history));
    std::printf("| record summary of one day, median of 7 (%lld rows) | %.1f ms | <= 200 ms |\n",
                static_cast<long long>(dayRows), Median(summary));
    std::printf("| report of one day (%zu rows) to a web page, median of 7 | %.1f ms | <= 1 s |\n",
                dayReportRows, Median(dayReport));
    std::printf("| report of one job (%zu rows) to a web page, median of 7 | %.1f ms | <= 200 ms |\n",
                jobReportRows, Median(jobReport));
    std::printf("| largest report page | %.0f kB | |\n", static_cast<double>(pageBytes) / 1000);
    std::printf("| file size | %.0f MB | <= 400 MB |\n", megabytes);
    std::printf(
        "| one device's row, begun and finished, median of 30 | %.2f ms | <= 2%% of a paced 16-page copy |\n",
        Median(device));
    return 0;
}
