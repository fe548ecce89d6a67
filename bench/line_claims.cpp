// Stations of a line claiming and recording against one server as fast as
// they can: each client its own connection (and its own station file), each
// device claimed from one job and its row finished verified. Prints one
// table row: clients, claims a second over all, and the latency of one claim
// with its record (median, p99).
//
//   line_claims URI FOLDER [CLIENTS] [SECONDS]   (default 8 clients, 5 s)
// URI names a database that `duplicon-cli record init` set up; FOLDER takes
// the clients' station files.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "record/PgRecord.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: line_claims URI FOLDER [CLIENTS] [SECONDS]\n");
        return 2;
    }
    const std::string uri = argv[1];
    const std::filesystem::path folder = argv[2];
    const int clients = argc > 3 ? std::stoi(argv[3]) : 8;
    const double seconds = argc > 4 ? std::stod(argv[4]) : 5;
    std::string error;
    const std::string job = "bench-" + std::to_string(std::time(nullptr));
    {
        auto record = PgRecord::Open(uri, (folder / "setup.sqlite3").string(), error);
        if (!record) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        Job j;
        j.name = job;
        j.image = "bench.pkf";
        j.fingerprint = std::string(64, 'b');
        j.count = 500'000;
        if (const std::string why = record->OpenJob(j, "Page 000=01\n"); !why.empty()) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return 1;
        }
    }
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    const auto until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            std::string openError;
            auto record = PgRecord::Open(
                uri, (folder / ("station-" + std::to_string(c) + ".sqlite3")).string(), openError);
            if (!record) {
                std::fprintf(stderr, "%s\n", openError.c_str());
                failed = true;
                return;
            }
            RunContext run;
            run.command = "write";
            run.image = "bench.pkf";
            run.fingerprint = std::string(64, 'b');
            run.port = "1:" + std::to_string(c);
            run.station = "bench-" + std::to_string(c);
            for (long n = 0; Clock::now() < until; ++n) {
                DeviceRecord d;
                d.rom = "C" + std::to_string(c) + "-" + std::to_string(n);
                d.type = "PK0C";
                d.pagesTotal = 16;
                const auto start = Clock::now();
                std::string uid;
                if (record->Claim(run, d, job, uid) != ClaimAnswer::Granted) {
                    std::fprintf(stderr, "claim refused: %s\n", record->Error().c_str());
                    failed = true;
                    return;
                }
                d.result = Result::Verified;
                d.pagesWritten = 16;
                d.verification = "passed";
                if (!record->Finish(uid, d)) {
                    std::fprintf(stderr, "%s\n", record->Error().c_str());
                    failed = true;
                    return;
                }
                latencies[static_cast<size_t>(c)].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
        });
    }
    for (auto& t : threads) t.join();
    if (failed) return 1;
    std::vector<double> all;
    for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    if (all.empty()) return 1;
    std::sort(all.begin(), all.end());
    const double p50 = all[all.size() / 2];
    const double p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    std::printf("| %d clients | %.0f claims/s | median %.2f ms | p99 %.2f ms | %zu claims |\n", clients,
                static_cast<double>(all.size()) / seconds, p50, p99, all.size());
    return 0;
}
