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
#include <set>
#include <sstream>
#include <thread>

#include "DupliconVersion.h"
#include "bus/Driver.h"
#include "bus/Process.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/ImageCheck.h"
#include "cli/Record.h"
#include "cli/Signals.h"

namespace {

using GangClock = std::chrono::steady_clock;

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(GangClock::now().time_since_epoch()).count();
}

// A worker that says nothing for this long is hung: a waiting worker speaks
// once a second, a working one at every step.
constexpr auto kHangBound = std::chrono::seconds(30);

// The fields of one flat JSON object as the workers write them: strings
// unescaped, numbers and literals as their text. Empty for anything else.
std::map<std::string, std::string> FlatJson(const std::string& line) {
    std::map<std::string, std::string> fields;
    size_t i = 0;
    auto skip = [&] {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    };
    auto str = [&](std::string& out) {
        if (i >= line.size() || line[i] != '"') return false;
        ++i;
        while (i < line.size() && line[i] != '"') {
            char c = line[i++];
            if (c == '\\' && i < line.size()) {
                const char e = line[i++];
                c = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
                if (e == 'u' && i + 4 <= line.size()) {
                    c = static_cast<char>(std::stoi(line.substr(i, 4), nullptr, 16));
                    i += 4;
                }
            }
            out += c;
        }
        if (i >= line.size()) return false;
        ++i;
        return true;
    };
    skip();
    if (i >= line.size() || line[i++] != '{') return {};
    for (;;) {
        skip();
        std::string key, value;
        if (!str(key)) return {};
        skip();
        if (i >= line.size() || line[i++] != ':') return {};
        skip();
        if (i < line.size() && line[i] == '"') {
            if (!str(value)) return {};
        } else {
            while (i < line.size() && line[i] != ',' && line[i] != '}') value += line[i++];
        }
        fields[key] = value;
        skip();
        if (i < line.size() && line[i] == ',') {
            ++i;
            continue;
        }
        if (i < line.size() && line[i] == '}') return fields;
        return {};
    }
}

int Number(const std::map<std::string, std::string>& f, const std::string& key, int fallback = 0) {
    const auto it = f.find(key);
    if (it == f.end()) return fallback;
    try {
        return std::stoi(it->second);
    } catch (const std::exception&) {
        return fallback;
    }
}

std::string Field(const std::map<std::string, std::string>& f, const std::string& key) {
    const auto it = f.find(key);
    return it == f.end() ? "" : it->second;
}

struct Port {
    std::string name;  // TYPE:NUM
    ChildProcess proc;
    bool started = false;
    std::string state = "starting";
    std::string rom;
    int done = 0, total = 0;
    int copies = 0;
    std::string inHand;  // the ROM granted and not yet recorded
    std::string inHandType;
    GangClock::time_point heard = GangClock::now();
    bool killedAsHung = false;
    bool finished = false;  // ended, every line read
};

// The one line per port on a terminal, redrawn in place; everything else
// scrolls above it.
class Screen {
public:
    explicit Screen(std::vector<std::unique_ptr<Port>>& ports) : ports_(ports) {}
    bool live = false;
    void Print(const std::string& line, bool error) {
        Clear();
        if (error)
            console::Complain(line);
        else
            console::Say(line);
        Draw(true);
    }
    void Draw(bool force = false) {
        if (!live) return;
        const long long now = NowMs();
        if (!force && now - drawn_ < 100) return;
        drawn_ = now;
        Clear();
        std::string text;
        for (const auto& p : ports_) {
            const int width = 20;
            const int filled = p->total > 0 ? std::min(p->done, p->total) * width / p->total : 0;
            char line[200];
            std::snprintf(
                line, sizeof line, "%-6s %-12s %-16s [%s%s] %3d/%-3d copies %d\n", p->name.c_str(),
                p->state.c_str(), p->rom.c_str(), std::string(static_cast<size_t>(filled), '#').c_str(),
                std::string(static_cast<size_t>(width - filled), '.').c_str(), p->done, p->total, p->copies);
            text += line;
        }
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
        lines_ = static_cast<int>(ports_.size());
    }
    void Clear() {
        if (!live || lines_ == 0) return;
        std::cout.flush();
        for (int i = 0; i < lines_; ++i) std::fputs("\x1b[1A\x1b[2K", stderr);
        std::fflush(stderr);
        lines_ = 0;
    }

private:
    std::vector<std::unique_ptr<Port>>& ports_;
    int lines_ = 0;
    long long drawn_ = 0;
};

}  // namespace

GangLink::GangLink(std::string port) : port_(std::move(port)) {
    // The gang's answers come at any time; a line of them is read at once.
    std::thread([this] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "go") {
                ++grants_;
            } else {
                stop_ = true;
            }
        }
        stop_ = true;  // the gang went away: finish the device in hand, then end
    }).detach();
}

