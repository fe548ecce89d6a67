// write on several ports at once. Each port's copy engine runs in a duplicon-cli
// process of its own: whether the real driver may be called from several
// threads is not known, and a process that crashes or hangs takes only its
// port along.
#include "cli/Gang.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "DupliconVersion.h"
#include "app/GangBoard.h"
#include "bus/Driver.h"
#include "bus/Platform.h"
#include "bus/Process.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/ImageCheck.h"
#include "cli/Job.h"
#include "cli/Record.h"
#include "cli/Signals.h"
#include "cli/Station.h"
#include "store/Fingerprint.h"
#include "store/SourceRom.h"

namespace {

using GangClock = std::chrono::steady_clock;

// Read from the steady clock, so a change of the system time cannot disturb the intervals; only
// the difference of two values means anything.
long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(GangClock::now().time_since_epoch()).count();
}

// The one line per port on a terminal, redrawn in place; everything else
// scrolls above it.
class Screen {
public:
    explicit Screen(const GangBoard& board) : board_(board) {}
    // While this is false, Draw and Clear do nothing, so Print writes plain lines.
    bool live = false;
    void Print(const std::string& line, bool error) {
        Clear();
        if (error)
            console::Complain(line);
        else
            console::Say(line);
        // Forced, because Clear has just taken the rows away and the 100 ms limit in Draw could
        // otherwise leave them missing.
        Draw(true);
    }
    void Draw(bool force = false) {
        if (!live) return;
        const long long now = NowMs();
        if (!force && now - drawn_ < 100) return;
        drawn_ = now;
        Clear();
        std::string text;
        // Asked at every redraw, so a resized window is followed: a line
        // wider than the terminal would wrap, and the redraw in place would
        // scroll the results away.
        const int columns = TerminalColumns();
        for (const GangRow& p : board_.Rows()) text += GangBoard::TerminalLine(p, columns) + "\n";
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
        // Clear goes up by this number, so it must equal the lines just printed: one per row, each
        // ended by a newline.
        lines_ = static_cast<int>(board_.Rows().size());
    }
    // For each row drawn, the sequences move the cursor up one line and erase that line. Standard
    // output is flushed first, so text still buffered there is not written after the cursor has
    // moved. With lines_ back at 0, a second call does nothing.
    void Clear() {
        if (!live || lines_ == 0) return;
        std::cout.flush();
        for (int i = 0; i < lines_; ++i) std::fputs("\x1b[1A\x1b[2K", stderr);
        std::fflush(stderr);
        lines_ = 0;
    }

private:
    const GangBoard& board_;
    int lines_ = 0;
    long long drawn_ = 0;
};

}  // namespace

// Starts the thread that turns the gang's lines into counters and a flag, which Claim polls. The
// thread is detached and uses this object, so the link must live as long as the thread reads.
GangLink::GangLink(std::string port) : port_(std::move(port)) {
    // The gang's answers come at any time; a line of them is read at once.
    std::thread([this] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line == "go") {
                // Counted rather than flagged, so two answers that arrive before Claim looks are
                // both kept.
                ++grants_;
            } else if (line == "pass") {
                ++passes_;
            } else {
                // Everything but "go" and "pass" counts as stop, an empty line included.
                stop_ = true;
            }
        }
        stop_ = true;  // the gang went away: finish the device in hand, then end
    }).detach();
}

