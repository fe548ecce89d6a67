/*
 * Works out the figures of a shift report from record rows, and words the heading for the filter
 * that chose them. The MakeReport that takes a record lists the rows, fills in job targets and
 * hands both to the one that takes rows. That one sorts oldest first, tallies everything in one
 * pass into maps, then turns the maps into lists. Failures need a second pass, because whether a
 * device was verified since is known only after the first. Every tally goes through
 * ReportCounts::Add, so totals, hours, places, images and jobs fold results alike.
 */
#include "record/Report.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "store/RunLog.h"

ReportKind KindOf(Result r) {
    switch (r) {
        case Result::Verified:
            return ReportKind::Verified;
        case Result::Written:
            return ReportKind::Written;
        case Result::Failed:
        case Result::VerifyFailed:
        case Result::Interrupted:
            return ReportKind::Failed;
        case Result::Refused:
            return ReportKind::Refused;
        case Result::Matches:
        case Result::Read:
            break;
    }
    return ReportKind::Other;
}

// Raises exactly one counter per call, so Rows() equals the number of rows added.
void ReportCounts::Add(const RecordRow& row) {
    // An unfinished row is a device still in hand, or one whose program has
    // not been started since it ended: neither a copy nor a failure yet.
    if (!row.Finished()) {
        ++other;
        return;
    }
    switch (KindOf(row.device.result)) {
        case ReportKind::Verified:
            ++verified;
            break;
        case ReportKind::Written:
            ++written;
            break;
        case ReportKind::Failed:
            ++failed;
            break;
        case ReportKind::Refused:
            ++refused;
            break;
        case ReportKind::Other:
            ++other;
            break;
    }
}

namespace {

constexpr std::time_t kHour = 3600;

std::time_t HourOf(std::time_t t) {
    // The remainder is negative for times before 1970, so it is shifted into 0 to 3599 before it
    // is taken off: -1 gives -1 - 3599 = -3600, and 7300 gives 7200.
    return t - ((t % kHour) + kHour) % kHour;
}

// "2026-12-15T09:00:00+01:00" -> "2026-12-15 09:00", as the summary names
// its hours.
std::string HourLabel(std::time_t start) {
    const std::string iso = IsoTime(start);
    // Characters 0 to 9 are the date and 11 to 15 the hour and minute; the T, the seconds and the
    // offset are dropped.
    return iso.size() >= 16 ? iso.substr(0, 10) + " " + iso.substr(11, 5) : iso;
}

bool IsVerified(const RecordRow& row) {
    return row.Finished() && row.device.result == Result::Verified;
}

}  // namespace

