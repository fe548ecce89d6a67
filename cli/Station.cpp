/*
 * Chooses and opens the production record, and adds the command line's own wording to what the
 * record and its guard report.
 */
#include "cli/Station.h"

#include "cli/Console.h"
#include "store/regun.h"

std::string RecordPlace(const Args& a) {
    // An empty --record is returned as given; only an empty setting falls through to the default.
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
    auto why = BenchGuard(record, rom, fingerprint, serial);
    // Only a "master" objection can be overridden by --serial, so other reasons pass unchanged. No
    // value means no objection.
    if (why && why->reason == "master") why->message += "; name it with --serial to write it";
    return why;
}

std::string RecordFailedText(const ProductionRecord& record) {
    return "duplicon-cli: " + record.Error() + " No further device is started.";
}