// Sends the claim as a JSON line, then polls once a millisecond without a time limit of its own:
// only an answer, or the end of standard input, lets it return. Go is looked at first, then pass,
// then stop.
GangLink::Answer GangLink::Claim(const std::string& rom) {
    console::JsonLine(JsonText({{"claim", rom}, {"port", port_}}));
    for (;;) {
        int have = grants_.load();
        // Takes one grant only if the count is still the one read, so an increment by the reader
        // thread at the same moment is not lost.
        if (have > 0 && grants_.compare_exchange_weak(have, have - 1)) return Answer::Go;
        have = passes_.load();
        if (have > 0 && passes_.compare_exchange_weak(have, have - 1)) return Answer::Pass;
        if (stop_.load()) return Answer::Stop;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void GangLink::Progress(const std::string& state, const std::string& rom, int done, int total,
                        const std::string& type, int pagesTotal) {
    nlohmann::ordered_json progress = {
        {"progress", state}, {"port", port_}, {"rom", rom}, {"done", done}, {"total", total}};
    if (!rom.empty()) {
        progress["type"] = type;
        progress["pages_total"] = pagesTotal;
    }
    const std::string line = JsonText(progress);
    const long long now = NowMs();
    // A changed line goes out at once, an unchanged one at most once a second. Callers can
    // therefore report as often as they like: the same state at 0, 400 and 1000 ms gives two
    // lines, not three.
    if (line == last_ && now - lastSent_ < 1000) return;
    last_ = line;
    lastSent_ = now;
    console::JsonLine(line);
}

// Checks options, image, log and record first, so that a mistake ends the run before a worker
// exists. Then it starts one worker per port, serves them all from a single loop until each has
// ended, and derives the exit status. A null station is opened here; a null job means a plain run,
// where devices are begun in the record without a claim.
int GangWrite(const Args& a, std::unique_ptr<ProductionRecord> station, const Job* job) {
    if (a.positional.size() != 1) return Usage("write takes one FILE", "write");
    const std::string file = a.positional[0];
    std::vector<std::string> names = a.portList;
    if (auto list = a.options.find("--ports"); list != a.options.end()) {
        std::stringstream words(list->second);
        for (std::string w; std::getline(words, w, ',');) names.push_back(Trimmed(w));
    }
    std::set<std::string> seen;
    for (const std::string& n : names) {
        const auto port = ParsePort(n);
        if (!port)
            return Usage("--port and --ports take TYPE:NUM, each a number from 0 to 15 (bad: '" + n + "')",
                         "write");
        // Compared as rebuilt from the parsed numbers, so two spellings of one port count as the
        // same port.
        const std::string canonical = std::to_string(port->type) + ":" + std::to_string(port->num);
        if (!seen.insert(canonical).second) return Usage("port " + canonical + " is named twice", "write");
    }
    // Keeps a worker from becoming a gang that starts workers of its own.
    if (a.options.count("--gang-worker")) return Usage("a worker copies on one port", "write");
    // Only the check is wanted here: the workers get these options as text, through `common`, and
    // a bad one is reported once instead of by every port.
    DeviceOptions o;
    if (auto status = ParseDeviceOptions(a, o)) return *status;
    // With three ports and no --count this is 3; with --count 10 the three ports share ten copies.
    int count = static_cast<int>(names.size());  // one copy per port unless told
    if (auto c = a.options.find("--count"); c != a.options.end()) {
        const auto n = ParseWholeNumber(c->second);
        if (!n || *n < 1) return Usage("--count takes a whole number of at least 1", "write");
        count = *n;
    }
    CheckedImage image;
    if (const auto problem = CheckImageFile(file, &image)) {
        console::Complain("duplicon-cli: " + *problem);
        return ExitUsage;
    }
    if (const auto cut = CutOffRefusal(file, image)) {
        console::Complain("duplicon-cli: " + *cut + ".");
        return ExitUsage;
    }
    // Where and by whom, for the log's lines and for every worker.
    RunContext where;
    where.command = "write";
    if (auto status = ParseRecordOptions(a, where)) return *status;
    RunLog log;
    if (auto l = a.options.find("--log"); l != a.options.end()) {
        std::string error;
        if (!log.Open(l->second, error)) {
            console::Complain("duplicon-cli: " + error);
            return ExitUsage;
        }
    }
    // One writer per station: the gang records for its workers.
    if (!station && !(station = OpenStationRecord(a))) return ExitUsage;
    RunContext begun = where;
    begun.image = file;
    begun.sourceRom = image.sourceRom;
    begun.fingerprint = ImageFingerprint(image.rows);
    // Under a job, the rows name the job's image instead of the path given on the command line.
    if (job) begun.image = job->image;
    // Done before any worker starts, so a record that cannot keep the image ends the run with no
    // device begun.
    if (!station->KeepImage(begun.fingerprint, ImageFileTextWithSource(image.rows, image.sourceRom),
                            image.sourceRom)) {
        console::Complain(RecordFailedText(*station));
        return ExitUsage;
    }
    std::string serial;
    if (auto s = a.options.find("--serial"); s != a.options.end()) serial = Trimmed(s->second);
    // How the job's claims ended the run, when they did.
    std::optional<ClaimAnswer> jobEnd;
    // Rows begun for the devices granted, by ROM, until their records come.
    std::map<std::string, std::string> rowOf;

    // Options each worker gets word for word. --log and --ports are not among them: the gang
    // writes the one log, and each worker is given its own port.
    std::vector<std::string> common;
    for (const char* pass :
         {"--serial", "--protect", "--wait", "--timeout", "--expect", "--station", "--operator"})
        if (auto it = a.options.find(pass); it != a.options.end()) {
            common.push_back(pass);
            common.push_back(it->second);
        }
    for (const char* flag : {"--no-verify", "--pace", "--blank-only"})
        if (a.options.count(flag)) common.push_back(flag);

    std::vector<std::string> canonical;
    for (const std::string& n : names) {
        // Can be dereferenced without a test, since every name has passed ParsePort above.
        const PortChoice choice = *ParsePort(n);
        canonical.push_back(std::to_string(choice.type) + ":" + std::to_string(choice.num));
    }
    GangBoard board(canonical, count, where);
    // The board's way to ask whether a device may be written: nullopt is no objection, otherwise a
    // reason and its message. The job's type rule comes before the production record. The lambda
    // refers to locals of this function, so it must not be called after the return.
    board.Guard = [&](const std::string& rom) -> std::optional<std::pair<std::string, std::string>> {
        if (job)
            if (auto wrongType = JobTypeGuard(*job, rom)) return wrongType;
        const auto why = RecordGuard(*station, rom, begun.fingerprint, serial);
        if (!why) return std::nullopt;
        return std::pair{why->reason, why->message};
    };
    std::vector<std::unique_ptr<ChildProcess>> workers;
    Screen screen(board);
    const std::string program = ProgramDirectory() + "/duplicon-cli";
    for (size_t i = 0; i < canonical.size(); ++i) {
        // Added even if the start then fails, so that index i means the same port in `workers`,
        // `canonical` and the board's rows.
        workers.push_back(std::make_unique<ChildProcess>());
        std::string error;
        if (!workers[i]->Start(program, GangBoard::WorkerArgs(file, count, common, canonical[i]), error)) {
            console::Complain("duplicon-cli: port " + canonical[i] + ": " + error);
            // A port whose worker cannot start is marked on the board, and the others are still
            // started.
            board.NotStarted(i);
        }
    }
    std::string portsText;
    for (const std::string& p : canonical) portsText += (portsText.empty() ? "" : ", ") + p;
    if (job)
        console::Say("Writing for job " + job->name + " (" + job->image + ") on ports " + portsText + ", " +
                     std::to_string(count) + " cop" + (count == 1 ? "y" : "ies") +
                     " on the whole line, one worker per port.");
    else
        console::Say("Writing " + file + " on ports " + portsText + ", " + std::to_string(count) + " cop" +
                     (count == 1 ? "y" : "ies") + " in all, one worker per port.");
    screen.live = console::BarsShown();

    // Takes one device's result to the production record, the log, the JSON output and the screen,
    // in that order. A failure of the record or the log stops the board, but the result still goes
    // to the remaining places, so the finished device is not lost from sight.
    auto record = [&](const GangRecord& g) {
        const RunContext& run = g.run;
        const DeviceRecord& r = g.record;
        const auto row = rowOf.find(r.rom);
        bool kept = true;
        if (row != rowOf.end()) {
            kept = station->Finish(row->second, r);
            // Erased, so a later record for the same ROM is added as a row of its own rather than
            // finishing this one twice.
            rowOf.erase(row);
        } else {
            kept = station->Add(run, r);
        }
        TellNotices(*station);
        if (!kept) {
            screen.Print(RecordFailedText(*station), true);
            board.Stop();
        }
        if (log.IsOpen() && !log.Add(CsvLine(g.time, run, r, log.Columns()))) {
            screen.Print("duplicon-cli: " + log.Error() + "; no further device is started", true);
            board.Stop();
        }
        // The worker's own JSON is passed on when there is some; otherwise the line is built from
        // the record.
        console::JsonLine(g.json.empty() ? JsonRecord(g.time, run, r) : g.json);
        if (!kept)
            screen.Print("port " + run.port + ": " + ConsoleLine(r) + " - not in the production record",
                         true);
        else if (!console::Json() || !g.good)
            screen.Print("port " + run.port + ": " + ConsoleLine(r), !g.good);
    };

    // Ports whose device waits for its claim while the record is away; the
    // worker hears its answer once the record is back, or is stopped after
    // kAwayBound, before the gang would take its silence for a hang.
    struct Waiting {
        RunContext run;
        DeviceRecord device;
        std::string answer;
        GangClock::time_point since;
    };
    std::map<size_t, Waiting> waiting;
    constexpr auto kAwayBound = std::chrono::seconds(20);
    // Ends the run because of a job's answer. The first answer is kept, as it decides the exit
    // status. Only this worker is told here; the others hear "stop" in the main loop once
    // board.TakeStop() reports it.
    auto endJob = [&](size_t i, ClaimAnswer answer) {
        if (!jobEnd) jobEnd = answer;
        board.Withdraw(i);
        board.Stop();
        workers[i]->Send("stop");
    };
    // One round retries waiting claims, reads what the workers wrote, passes on an interrupt,
    // handles their lines, kills hung workers, sends a stop and redraws.
    for (;;) {
        for (auto it = waiting.begin(); it != waiting.end();) {
            const size_t i = it->first;
            std::string uid;
            // The job needs no null test: entries are put into `waiting` only on the path where a
            // job is set.
            const ClaimAnswer answer = station->Claim(it->second.run, it->second.device, job->name, uid);
            TellNotices(*station);
            // Away at 19 seconds leaves the entry for the next round; Away at 20 seconds or later
            // falls through to endJob, so the worker is stopped and the run ends with ExitUsage
            // unless something earlier decides the status.
            if (answer == ClaimAnswer::Away && GangClock::now() - it->second.since < kAwayBound) {
                ++it;
                continue;
            }
            if (answer == ClaimAnswer::Granted) {
                // Stored before the answer is sent, so the worker's record will find the row it
                // has to finish.
                rowOf[it->second.device.rom] = uid;
                workers[i]->Send(it->second.answer);
            } else if (answer == ClaimAnswer::Failed) {
                screen.Print(RecordFailedText(*station), true);
                board.Withdraw(i);
                board.Stop();
                workers[i]->Send("stop");
            } else {
                endJob(i, answer);
            }
            it = waiting.erase(it);
        }
        std::vector<ChildProcess*> live;
        for (size_t i = 0; i < workers.size(); ++i)
            if (!board.Rows()[i].ended) live.push_back(workers[i].get());
        if (live.empty()) break;
        ChildProcess::Pump(live, 50);
        // The test on the board passes the signal on once, not in every round.
        if (InterruptSignal() != 0 && !board.Interrupted()) {
            // Every port stops after its bus step in progress, and records
            // the device it leaves.
            board.Interrupt();
            for (size_t i = 0; i < workers.size(); ++i)
                if (!board.Rows()[i].ended) workers[i]->Interrupt();
        }
        const auto now = GangBoard::Clock::now();
        for (size_t i = 0; i < workers.size(); ++i) {
            ChildProcess& w = *workers[i];
            if (board.Rows()[i].ended) continue;
            const std::string& port = board.Rows()[i].port;
            while (auto line = w.TakeLine(false)) {
                // One line may bring a grant, an answer, a record and a message. The grant is
                // dealt with first, since it can still hold back the answer.
                const GangHeard heard = board.Heard(i, *line, now);
                if (heard.granted) {
                    // Begun before the worker hears "go", so before its
                    // first page; a record that cannot take it lets the
                    // device go untouched.
                    RunContext run = begun;
                    run.port = port;
                    DeviceRecord d;
                    d.rom = *heard.granted;
                    d.pagesTotal = static_cast<int>(image.rows.Count());
                    std::string uid;
                    // With a record that has already failed, neither branch runs; `uid` stays
                    // empty and the device is let go below.
                    if (job && !station->Failed()) {
                        // A port's claim on the job. While the record is
                        // away the worker waits for its answer; when the
                        // line has no copy left for it, the gang starts no
                        // further device and ends.
                        const ClaimAnswer answer = station->Claim(run, d, job->name, uid);
                        TellNotices(*station);
                        if (answer == ClaimAnswer::Away) {
                            if (waiting.empty())
                                screen.Print("duplicon-cli: no device is started for job " + job->name +
                                                 " until the line's production record can be reached again",
                                             true);
                            // The answer is kept and not sent. The worker stays in GangLink::Claim
                            // until the retry at the top of the loop sends it, or a stop.
                            waiting[i] = Waiting{run, d, heard.answer.value_or("go"), GangClock::now()};
                            continue;
                        }
                        if (answer != ClaimAnswer::Granted && answer != ClaimAnswer::Failed) {
                            endJob(i, answer);
                            continue;
                        }
                    } else if (!station->Failed()) {
                        uid = station->Begin(run, d);
                        TellNotices(*station);
                    }
                    // An empty id means that no row was begun, so the worker must not hear "go".
                    if (uid.empty()) {
                        screen.Print(RecordFailedText(*station), true);
                        // Let go untouched: no record of a device never begun.
                        board.Withdraw(i);
                        board.Stop();
                        w.Send("stop");
                        continue;
                    }
                    rowOf[d.rom] = uid;
                }
                if (heard.answer) w.Send(*heard.answer);
                if (heard.record) record(*heard.record);
                if (!heard.said.empty()) screen.Print("port " + port + ": " + heard.said, true);
            }
            // These lines are not part of the talk between worker and gang: they are shown with
            // the port in front and never reach the board.
            while (auto line = w.TakeLine(true))
                if (!line->empty()) screen.Print("port " + port + ": " + *line, true);
            // Both are needed: a process can be gone while its last lines are still unread, and
            // closing the port then could miss its final record.
            if (w.OutputEnded() && w.Ended()) {
                const GangWorkerEnd end{w.EndText(), w.Signalled(), w.ExitStatus()};
                // The board may return a record for a device the dead worker left without one; it
                // takes the same way as any other.
                if (auto orphan = board.Ended(i, end)) record(*orphan);
                if (const std::string& broken = board.Rows()[i].broken; !broken.empty())
                    screen.Print(
                        "duplicon-cli: port " + port + ": the worker " + broken + "; the other ports go on",
                        true);
            }
        }
        // The row is not closed here; a later round sees the process end and reports it as usual.
        for (size_t i : board.Hung(now)) workers[i]->Kill();
        if (board.TakeStop())
            for (size_t i = 0; i < workers.size(); ++i)
                if (!board.Rows()[i].ended) workers[i]->Send("stop");
        screen.Draw();
    }
    // Leaves the final state on the screen; with `live` off afterwards, nothing erases it.
    screen.Draw(true);
    screen.live = false;
    if (log.IsOpen() && !log.Close()) console::Complain("duplicon-cli: " + log.Error());
    const int copies = board.Copies();
    const std::string made = std::to_string(copies) + " of " + std::to_string(count) + " copies made";
    // The order of the tests ranks the outcomes: an interrupt, then a failed log or record, then
    // the job's answer, and only then the number of copies.
    if (board.Interrupted()) {
        console::Complain("duplicon-cli: interrupted by " + std::string(SignalName(InterruptSignal())) +
                          "; " + made + ".");
        return InterruptedStatus(InterruptSignal());
    }
    if (log.Failed() || station->Failed()) return ExitUsage;
    if (jobEnd) {
        // A full or closed job is a regular end, so the status is ExitOk even if these ports made
        // fewer copies than `count`.
        if (*jobEnd == ClaimAnswer::Full) {
            console::Say("Job " + job->name + " has all its " + std::to_string(job->count) + " copies; " +
                         std::to_string(copies) + " made on these ports.");
            return ExitOk;
        }
        if (*jobEnd == ClaimAnswer::Closed) {
            console::Complain("duplicon-cli: job " + job->name + " was closed; " + std::to_string(copies) +
                              " copies made on these ports.");
            return ExitOk;
        }
        console::Complain(
            "duplicon-cli: " +
            (*jobEnd == ClaimAnswer::Away
                 ? "the line's production record " + station->Where() +
                       " cannot be reached, so no further device is claimed for job " + job->name +
                       "; the rows kept in the station's file are handed on at the next start"
                 : "job " + job->name + " is gone from the production record " + station->Where()) +
            ".");
        return ExitUsage;
    }
    const GangBoard::Outcome& problems = board.Problems();
    // Enough copies outweigh trouble on single ports: with --count 3, a broken worker does not
    // matter if the other ports made all three.
    if (copies >= count) {
        console::Say(made + ".");
        return ExitOk;
    }
    console::Complain("duplicon-cli: " + made + ".");
    // With several problems at once, the first match in this order sets the status; ExitNoDevice
    // remains when none was noted.
    if (problems.usage) return ExitUsage;
    if (problems.deviceFailed || problems.workerBroken) return ExitRefused;
    if (problems.portUnverified) return ExitPort;
    return ExitNoDevice;
}