ReportFigures MakeReport(const std::vector<RecordRow>& rows, const ReportOptions& options) {
    ReportFigures f;
    f.title = options.title;
    f.generated = options.generated;

    // Oldest first: the hours, a job's progress and "verified since" read
    // the rows in the order they happened.
    std::vector<const RecordRow*> ordered;
    // Sorting pointers leaves the caller's vector in its own order and copies no row.
    ordered.reserve(rows.size());
    for (const RecordRow& row : rows) ordered.push_back(&row);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const RecordRow* a, const RecordRow* b) { return a->began < b->began; });
    // Without rows the lists stay empty and the yield unset; going on would read the first entry
    // of an empty `hours` map.
    if (ordered.empty()) return f;
    f.firstTime = ordered.front()->time;
    f.lastTime = ordered.back()->time;

    std::unordered_set<std::string> touched, verified;
    std::unordered_map<std::string, std::time_t> lastVerified;
    std::map<std::pair<std::string, std::string>, int64_t> reasons;
    std::map<std::pair<std::string, std::string>, ReportCounts> places;
    std::map<std::string, ReportImage> images;
    std::map<std::string, ReportJob> jobs;
    std::map<std::string, std::unordered_set<std::string>> jobVerified;
    std::map<std::string, std::map<std::time_t, int64_t>> jobNewPerHour;
    std::map<std::string, std::pair<std::time_t, std::time_t>> jobSpan;
    std::map<std::time_t, ReportCounts> hours;

    for (const RecordRow* r : ordered) {
        const RecordRow& row = *r;
        f.totals.Add(row);
        if (!row.Finished()) ++f.unfinished;
        // Reading a master makes no copy, so leaving it out of `touched` keeps it from lowering
        // the yield. An unfinished row does count as touched.
        const bool master = row.Finished() && row.device.result == Result::Read;
        if (!master && !row.device.rom.empty()) touched.insert(row.device.rom);
        if (IsVerified(row)) {
            verified.insert(row.device.rom);
            // Rows come oldest first, so the last assignment leaves the start of the newest
            // verified row, which the failures pass compares against.
            lastVerified[row.device.rom] = row.began;
        }
        hours[HourOf(row.began)].Add(row);
        if (row.Finished()) {
            const ReportKind kind = KindOf(row.device.result);
            // The key is result and reason together, so one reason given under two results makes
            // two entries.
            if (kind == ReportKind::Failed || kind == ReportKind::Refused)
                ++reasons[{std::string(ResultWord(row.device.result)), row.device.reason}];
        }
        places[{row.run.station, row.run.port}].Add(row);
        if (!row.run.fingerprint.empty() || !row.run.image.empty()) {
            ReportImage& image = images[row.run.fingerprint];
            image.fingerprint = row.run.fingerprint;
            // A later row replaces the name, but an empty one never erases it: the last name given
            // stays.
            if (!row.run.image.empty()) image.name = row.run.image;
            if (!row.run.sourceRom.empty()) image.sourceRom = row.run.sourceRom;
            image.counts.Add(row);
        }
        if (!row.job.empty()) {
            ReportJob& job = jobs[row.job];
            job.name = row.job;
            job.counts.Add(row);
            // The job's first row sets both ends of its span. As `began` never decreases here,
            // later rows only need to move the end.
            auto [span, fresh] = jobSpan.try_emplace(row.job, HourOf(row.began), HourOf(row.began));
            if (!fresh) span->second.second = HourOf(row.began);
            // A device verified twice in a job is one device made.
            if (IsVerified(row) && jobVerified[row.job].insert(row.device.rom).second)
                ++jobNewPerHour[row.job][HourOf(row.began)];
        }
    }

    f.devicesTouched = static_cast<int64_t>(touched.size());
    f.devicesVerified = static_cast<int64_t>(verified.size());
    if (f.devicesTouched > 0)
        f.yieldPercent =
            100.0 * static_cast<double>(f.devicesVerified) / static_cast<double>(f.devicesTouched);

    // Every hour between the first and the last, empty ones too: a gap in
    // production shows as a gap, not as hours pushed together.
    const std::time_t firstHour = hours.begin()->first, lastHour = hours.rbegin()->first;
    // Each key is a multiple of 3600, so stepping by kHour meets every one exactly. Where clocks
    // go back an hour, two entries share a label but differ in `start`.
    for (std::time_t h = firstHour; h <= lastHour; h += kHour) {
        ReportHour hour;
        hour.start = h;
        hour.label = HourLabel(h);
        if (auto found = hours.find(h); found != hours.end()) hour.counts = found->second;
        f.hours.push_back(hour);
    }

    for (const auto& [key, n] : reasons) f.reasons.push_back({key.first, key.second, n});
    // Being stable, the sort keeps equal counts in the map's order, by result and then reason.
    std::stable_sort(f.reasons.begin(), f.reasons.end(),
                     [](const ReportReason& a, const ReportReason& b) { return a.devices > b.devices; });
    for (const auto& [key, counts] : places) f.places.push_back({key.first, key.second, counts});
    for (auto& [fingerprint, image] : images) f.images.push_back(std::move(image));
    std::stable_sort(f.images.begin(), f.images.end(), [](const ReportImage& a, const ReportImage& b) {
        return a.counts.Rows() > b.counts.Rows();
    });

    for (auto& [name, job] : jobs) {
        if (auto target = options.targets.find(name); target != options.targets.end())
            job.target = target->second;
        job.devicesVerified = static_cast<int64_t>(jobVerified[name].size());
        // A job with nothing verified gets an empty map here, so its progress stays at 0
        // throughout.
        const auto& perHour = jobNewPerHour[name];
        const auto [from, to] = jobSpan[name];
        int64_t made = 0;
        job.from = HourLabel(from);
        // `made` is a running total, labelled with the hour's end. With 2 new devices in the hour
        // from 09:00, none from 10:00 and 1 from 11:00, the points are 10:00 with 2, 11:00 with 2
        // and 12:00 with 3.
        for (std::time_t h = from; h <= to; h += kHour) {
            if (auto n = perHour.find(h); n != perHour.end()) made += n->second;
            job.progress.push_back({HourLabel(h + kHour), made});
        }
        f.jobs.push_back(std::move(job));
    }

    for (const RecordRow* r : ordered) {
        const RecordRow& row = *r;
        if (!row.Finished() || KindOf(row.device.result) != ReportKind::Failed) continue;
        // Rows are oldest first, so the oldest failures are listed and the newer ones only
        // counted: with a limit of 500, 503 failures leave out 3.
        if (f.failures.size() >= options.mostFailures) {
            ++f.failuresLeftOut;
            continue;
        }
        ReportFailure failure{
            row.time,          row.device.rom,  row.device.type, std::string(ResultWord(row.device.result)),
            row.device.reason, row.run.station, row.run.port};
        const auto later = lastVerified.find(row.device.rom);
        // Times are whole seconds, so a verified row begun in the same second counts as since. A
        // failure at 09:10 is cleared by a verification at 09:40, not by one at 08:50 alone.
        failure.verifiedSince = later != lastVerified.end() && later->second >= row.began;
        f.failures.push_back(std::move(failure));
    }
    return f;
}

