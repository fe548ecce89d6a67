/*
 * Looks in the production record for a reason to hold a device back: first that it is a known
 * master, then that it already holds this image; std::nullopt means neither.
 */
#include <cctype>

#include "record/Record.h"

std::optional<Guarded> BenchGuard(ProductionRecord& record, const std::string& rom,
                                  const std::string& fingerprint, const std::string& requiredRom) {
    std::string required = requiredRom;
    for (char& c : required) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Naming the device as the required one lifts the master check alone. Only requiredRom is
    // upper-cased, so rom must come in upper case to match.
    if (required.empty() || rom != required) {
        if (const auto master = record.Master(rom)) {
            const std::string which = master->fingerprint == fingerprint
                                          ? "this image"
                                          : "another image (" + master->fingerprint.substr(0, 16) + ")";
            return Guarded{"master", "the production record knows it as the master of " + which};
        }
    }
    if (const auto copy = record.LastVerified(rom, fingerprint)) {
        // "2026-12-15T09:30:05+01:00": the time of day, then the day.
        const std::string day = copy->time.substr(0, 10);
        // A time too short to hold a full clock leaves it blank; substr would throw if it started
        // past the end.
        const std::string clock = copy->time.size() >= 19 ? copy->time.substr(11, 8) : "";
        return Guarded{"copied",
                       "already holds this image, copied at " + clock + " on " + day +
                           (copy->run.station.empty() ? "" : " (station " + copy->run.station + ")")};
    }
    return std::nullopt;
}
