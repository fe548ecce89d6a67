#include "app/GangBoard.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/ExitCode.h"

namespace {

using Json = nlohmann::json;

// One line of a worker as a JSON object; null for anything else.
Json Object(const std::string& line) {
    Json parsed = Json::parse(line, nullptr, false);
    return parsed.is_object() ? parsed : Json();
}

bool IsText(const Json& f, const char* key) {
    const auto it = f.find(key);
    return it != f.end() && it->is_string();
}

// A field of a record: absent is the default, present must be of its type.
std::optional<std::string> Text(const Json& f, const char* key) {
    const auto it = f.find(key);
    if (it == f.end()) return std::string();
    if (!it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<int> Number(const Json& f, const char* key, int absent = 0) {
    const auto it = f.find(key);
    if (it == f.end()) return absent;
    if (!it->is_number_integer()) return std::nullopt;
    const auto value = it->get<long long>();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

struct WorkerRecord {
    DeviceRecord device;
    std::string time, image, sourceRom, fingerprint, version;
};

// The record of a device as the worker wrote it; nullopt when a field it
// holds is not of its type, which makes the line no record at all.
std::optional<WorkerRecord> RecordOf(const Json& f) {
    WorkerRecord w;
    DeviceRecord& r = w.device;
    std::string result;
    const std::pair<const char*, std::string*> texts[] = {{"rom", &r.rom},
                                                          {"type", &r.type},
                                                          {"result", &result},
                                                          {"verification", &r.verification},
                                                          {"reason", &r.reason},
                                                          {"message", &r.message},
                                                          {"time", &w.time},
                                                          {"image", &w.image},
                                                          {"source_rom", &w.sourceRom},
                                                          {"fingerprint", &w.fingerprint},
                                                          {"version", &w.version}};
    for (const auto& [key, field] : texts) {
        auto value = Text(f, key);
        if (!value) return std::nullopt;
        *field = std::move(*value);
    }
    // A word this gang does not know cannot be counted as a copy.
    const auto known = ResultFromWord(result);
    r.result = known.value_or(Result::Failed);
    if (!known) r.reason = "the worker said \"" + result + "\"";
    const std::pair<const char*, int*> numbers[] = {{"pages_written", &r.pagesWritten},
                                                    {"pages_total", &r.pagesTotal},
                                                    {"pages_checked", &r.pagesChecked},
                                                    {"checks_total", &r.checksTotal}};
    for (const auto& [key, field] : numbers) {
        const auto value = Number(f, key, *field);
        if (!value) return std::nullopt;
        *field = *value;
    }
    return w;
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

void GangBoard::Withdraw(size_t port) {
    if (port >= workers_.size() || workers_[port].inHand.empty()) return;
    workers_[port].inHand.clear();
    --inFlight_;
}

GangHeard GangBoard::Heard(size_t port, const std::string& line, Clock::time_point now) {
    GangHeard heard;
    if (port >= rows_.size()) return heard;
    GangRow& row = rows_[port];
    Worker& w = workers_[port];
    w.heard = now;
    const Json f = Object(line);
    if (IsText(f, "claim")) {
        const std::string rom = f.at("claim").get<std::string>();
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
            w.inHand = rom;
            w.inHandType.clear();
        }
        return heard;
    }
    if (IsText(f, "progress")) {
        const auto rom = Text(f, "rom");
        const auto done = Number(f, "done"), total = Number(f, "total");
        if (rom && done && total) {
            const std::string state = f.at("progress").get<std::string>();
            // The last device's end stays in view until the next device
            // begins: the operator takes a finished one off by what its row
            // says.
            const bool resting = row.state != "starting" && row.state != "waiting" &&
                                 row.state != "writing" && row.state != "verifying" &&
                                 row.state != "blank-check";
            if (state == "waiting" && resting) return heard;
            row.state = state;
            row.rom = *rom;
            row.done = *done;
            row.total = *total;
            // The type travels with the progress, so a device whose worker
            // dies before its record is still named by what it is.
            if (!w.inHand.empty() && row.rom == w.inHand) {
                if (const auto type = Text(f, "type"); type && f.contains("type")) w.inHandType = *type;
                if (const auto rows = Number(f, "pages_total", w.imageRows)) w.imageRows = *rows;
            }
            return heard;
        }
    } else if (IsText(f, "result")) {
        if (auto told = RecordOf(f)) {
            DeviceRecord& r = told->device;
            // A device refused before any port took it up, and met again by
            // a port that shares its bus, has its record already.
            if (r.result == Result::Refused && r.rom != w.inHand && touched_.count(r.rom)) return heard;
            heard.record = Record(port, told->time, std::move(r), told->image, told->sourceRom,
                                  told->fingerprint, told->version, line);
            return heard;
        }
    }
    // Anything else, a record whose fields are not of their types among it,
    // is the worker's own words: shown, never dropped.
    heard.said = line;
    return heard;
}

DeviceRecord GangBoard::OrphanRecord(size_t port, const std::string& how) const {
    const GangRow& row = rows_[port];
    const Worker& w = workers_[port];
    DeviceRecord r;
    r.rom = w.inHand;
    r.type = w.inHandType;
    r.result = Result::Failed;
    r.verification = "not-run";
    std::string reason = "the worker of port " + row.port + " ended without finishing it (" + how + ")";
    // The last word heard is a step behind the bus: a worker says where it
    // stands after each step, so one that dies in a step may have written
    // one more page than it told.
    const bool ofThisDevice = row.rom == w.inHand;
    if (ofThisDevice && row.state == "verifying") {
        // Every page was written before the read-back began.
        r.pagesWritten = w.imageRows > 0 ? w.imageRows : row.total;
        r.verification = "interrupted";
        reason += " during the read-back, " + std::to_string(row.done) + " of " + std::to_string(row.total) +
                  " checked";
    } else if (ofThisDevice && row.state == "writing") {
        r.pagesWritten = row.done;
        reason +=
            "; at least " + std::to_string(row.done) + " pages written, the page in progress may be too";
    } else if (ofThisDevice && row.state == "blank-check") {
        reason += " while checking it blank; nothing written";
    } else {
        reason += "; at least 0 pages written, the first may be in progress";
    }
    r.pagesTotal = w.imageRows > 0 ? w.imageRows : row.total;
    r.reason = reason;
    return r;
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
    if (!w.inHand.empty())
        orphan = Record(port, IsoTime(std::time(nullptr)), OrphanRecord(port, how), "", "", "", "", "");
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

std::string GangBoard::TerminalLine(const GangRow& row, int columns) {
    const size_t room = static_cast<size_t>(std::max(columns > 0 ? columns : 80, 2) - 1);
    const bool working = row.state == "blank-check" || row.state == "writing" || row.state == "verifying";
    const std::string head = row.port + " " + row.state + (row.rom.empty() ? "" : " " + row.rom);
    const std::string tail = "copies " + std::to_string(row.copies);
    std::string line;
    if (working) {
        const std::string count =
            std::to_string(std::min(row.done, row.total)) + "/" + std::to_string(row.total);
        // The bar takes what the words leave, up to 20, and is left out
        // below 5, where it would say nothing.
        const size_t words = head.size() + 1 + count.size() + 1 + tail.size();
        const size_t free = room > words + 3 ? room - words - 3 : 0;
        const size_t width = std::min<size_t>(free, 20);
        if (width >= 5) {
            const size_t filled = row.total > 0 ? static_cast<size_t>(std::min(row.done, row.total)) * width /
                                                      static_cast<size_t>(row.total)
                                                : 0;
            line = head + " [" + std::string(filled, '#') + std::string(width - filled, '.') + "] " + count +
                   " " + tail;
        } else {
            line = head + " " + count + " " + tail;
        }
    } else {
        // Done, refused, failed, waiting: the words say it; no count that
        // reads like a device still at work.
        line = head + " " + tail;
    }
    if (line.size() > room) line.resize(room);
    return line;
}