std::string YieldText(const ReportFigures& f) {
    if (!f.yieldPercent) return "-";
    char text[32];
    // 29 devices verified of 31 touched is 93.548, shown as "93.5 %".
    std::snprintf(text, sizeof text, "%.1f %%", *f.yieldPercent);
    return text;
}

// `options` is taken by value, so the targets added here do not reach the caller's copy.
ReportFigures MakeReport(ProductionRecord& record, const RecordFilter& filter, ReportOptions options) {
    const std::vector<RecordRow> rows = record.List(filter);
    std::set<std::string> asked;
    // `asked` holds the names already looked up. A job the record does not find never enters
    // `targets`, so without it every row of that job would ask again.
    for (const RecordRow& row : rows)
        if (!row.job.empty() && !options.targets.count(row.job) && asked.insert(row.job).second)
            if (const auto job = record.FindJob(row.job)) options.targets[row.job] = job->count;
    return MakeReport(rows, options);
}

std::string ReportTitle(const RecordFilter& filter) {
    std::vector<std::string> parts;
    auto date = [](std::time_t t) { return IsoTime(t).substr(0, 10); };
    auto minute = [](std::time_t t) {
        const std::string iso = IsoTime(t);
        return iso.substr(0, 10) + " " + iso.substr(11, 5);
    };
    if (filter.from && filter.to) {
        // Both ends must fall on local midnight, 23 to 25 hours apart, to be named by the date
        // alone; 06:00 to 14:00 is written out with both times.
        const std::time_t from = *filter.from, to = *filter.to;
        // One whole local day, whatever its length (a change of clocks).
        const bool wholeDay = minute(from).substr(11) == "00:00" && minute(to).substr(11) == "00:00" &&
                              to - from >= 23 * kHour && to - from <= 25 * kHour;
        parts.push_back(wholeDay ? date(from) : minute(from) + " to " + minute(to));
    } else if (filter.from) {
        parts.push_back("from " + minute(*filter.from));
    } else if (filter.to) {
        parts.push_back("before " + minute(*filter.to));
    }
    if (!filter.job.empty()) parts.push_back("job " + filter.job);
    if (!filter.station.empty()) parts.push_back("station " + filter.station);
    // A prefix shorter than 16 characters is shown whole, as substr stops at the end of the text.
    if (!filter.fingerprint.empty()) parts.push_back("image " + filter.fingerprint.substr(0, 16));
    if (filter.result) parts.push_back(std::string(ResultWord(*filter.result)) + " only");
    if (!filter.rom.empty()) parts.push_back("device " + filter.rom);
    if (filter.limit > 0) parts.push_back("the newest " + std::to_string(filter.limit) + " rows");
    if (parts.empty()) return "every row";
    std::string title;
    for (const std::string& p : parts) title += (title.empty() ? "" : ", ") + p;
    return title;
}
