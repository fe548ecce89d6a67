#include "cli/Station.h"

#include "cli/Console.h"
#include "store/regun.h"

std::string RecordPlace(const Args& a) {
    if (auto given = a.options.find("--record"); given != a.options.end()) return given->second;
    if (std::string chosen = ReadUserText("RecordFile", ""); !chosen.empty()) return chosen;
    return DefaultRecordPlace();
}

std::unique_ptr<ProductionRecord> OpenStationRecord(const Args& a) {
    std::string error;
    auto record = OpenRecord(RecordPlace(a), error);
    if (!record) console::Complain("duplicon-cli: " + error + " No device is started.");
    return record;
}

std::optional<Guarded> RecordGuard(ProductionRecord& record, const std::string& rom,
                                   const std::string& fingerprint, const std::string& serial) {
    if (serial.empty() || rom != serial) {
        if (const auto master = record.Master(rom)) {
            const std::string which = master->fingerprint == fingerprint
                                          ? "this image"
                                          : "another image (" + master->fingerprint.substr(0, 16) + ")";
            return Guarded{"master", "the production record knows it as the master of " + which +
                                         "; name it with --serial to write it"};
        }
    }
    if (const auto copy = record.LastVerified(rom, fingerprint)) {
        // "2026-12-15T09:30:05+01:00": the day and the time of day.
        const std::string day = copy->time.substr(0, 10),
                          clock = copy->time.size() >= 19 ? copy->time.substr(11, 8) : "";
        return Guarded{"copied",
                       "already holds this image, copied at " + clock + " on " + day +
                           (copy->run.station.empty() ? "" : " (station " + copy->run.station + ")")};
    }
    return std::nullopt;
}

std::string RecordFailedText(const ProductionRecord& record) {
    return "duplicon-cli: " + record.Error() + " No further device is started.";
}
