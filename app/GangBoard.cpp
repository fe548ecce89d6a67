#include "app/GangBoard.h"

#include <algorithm>
#include <map>

#include "base/ExitCode.h"

namespace {

using Fields = std::map<std::string, std::string>;

// The fields of one flat JSON object as the workers write them: strings
// unescaped, numbers and literals as their text. Empty for anything else.
Fields FlatJson(const std::string& line) {
    Fields fields;
    size_t i = 0;
    auto skip = [&] {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    };
    auto hex = [&](size_t at, unsigned& value) {
        value = 0;
        for (size_t k = at; k < at + 4; ++k) {
            const char c = line[k];
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (d < 0) return false;
            value = value * 16 + static_cast<unsigned>(d);
        }
        return true;
    };
    auto str = [&](std::string& out) {
        if (i >= line.size() || line[i] != '"') return false;
        ++i;
        while (i < line.size() && line[i] != '"') {
            char c = line[i++];
            if (c == '\\' && i < line.size()) {
                const char e = line[i++];
                c = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
                if (e == 'u') {
                    // The workers escape only control characters this way.
                    unsigned value = 0;
                    if (i + 4 > line.size() || !hex(i, value)) return false;
                    c = static_cast<char>(value & 0xff);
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
            while (!value.empty() && value.back() == ' ') value.pop_back();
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

int Number(const Fields& f, const std::string& key) {
    const auto it = f.find(key);
    if (it == f.end()) return 0;
    try {
        return std::stoi(it->second);
    } catch (const std::exception&) {
        return 0;
    }
}

std::string Field(const Fields& f, const std::string& key) {
    const auto it = f.find(key);
    return it == f.end() ? "" : it->second;
}

}  // namespace

GangBoard::GangBoard(std::vector<std::string> ports, int count, RunContext where)
    : count_(count), where_(std::move(where)) {
    for (auto& p : ports) {
        GangRow row;
        row.port = std::move(p);
        rows_.push_back(std::move(row));
    }
    workers_.resize(rows_.size());
}

std::vector<std::string> GangBoard::WorkerArgs(const std::string& image, int count,
                                               const std::vector<std::string>& common,
                                               const std::string& port) {
    std::vector<std::string> args{
        "write", image, "--json", "--quiet", "--gang-worker", "--count", std::to_string(count)};
    args.insert(args.end(), common.begin(), common.end());
    args.push_back("--port");
    args.push_back(port);
    return args;
}

GangRecord GangBoard::Record(size_t port, const std::string& time, DeviceRecord r, const std::string& image,
                             const std::string& sourceRom, const std::string& fingerprint,
                             const std::string& version, std::string json) {
    GangRow& row = rows_[port];
    Worker& w = workers_[port];
    GangRecord out;
    out.port = port;
    out.time = time;
    // The worker's own words of the image and the version; where and by
    // whom are the gang's.
    out.run = where_;
    if (out.run.image.empty()) out.run.image = image;
    out.run.sourceRom = sourceRom;
    out.run.fingerprint = fingerprint.empty() ? fingerprint_ : fingerprint;
    if (!version.empty()) out.run.version = version;
    out.run.port = row.port;
    if (fingerprint_.empty()) fingerprint_ = out.run.fingerprint;
    out.good = IsCopy(r.result);
    touched_.insert(r.rom);
    if (!w.inHand.empty() && r.rom == w.inHand) {
        w.inHand.clear();
        --inFlight_;
    }
    if (out.good) {
        ++copies_;
        ++row.copies;
    } else if (r.reason != "source" && r.reason != "master" && r.reason != "copied") {
        // A master or a finished copy passed over is the normal bench, not
        // a failure.
        outcome_.deviceFailed = true;
    }
    if (count_ > 0 && copies_ >= count_) stopWanted_ = true;
    // The master passed over is no device of this port's.
    if (r.reason != "source" && r.reason != "master" && r.reason != "copied") {
        row.state = ResultWord(r.result);
        row.rom = r.rom;
    }
    out.record = std::move(r);
    out.json = std::move(json);
    return out;
}

GangHeard GangBoard::Heard(size_t port, const std::string& line, Clock::time_point now) {
    GangHeard heard;
    if (port >= rows_.size()) return heard;
    GangRow& row = rows_[port];
    Worker& w = workers_[port];
    w.heard = now;
    const Fields f = FlatJson(line);
    if (f.count("claim")) {
        const std::string rom = Field(f, "claim");
        // One bus may reach several ports: a device is worked on by one
        // port, once in the run.
        if (touched_.count(rom)) {
            heard.answer = "pass";
            return heard;
        }
        if (Guard) {
            if (auto why = Guard(rom)) {
                heard.answer = "pass";
                DeviceRecord r;
                r.rom = rom;
                r.result = Result::Refused;
                r.verification = "not-run";
                r.reason = why->first;
                r.message = why->second;
                heard.record = Record(port, IsoTime(std::time(nullptr)), std::move(r), "", "", "", "", "");
                return heard;
            }
        }
        const bool grant = !stopWanted_ && (count_ == 0 || copies_ + inFlight_ < count_);
        heard.answer = grant ? "go" : "stop";
        if (grant) {
            touched_.insert(rom);
            heard.granted = rom;
            ++inFlight_;
            w.inHand = Field(f, "claim");
            w.inHandType.clear();
        }
    } else if (f.count("progress")) {
        const std::string state = Field(f, "progress");
        // The last device's end stays in view until the next device begins:
        // the operator takes a finished one off by what its row says.
        const bool resting = row.state != "starting" && row.state != "waiting" && row.state != "writing" &&
                             row.state != "verifying" && row.state != "blank-check";
        if (state == "waiting" && resting) return heard;
        row.state = state;
        row.rom = Field(f, "rom");
        row.done = Number(f, "done");
        row.total = Number(f, "total");
    } else if (f.count("result")) {
        DeviceRecord r;
        r.rom = Field(f, "rom");
        r.type = Field(f, "type");
        r.pagesWritten = Number(f, "pages_written");
        r.pagesTotal = Number(f, "pages_total");
        const auto result = ResultFromWord(Field(f, "result"));
        // A word this gang does not know cannot be counted as a copy.
        r.result = result.value_or(Result::Failed);
        if (!result) r.reason = "the worker said \"" + Field(f, "result") + "\"";
        r.verification = Field(f, "verification");
        if (result) r.reason = Field(f, "reason");
        r.message = Field(f, "message");
        if (f.count("pages_checked")) r.pagesChecked = Number(f, "pages_checked");
        if (f.count("checks_total")) r.checksTotal = Number(f, "checks_total");
        // A device refused before any port took it up, and met again by a
        // port that shares its bus, has its record already.
        if (r.result == Result::Refused && r.rom != w.inHand && touched_.count(r.rom)) return heard;
        heard.record = Record(port, Field(f, "time"), std::move(r), Field(f, "image"), Field(f, "source_rom"),
                              Field(f, "fingerprint"), Field(f, "version"), line);
    } else {
        heard.said = line;
    }
    return heard;
}

std::vector<size_t> GangBoard::Hung(Clock::time_point now) {
    std::vector<size_t> hung;
    for (size_t i = 0; i < rows_.size(); ++i) {
        Worker& w = workers_[i];
        if (rows_[i].ended || w.hung || now - w.heard <= kHangBound) continue;
        w.hung = true;
        hung.push_back(i);
    }
    return hung;
}

void GangBoard::NotStarted(size_t port) {
    if (port >= rows_.size()) return;
    rows_[port].ended = true;
    rows_[port].state = ResultWord(Result::Failed);
    outcome_.workerBroken = true;
}

std::optional<GangRecord> GangBoard::Ended(size_t port, const GangWorkerEnd& end) {
    if (port >= rows_.size() || rows_[port].ended) return std::nullopt;
    GangRow& row = rows_[port];
    Worker& w = workers_[port];
    row.ended = true;
    const std::string how =
        w.hung ? "hung (no word for " + std::to_string(kHangBound.count()) + " s), ended" : end.how;
    std::optional<GangRecord> orphan;
    if (!w.inHand.empty()) {
        DeviceRecord r;
        r.rom = w.inHand;
        r.type = w.inHandType;
        r.pagesWritten = row.state == "writing" ? row.done : 0;
        r.pagesTotal = row.total;
        r.result = Result::Failed;
        r.verification = "not-run";
        r.reason = "the worker of port " + row.port + " ended without finishing it (" + how + ")";
        orphan = Record(port, IsoTime(std::time(nullptr)), std::move(r), "", "", "", "", "");
    }
    if (end.crashed || w.hung) {
        outcome_.workerBroken = true;
        row.state = ResultWord(Result::Failed);
        row.broken = how;
    } else if (end.exitStatus == ExitUsage) {
        outcome_.usage = true;
        row.state = ResultWord(Result::Failed);
    } else if (end.exitStatus == ExitPort) {
        outcome_.portUnverified = true;
        row.state = ResultWord(Result::Failed);
    } else if (!orphan && row.state != ResultWord(Result::Failed)) {
        row.state = row.state == "waiting" || row.state == "starting" ? "ended" : row.state;
    }
    return orphan;
}

bool GangBoard::TakeStop() {
    if (!stopWanted_ || stopSent_) return false;
    stopSent_ = true;
    return true;
}

bool GangBoard::AllEnded() const {
    for (const auto& row : rows_)
        if (!row.ended) return false;
    return true;
}

std::string GangBoard::StateText(const GangRow& row) {
    const std::string of = " of " + std::to_string(row.total);
    const std::string next = std::to_string(row.total > 0 ? std::min(row.done + 1, row.total) : row.done + 1);
    if (row.state == "starting") return "starting";
    if (row.state == "waiting") return row.ended ? "ended" : "waiting for a device";
    if (row.state == "blank-check") return "checking blank, page " + next + of;
    if (row.state == "writing") return "writing page " + next + of;
    if (row.state == "verifying") return "verifying, check " + next + of;
    const auto result = ResultFromWord(row.state);
    if (result && IsCopy(*result)) return "complete";
    if (result == Result::VerifyFailed) return "verify failed";
    return row.state;  // refused, failed, interrupted, ended
}
