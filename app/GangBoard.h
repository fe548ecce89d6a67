// Several ports at once, without the processes. Each port's copy engine is a
// duplicon-cli worker of its own (whether the real driver may be called from
// several threads is not known, and a worker that crashes takes only its
// port along). The command line and the window each run those processes
// their own way and hand this board what the workers say; the board keeps a
// row per port, answers the workers' claims so the copies are counted over
// all ports, and turns every device finished into one record.
//
// Worker and gang talk in lines: the worker's JSON records, claims and
// progress on its standard output, the gang's "go", "pass" or "stop" on its
// standard input.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/RunLog.h"

struct GangRow {
    std::string port;  // TYPE:NUM
    // starting, waiting, blank-check, writing, verifying; then the last
    // device's result (verified, written, refused, ...), or failed or ended
    // once the worker is gone.
    std::string state = "starting";
    std::string rom;
    int done = 0, total = 0;
    int copies = 0;
    bool ended = false;
    // How a worker that crashed or hung ended: "killed by signal 9",
    // "hung (no word for 30 s), ended"; empty otherwise.
    std::string broken;
};

// One device finished on a port, as the log and the records keep it.
struct GangRecord {
    size_t port = 0;
    std::string time;
    RunContext run;
    DeviceRecord record;
    // The worker's own JSON line; empty for a record the gang made for a
    // device its worker left unfinished.
    std::string json;
    bool good = false;  // a copy: verified, or written without a read-back
};

// What a line of a worker asks for.
struct GangHeard {
    std::optional<std::string> answer;  // to the worker's standard input
    std::optional<GangRecord> record;
    // A line that is no record: the worker's own words for the operator.
    std::string said;
    // The ROM of a device just granted to the worker, before its first page.
    std::optional<std::string> granted;
};

// How a worker ended.
struct GangWorkerEnd {
    std::string how;       // "exit status 1", "killed by signal 9"
    bool crashed = false;  // a signal, an exception, or ended by the gang
    int exitStatus = -1;   // when it exited by itself
};

class GangBoard {
public:
    using Clock = std::chrono::steady_clock;
    // A worker that says nothing for this long is hung: a waiting worker
    // speaks once a second, a working one at every step.
    static constexpr std::chrono::seconds kHangBound{30};

    // `count` copies over all ports; 0 for as many as come until stopped.
    // `where` is the run's context; its image, when set, names the image in
    // every record instead of the worker's file.
    GangBoard(std::vector<std::string> ports, int count, RunContext where);

    // The arguments of the worker of port `port`, after the program.
    // `common` holds the options every worker gets.
    static std::vector<std::string> WorkerArgs(const std::string& image, int count,
                                               const std::vector<std::string>& common,
                                               const std::string& port);

    GangHeard Heard(size_t port, const std::string& line, Clock::time_point now = Clock::now());
    // Why a device claimed must be passed over (the refusal's reason and
    // message), from what the production record knows of it; nullopt to let
    // the worker have it. Such a device gets a refused record here, once.
    std::function<std::optional<std::pair<std::string, std::string>>(const std::string& rom)> Guard;
    // The worker ended and every line of it was heard. A device it had
    // claimed and left without a record gets one here, as failed.
    std::optional<GangRecord> Ended(size_t port, const GangWorkerEnd& end);
    // The device just granted to the port's worker is taken back before its
    // first page (the record had no copy for it): it counts no more.
    void Withdraw(size_t port);
    // Ports whose workers have said nothing for too long; each is named
    // once, for its worker to be ended.
    std::vector<size_t> Hung(Clock::time_point now);
    // A worker that could not even start.
    void NotStarted(size_t port);

    // No device is granted any more: the devices in hand are finished, then
    // the workers end. True once asked (or once the count is made).
    void Stop() { stopWanted_ = true; }
    void Interrupt() { interrupted_ = stopWanted_ = true; }
    bool Interrupted() const { return interrupted_; }
    // True once, when every worker is to be told "stop".
    bool TakeStop();

    const std::vector<GangRow>& Rows() const { return rows_; }
    bool AllEnded() const;
    int Copies() const { return copies_; }
    int Count() const { return count_; }
    const std::string& Fingerprint() const { return fingerprint_; }

    // What went wrong over all ports, for the run's status.
    struct Outcome {
        bool deviceFailed = false;  // a device refused or failed (the master passed over aside)
        bool workerBroken = false;  // a worker crashed or hung
        bool usage = false;         // a worker refused its arguments or its files
        bool portUnverified = false;
    };
    const Outcome& Problems() const { return outcome_; }

    // The state of a row in words for a window: "waiting for a device",
    // "writing page 3 of 16", "complete", ...
    static std::string StateText(const GangRow& row);
    // A row as one terminal line of at most `columns` - 1 characters (the
    // last column would wrap on some terminals), so a redraw in place never
    // scrolls. A port at work shows its bar, narrowed or left out to fit; a
    // port whose device is done shows how it ended. `columns` 0: unknown,
    // taken as 80.
    static std::string TerminalLine(const GangRow& row, int columns);

private:
    GangRecord Record(size_t port, const std::string& time, DeviceRecord r, const std::string& image,
                      const std::string& sourceRom, const std::string& fingerprint,
                      const std::string& version, std::string json);

    // The record of the device a worker held when it ended without one:
    // its type and the pages last heard of, said as a lower bound.
    DeviceRecord OrphanRecord(size_t port, const std::string& how) const;

    struct Worker {
        std::string inHand;  // the ROM granted and not yet recorded
        std::string inHandType;
        int imageRows = 0;  // the image's rows, as the worker's writing said
        Clock::time_point heard = Clock::now();
        bool hung = false;
    };
    std::vector<GangRow> rows_;
    std::vector<Worker> workers_;
    std::set<std::string> touched_;  // ROMs claimed or recorded in this run
    int count_;
    RunContext where_;
    std::string fingerprint_;
    int copies_ = 0, inFlight_ = 0;
    bool stopWanted_ = false, stopSent_ = false, interrupted_ = false;
    Outcome outcome_;
};
