// A small production record whose report every test knows by heart: one
// day of a station and a second one, four hours with a gap, a job, a master
// read, failures that were later mended, and names that need escaping.
#pragma once

#include <memory>
#include <string>

#include "record/RecordText.h"
#include "record/SqliteRecord.h"

// The day its rows fall on, 2026-12-15 in local time.
inline std::time_t ReportDayStart() {
    return LocalDay(2026, 12, 15)->first;
}

// What the record holds, as a report of its day must count it.
struct ReportRecordFigures {
    static constexpr int rows = 10;
    static constexpr int copies = 6;    // verified 5, written 1
    static constexpr int verified = 5;  // rows
    static constexpr int failed = 2;    // one failed, one verify-failed
    static constexpr int refused = 1;
    static constexpr int touched = 8;          // devices, the master read left out
    static constexpr int devicesVerified = 5;  // yield 62.5 %
};

inline const char* kAwkwardImage = "<b>&\"x\"";
inline const char* kAwkwardStation = "Prüfplatz Süd";

// Writes the record at `path`; empty on success, else the reason.
inline std::string MakeReportRecord(const std::string& path) {
    std::time_t now = ReportDayStart();
    SqliteOptions options;
    options.now = [&now] { return now; };
    std::string error;
    auto record = SqliteRecord::Open(path, error, options);
    if (!record) return error;
    const std::string product(64, 'a'), other(64, 'b');
    auto run = [&](const std::string& image, const std::string& fingerprint, const std::string& station,
                   const std::string& port) {
        RunContext r;
        r.command = "write";
        r.image = image;
        r.fingerprint = fingerprint;
        r.sourceRom = "4400000000F0010C";
        r.station = station;
        r.port = port;
        r.version = "3.10";
        return r;
    };
    const RunContext line1 = run("/srv/images/product.pkf", product, "line 1", "1:0");
    const RunContext line1b = run("/srv/images/product.pkf", product, "line 1", "1:1");
    const RunContext south = run(kAwkwardImage, other, kAwkwardStation, "1:2");
    bool ok = true;
    auto add = [&](int hour, int minute, const RunContext& r, const std::string& rom, Result result,
                   const std::string& reason, const std::string& job = "") {
        now = ReportDayStart() + hour * 3600 + minute * 60;
        DeviceRecord d;
        d.rom = rom;
        d.type = "PK0C";
        d.result = result;
        d.reason = reason;
        d.pagesTotal = 16;
        d.pagesWritten = IsCopy(result) ? 16 : 0;
        ok = ok && record->Add(r, d, job);
    };
    RunContext read = line1;
    read.command = "read";
    add(8, 55, read, "4400000000F0010C", Result::Read, "");
    add(9, 5, line1, "5500000000A0010C", Result::Verified, "", "J-7");
    add(9, 10, line1, "5500000000A0020C", Result::Failed, "the device left the bus", "J-7");
    add(9, 20, line1b, "5500000000A0030C", Result::Refused, "not blank", "J-7");
    add(9, 40, line1, "5500000000A0020C", Result::Verified, "", "J-7");
    add(10, 15, line1, "5500000000A0040C", Result::Verified, "", "J-7");
    add(10, 30, line1b, "5500000000A0050C", Result::VerifyFailed, "page 3 byte 7", "J-7");
    add(10, 45, line1b, "5500000000A0060C", Result::Written, "", "J-7");
    // 11:00 to 12:00: nothing made.
    add(12, 5, south, "5500000000A0070C", Result::Verified, "");
    add(12, 20, south, "5500000000A0080C", Result::Verified, "");
    if (!ok) return record->Error();
    return "";
}
