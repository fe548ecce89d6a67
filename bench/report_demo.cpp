// A demo day for the report: a record of one shift on two lines, written
// through the record as the programs write it, so a newcomer (and the docs'
// picture) has a day to look at without a bench of real devices.
//
//   report_demo FILE   (FILE is replaced; the day is 2026-12-15)
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "record/RecordText.h"
#include "record/SqliteRecord.h"

namespace {

std::string Hex(uint64_t v, int digits) {
    std::string s(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = "0123456789ABCDEF"[v & 15];
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: report_demo FILE\n");
        return 2;
    }
    const std::string path = argv[1];
    std::error_code ec;
    for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(path + end, ec);
    const std::time_t day = LocalDay(2026, 12, 15)->first;
    std::time_t now = day;
    SqliteOptions options;
    options.now = [&now] { return now; };
    std::string error;
    auto record = SqliteRecord::Open(path, error, options);
    if (!record) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::mt19937 random(20261215);
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };

    struct Product {
        std::string image, fingerprint, master, job;
    };
    const Product sensor{"/srv/images/sensor-a 2.4.pkf", std::string(56, '3') + "f2a9c01b",
                         "4400000000F0010C", "J-1042"};
    const Product tag{"/srv/images/tag-b 1.1.pkf", std::string(56, 'c') + "71d0e55a", "4400000000F0020C",
                      "J-1043"};
    uint64_t serial = 0xA00100;
    int rows = 0;
    bool ok = true;
    auto run = [](const Product& p, const std::string& station, const std::string& port) {
        RunContext r;
        r.command = "write";
        r.image = p.image;
        r.fingerprint = p.fingerprint;
        r.sourceRom = p.master;
        r.version = "3.10";
        r.station = station;
        r.port = port;
        r.operatorName = station == "line 1" ? "Ann Lee" : "Jörg Ås";
        return r;
    };
    // The masters read at the start of the shift.
    for (const Product* p : {&sensor, &tag}) {
        now = day + 6 * 3600 + 50 * 60;
        RunContext r = run(*p, "line 1", "1:0");
        r.command = "read";
        DeviceRecord d;
        d.rom = p->master;
        d.type = "PK0C";
        d.result = Result::Read;
        d.verification = "not-run";
        ok = ok && record->KeepImage(p->fingerprint, "ROM=" + p->master + "\n", p->master) &&
             record->Add(r, d, p->job);
        ++rows;
    }
    // Line 1 makes the sensor from 07:00 to 15:00, two ports; line 2 the
    // tag from 09:00, with a break at 11:00 and a slow port.
    struct Port {
        std::string station, port;
        const Product* product;
        int from, to;  // hours of the day
        int seconds;   // a device's time on the port
        int failPercent;
    };
    const Port ports[] = {{"line 1", "1:0", &sensor, 7, 15, 95, 2},
                          {"line 1", "1:1", &sensor, 7, 15, 95, 6},
                          {"line 2", "1:0", &tag, 9, 15, 140, 3},
                          {"line 2", "1:1", &tag, 9, 15, 180, 4}};
    const char* failures[] = {"the device left the bus", "no answer from the device within 2 s",
                              "page 12: the read-back differs at byte 5"};
    for (const Port& port : ports) {
        for (std::time_t t = day + port.from * 3600; t < day + port.to * 3600; t += port.seconds) {
            const int hour = static_cast<int>((t - day) / 3600);
            if (hour == 11 && port.station == "line 2") continue;  // the line's break
            now = t;
            DeviceRecord d;
            d.rom = "55" + Hex(++serial, 12) + "0C";
            d.type = "PK0C";
            d.pagesTotal = 256;
            d.verification = "passed";
            if (chance(2)) {
                d.result = Result::Refused;
                d.reason = chance(50) ? "not blank" : "type";
                d.verification = "not-run";
            } else if (chance(port.failPercent)) {
                const int which = static_cast<int>(random() % 3);
                d.result = which == 2 ? Result::VerifyFailed : Result::Failed;
                d.reason = failures[which];
                d.pagesWritten = which == 2 ? 256 : static_cast<int>(random() % 256);
                d.verification = which == 2 ? "failed" : "not-run";
            } else {
                d.result = Result::Verified;
                d.pagesWritten = 256;
            }
            ok = ok && record->Add(run(*port.product, port.station, port.port), d, port.product->job);
            ++rows;
            // Most failed devices are tried again at once, and most of those
            // then take the image.
            if (d.result == Result::Failed && chance(70)) {
                now = t + port.seconds / 2;
                d.result = Result::Verified;
                d.reason.clear();
                d.pagesWritten = 256;
                d.verification = "passed";
                ok = ok && record->Add(run(*port.product, port.station, port.port), d, port.product->job);
                ++rows;
            }
        }
    }
    if (!ok) {
        std::fprintf(stderr, "%s\n", record->Error().c_str());
        return 1;
    }
    std::printf("%d rows of 2026-12-15 written to %s\n", rows, path.c_str());
    return 0;
}