bool GangLink::Claim(const std::string& rom) {
    console::JsonLine("{\"claim\":" + JsonString(rom) + ",\"port\":" + JsonString(port_) + "}");
    for (;;) {
        int have = grants_.load();
        if (have > 0 && grants_.compare_exchange_weak(have, have - 1)) return true;
        if (stop_.load()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void GangLink::Progress(const std::string& state, const std::string& rom, int done, int total) {
    const std::string line = "{\"progress\":" + JsonString(state) + ",\"port\":" + JsonString(port_) +
                             ",\"rom\":" + JsonString(rom) + ",\"done\":" + std::to_string(done) +
                             ",\"total\":" + std::to_string(total) + "}";
    const long long now = NowMs();
    if (line == last_ && now - lastSent_ < 1000) return;
    last_ = line;
    lastSent_ = now;
    console::JsonLine(line);
}

int GangWrite(const Args& a) {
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
        const std::string canonical = std::to_string(port->type) + ":" + std::to_string(port->num);
        if (!seen.insert(canonical).second) return Usage("port " + canonical + " is named twice", "write");
    }
    if (a.options.count("--gang-worker")) return Usage("a worker copies on one port", "write");
    DeviceOptions o;
    if (auto status = ParseDeviceOptions(a, o)) return *status;
    int count = static_cast<int>(names.size());  // one copy per port unless told
    if (auto c = a.options.find("--count"); c != a.options.end()) {
        try {
            size_t used = 0;
            count = std::stoi(c->second, &used);
            if (used != c->second.size() || count < 1) throw std::invalid_argument("count");
        } catch (const std::exception&) {
            return Usage("--count takes a whole number of at least 1", "write");
        }
    }
    if (const auto problem = CheckImageFile(file)) {
        console::Complain("duplicon-cli: " + *problem);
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

    std::vector<std::string> common{
        "write", file, "--json", "--quiet", "--gang-worker", "--count", std::to_string(count)};
    for (const char* pass :
         {"--serial", "--protect", "--wait", "--timeout", "--expect", "--station", "--operator"})
        if (auto it = a.options.find(pass); it != a.options.end()) {
            common.push_back(pass);
            common.push_back(it->second);
        }
    for (const char* flag : {"--no-verify", "--pace", "--blank-only"})
        if (a.options.count(flag)) common.push_back(flag);

    std::vector<std::unique_ptr<Port>> ports;
    Screen screen(ports);
    const std::string program = ProgramDirectory() + "/duplicon-cli";
    for (const std::string& n : names) {
        auto p = std::make_unique<Port>();
        const PortChoice choice = *ParsePort(n);
        p->name = std::to_string(choice.type) + ":" + std::to_string(choice.num);
        std::vector<std::string> args = common;
        args.push_back("--port");
        args.push_back(p->name);
        std::string error;
        p->started = p->proc.Start(program, args, error);
        if (!p->started) {
            console::Complain("duplicon-cli: port " + p->name + ": " + error);
            p->state = "failed";
            p->finished = true;
        }
        ports.push_back(std::move(p));
    }
    std::string portsText;
    for (const auto& p : ports) portsText += (portsText.empty() ? "" : ", ") + p->name;
    console::Say("Writing " + file + " on ports " + portsText + ", " + std::to_string(count) + " cop" +
                 (count == 1 ? "y" : "ies") + " in all, one worker per port.");
    screen.live = console::BarsShown();

    int copies = 0, inFlight = 0;
    bool anyFailed = false, portBroken = false, portUnverified = false, usageFailed = false,
         interrupted = false, stopSent = false;
    std::string fingerprint;
    auto stopAll = [&] {
        if (stopSent) return;
        stopSent = true;
        for (auto& p : ports)
            if (p->started) p->proc.Send("stop");
    };
    auto record = [&](Port& p, const std::map<std::string, std::string>& f, const std::string& jsonLine) {
        DeviceRecord r;
        r.rom = Field(f, "rom");
        r.type = Field(f, "type");
        r.pagesWritten = Number(f, "pages_written");
        r.pagesTotal = Number(f, "pages_total");
        r.result = Field(f, "result");
        r.verification = Field(f, "verification");
        r.reason = Field(f, "reason");
        r.message = Field(f, "message");
        // The worker's own words of where and by whom, the port the gang's.
        RunContext run = where;
        run.image = Field(f, "image");
        run.sourceRom = Field(f, "source_rom");
        run.fingerprint = Field(f, "fingerprint");
        run.version = Field(f, "version");
        run.port = p.name;
        if (fingerprint.empty()) fingerprint = run.fingerprint;
        if (log.IsOpen() && !log.Add(CsvLine(Field(f, "time"), run, r, log.Columns())))
            screen.Print("duplicon-cli: " + log.Error() + "; no further device is started", true);
        console::JsonLine(jsonLine);
        const bool good = r.result == "verified" || r.result == "written";
        if (!console::Json() || !good) screen.Print("port " + p.name + ": " + ConsoleLine(r), !good);
        if (r.rom == p.inHand) {
            p.inHand.clear();
            --inFlight;
        }
        if (good) {
            ++copies;
            ++p.copies;
        } else if (r.reason != "source") {
            anyFailed = true;
        }
        if (copies >= count || log.Failed()) stopAll();
    };
    // What a worker that ended without its record leaves: the device it had.
    auto orphan = [&](Port& p, const std::string& why) {
        if (p.inHand.empty()) return;
        std::map<std::string, std::string> f{
            {"rom", p.inHand},
            {"type", p.inHandType},
            {"pages_written", std::to_string(p.state == "writing" ? p.done : 0)},
            {"pages_total", std::to_string(p.total)},
            {"result", "failed"},
            {"verification", "not-run"},
            {"reason", why},
            {"image", file},
            {"fingerprint", fingerprint},
            {"time", IsoTime(std::time(nullptr))}};
        RunContext run = where;
        run.image = file;
        run.fingerprint = fingerprint;
        run.port = p.name;
        DeviceRecord r;
        r.rom = p.inHand;
        r.type = p.inHandType;
        r.pagesWritten = Number(f, "pages_written");
        r.pagesTotal = p.total;
        r.result = "failed";
        r.verification = "not-run";
        r.reason = why;
        record(p, f, JsonRecord(f["time"], run, r));
    };

    for (;;) {
        std::vector<ChildProcess*> live;
        for (auto& p : ports)
            if (!p->finished) live.push_back(&p->proc);
        if (live.empty()) break;
        ChildProcess::Pump(live, 50);
        if (InterruptSignal() != 0 && !interrupted) {
            // Every port stops after its bus step in progress, and records
            // the device it leaves.
            interrupted = true;
            for (auto& p : ports) p->proc.Interrupt();
        }
        for (auto& pp : ports) {
            Port& p = *pp;
            if (p.finished) continue;
            while (auto line = p.proc.TakeLine(false)) {
                p.heard = GangClock::now();
                const auto f = FlatJson(*line);
                if (f.count("claim")) {
                    const bool grant = !stopSent && !interrupted && copies + inFlight < count;
                    p.proc.Send(grant ? "go" : "stop");
                    if (grant) {
                        ++inFlight;
                        p.inHand = Field(f, "claim");
                        p.inHandType.clear();
                    }
                } else if (f.count("progress")) {
                    p.state = Field(f, "progress");
                    p.rom = Field(f, "rom");
                    p.done = Number(f, "done");
                    p.total = Number(f, "total");
                } else if (f.count("result")) {
                    if (Field(f, "rom") == p.inHand) p.inHandType = Field(f, "type");
                    record(p, f, *line);
                    p.state = Field(f, "result");
                } else if (!line->empty()) {
                    screen.Print("port " + p.name + ": " + *line, true);
                }
            }
            while (auto line = p.proc.TakeLine(true))
                if (!line->empty()) screen.Print("port " + p.name + ": " + *line, true);
            if (!p.killedAsHung && GangClock::now() - p.heard > kHangBound && !p.proc.Ended()) {
                p.killedAsHung = true;
                p.proc.Kill();
            }
            if (p.proc.OutputEnded() && p.proc.Ended()) {
                p.finished = true;
                const std::string how =
                    p.killedAsHung ? "hung (no word for " + std::to_string(kHangBound.count()) + " s), ended"
                                   : p.proc.EndText();
                if (!p.inHand.empty()) {
                    orphan(p, "the worker of port " + p.name + " ended without finishing it (" + how + ")");
                    p.state = "failed";
                }
                if (p.proc.Signalled() || p.killedAsHung) {
                    portBroken = true;
                    p.state = "failed";
                    screen.Print(
                        "duplicon-cli: port " + p.name + ": the worker " + how + "; the other ports go on",
                        true);
                } else if (p.proc.ExitStatus() == ExitUsage) {
                    usageFailed = true;
                    p.state = "failed";
                } else if (p.proc.ExitStatus() == ExitPort) {
                    portUnverified = true;
                    p.state = "failed";
                }
            }
        }
        screen.Draw();
    }
    screen.Draw(true);
    screen.live = false;
    if (log.IsOpen() && !log.Close()) console::Complain("duplicon-cli: " + log.Error());
    const std::string made = std::to_string(copies) + " of " + std::to_string(count) + " copies made";
    if (interrupted) {
        console::Complain("duplicon-cli: interrupted by " + std::string(SignalName(InterruptSignal())) +
                          "; " + made + ".");
        return InterruptedStatus(InterruptSignal());
    }
    if (log.Failed()) return ExitUsage;
    if (copies >= count) {
        console::Say(made + ".");
        return ExitOk;
    }
    console::Complain("duplicon-cli: " + made + ".");
    if (usageFailed) return ExitUsage;
    if (anyFailed || portBroken) return ExitRefused;
    if (portUnverified) return ExitPort;
    return ExitNoDevice;
}
