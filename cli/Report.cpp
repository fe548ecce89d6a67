// report: the station's record as a supervisor reads it, in text tables for
// an 80-column terminal or as one web page with charts.
#include "record/Report.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/Station.h"
#include "store/AtomicFile.h"
#include "store/RunLog.h"

namespace {

constexpr size_t kColumns = 80;

// Characters, not bytes: a name in UTF-8 takes one column a letter.
size_t Width(const std::string& s) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "é" is the two bytes C3
    // A9, and only C3 is counted.
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// `s` cut to `width` columns (with "~" where it was cut) and padded to it;
// right-aligned when `right`.
std::string Fit(const std::string& s, size_t width, bool right = false) {
    // `width` must be at least 1, or the subtractions below wrap round; the callers here pass 6 or
    // more. The result is `width` columns wide, whatever the length of `s`.
    std::string out = s;
    if (Width(out) > width) {
        // `keep` counts bytes and `seen` counts letters. The loop stops only at the first byte of
        // a letter, so a letter of several bytes is kept whole or dropped whole. "station-12" in 8
        // columns keeps seven letters and becomes "station~".
        size_t keep = 0, seen = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            if ((static_cast<unsigned char>(out[i]) & 0xC0) != 0x80) {
                if (seen == width - 1) break;
                ++seen;
            }
            keep = i + 1;
        }
        out = out.substr(0, keep) + "~";
    }
    const std::string pad(width - Width(out), ' ');
    return right ? pad + out : out + pad;
}

// A number too wide for its column is cut as text is: 1234567 in 6 columns comes out as "12345~",
// the mark showing that digits are missing.
std::string N(int64_t v, size_t width) {
    return Fit(std::to_string(v), width, true);
}

// "2026-12-15T09:30:05+01:00" -> "2026-12-15 09:30:05"
std::string ShortTime(const std::string& iso) {
    // Takes the 10 characters of the date, skips the "T" and takes the 8 of the time. The offset
    // is dropped without converting, so the time stays as the record has it. Anything shorter than
    // 19 characters passes unchanged.
    return iso.size() >= 19 ? iso.substr(0, 10) + " " + iso.substr(11, 8) : iso;
}

std::string Heading(const std::string& title) {
    // The rule is measured in columns, so it fits a title with letters of several bytes too.
    return "\n" + title + "\n" + std::string(Width(title), '-') + "\n";
}

// The words are spaced to the column widths in Counts, 44 columns in all; change the two together.
constexpr const char* kCountsHeader = "  copies  verified  failed  refused     rows\n";

std::string Counts(const ReportCounts& c) {
    return "  " + N(c.Copies(), 6) + "  " + N(c.verified, 8) + "  " + N(c.failed, 6) + "  " +
           N(c.refused, 7) + "  " + N(c.Rows(), 7);
}

// One character per result, left to right as the web page stacks them.
std::string Bar(const ReportCounts& c, int64_t largest, size_t width) {
    // `largest` is the count that would fill the whole `width`. Bars drawn with the same `largest`
    // can be compared by length, so a table passes one value for its rows.
    std::string bar;
    // With nothing to scale by, 0 avoids a division by zero.
    const double scale = largest > 0 ? static_cast<double>(width) / static_cast<double>(largest) : 0;
    double end = 0;
    for (const auto& [v, mark] :
         {std::pair{c.verified, '#'}, std::pair{c.written, '+'}, std::pair{c.failed, 'x'},
          std::pair{c.refused, '-'}, std::pair{c.other, '.'}}) {
        // The running end is rounded, not each part, so rounding errors don't add up. Three counts
        // of 1 with `largest` 3 and `width` 10 end at 3.33, 6.67 and 10, giving 3, 4 and 3 marks;
        // rounded one by one they would give 9 marks instead of 10.
        end += static_cast<double>(v) * scale;
        const size_t upTo = std::min(width, static_cast<size_t>(end + 0.5));
        // Anything at all shows as one mark at least.
        const size_t length = v > 0 ? std::max(upTo, bar.size() + 1) : upTo;
        while (bar.size() < std::min(length, width)) bar += mark;
    }
    return bar;
}

std::string ReportTextTables(const ReportFigures& f) {
    std::string t = "Production report: " + f.title + "\n";
    // Returns before the first and last times are used, as there are no rows to take them from.
    if (f.totals.Rows() == 0) return t + "The record holds no device for this report.\n";
    t += "Devices from " + ShortTime(f.firstTime) + " to " + ShortTime(f.lastTime) + "\n";

    t += Heading("Totals");
    auto line = [&](const std::string& words, const std::string& value) {
        // `t` is held by reference, so each call adds a row of 58 columns to the report itself.
        t += "  " + Fit(words, 44) + Fit(value, 12, true) + "\n";
    };
    line("copies", std::to_string(f.totals.Copies()));
    line("yield (verified devices / devices touched)", YieldText(f));
    line("devices touched", std::to_string(f.devicesTouched));
    line("devices verified", std::to_string(f.devicesVerified));
    line("verified", std::to_string(f.totals.verified));
    line("written, not read back", std::to_string(f.totals.written));
    line("failed", std::to_string(f.totals.failed));
    line("refused", std::to_string(f.totals.refused));
    line("rows", std::to_string(f.totals.Rows()));
    if (f.unfinished > 0) line("unfinished", std::to_string(f.unfinished));

    t += Heading("Devices per hour  (# verified  + written  x failed  - refused  . other)");
    // The busiest hour sets the scale for the whole table. With 26 columns for the bar a row comes
    // to 79, one short of kColumns; a wider column has to be paid for by the bar.
    int64_t largest = 0;
    for (const ReportHour& h : f.hours) largest = std::max(largest, h.counts.Rows());
    t += "  hour              verified written failed refused\n";
    for (const ReportHour& h : f.hours)
        t += "  " + Fit(h.label, 16) + "  " + N(h.counts.verified, 8) + " " + N(h.counts.written, 7) + " " +
             N(h.counts.failed, 6) + " " + N(h.counts.refused, 7) + "  " + Bar(h.counts, largest, 26) + "\n";

    t += Heading("Failures and refusals by reason");
    if (f.reasons.empty()) t += "  none\n";
    for (const ReportReason& r : f.reasons)
        t += "  " + Fit(r.result + ": " + (r.reason.empty() ? "(no reason given)" : r.reason), 68) + "  " +
             N(r.devices, 6) + "\n";

    t += Heading("By station and port");
    t += "  " + Fit("station", 20) + "  " + Fit("port", 8) + kCountsHeader;
    for (const ReportPlace& p : f.places)
        t += "  " + Fit(p.station.empty() ? "(none)" : p.station, 20) + "  " + Fit(p.port, 8) +
             Counts(p.counts) + "\n";

    t += Heading("Images used");
    if (f.images.empty()) t += "  none named\n";
    for (const ReportImage& i : f.images) {
        t += "  " + Fit(i.name.empty() ? "(no name)" : i.name, kColumns - 4) + "\n";
        // Not passed through Fit: a fingerprint cut short could no longer be compared with
        // another.
        t += "    fingerprint " + i.fingerprint + "\n";
        t += "    master ROM " + Fit(i.sourceRom.empty() ? "-" : i.sourceRom, 16) + "  copies " +
             std::to_string(i.counts.Copies()) + "  failed " + std::to_string(i.counts.failed) +
             "  refused " + std::to_string(i.counts.refused) + "  rows " + std::to_string(i.counts.Rows()) +
             "\n";
    }

    if (!f.jobs.empty()) {
        t += Heading("Jobs: made against target");
        t += "  " + Fit("job", 24) + "  " + Fit("target", 8, true) + "  " + Fit("made", 8, true) + "  " +
             Fit("failed", 8, true) + "  " + Fit("refused", 8, true) + "\n";
        for (const ReportJob& j : f.jobs) {
            // A job without a target shows "-", which keeps it apart from a number.
            t += "  " + Fit(j.name, 24) + "  " + Fit(j.target ? std::to_string(*j.target) : "-", 8, true) +
                 "  " + N(j.devicesVerified, 8) + "  " + N(j.counts.failed, 8) + "  " +
                 N(j.counts.refused, 8) + "\n";
        }
        for (const ReportJob& j : f.jobs) {
            // A single point shows no progress, and this also makes sure that back() below has an
            // element.
            if (j.progress.size() < 2) continue;
            t += "  " + Fit(j.name + ", verified devices made by", kColumns - 4) + "\n";
            // The scale is the target, or the last count where that is higher, so a job past its
            // target still fits. With a target of 100, 25 made gives 11 of the 44 marks. Without a
            // target the last point sets the scale.
            const int64_t top = std::max(j.progress.back().made, j.target.value_or(0));
            for (const ReportProgress& p : j.progress) {
                // Only `verified` is filled in, so the bar is drawn with "#" alone.
                ReportCounts made;
                made.verified = p.made;
                t += "    " + Fit(p.label, 16) + "  " + N(p.made, 8) + "  " + Bar(made, top, 44) + "\n";
            }
        }
    }

    t += Heading("Devices that failed");
    if (f.failures.empty()) t += "  none\n";
    for (const ReportFailure& x : f.failures) {
        t += "  " + ShortTime(x.time) + "  " + Fit(x.rom, 16) + "  " + Fit(x.result, 13) + "  " +
             Fit(x.station + " " + x.port, 22) + "\n";
        // 58 columns for the reason leave room for "  verified since" within the 80.
        t += "    " + Fit(x.reason.empty() ? "(no reason given)" : x.reason, 58) +
             (x.verifiedSince ? "  verified since" : "") + "\n";
    }
    if (f.failuresLeftOut > 0)
        t += "  and " + std::to_string(f.failuresLeftOut) +
             " more: 'duplicon-cli record list --result failed' lists them\n";
    // Columns padded to their width leave blanks at a line's end, which a
    // terminal shows as nothing and a file keeps as noise.
    std::string trimmed;
    size_t blanks = 0;
    for (char c : t) {
        if (c == ' ') {
            ++blanks;
            continue;
        }
        // Blanks are held back until the next character shows whether they stand inside a line or
        // at its end: "ab  c" keeps both, "ab  \n" loses them.
        if (c != '\n') trimmed.append(blanks, ' ');
        blanks = 0;
        trimmed += c;
    }
    return trimmed;
}

}  // namespace

int ReportCommand(const Args& a) {
    if (!a.positional.empty()) return Usage("report takes no " + a.positional[0], "report");
    int status = ExitOk;
    // On failure ParseRecordFilter leaves the exit status in `status`, which is passed on as it
    // is.
    const auto filter = ParseRecordFilter(a, status);
    if (!filter) return status;
    ReportOptions options;
    options.title = ReportTitle(*filter);
    options.generated = IsoTime(std::time(nullptr));
    // The target is stored under the job's name, so --target without --job is turned down before
    // its number is judged.
    if (auto target = a.options.find("--target"); target != a.options.end()) {
        const auto n = ParseWholeNumber(target->second);
        if (filter->job.empty())
            return Usage("--target is the target of a job: name it with --job", "report");
        if (!n || *n < 1) return Usage("--target takes a whole number of at least 1", "report");
        options.targets[filter->job] = *n;
    }
    // The name is checked before the record is opened, so a mistyped option ends the command
    // early. Without --html the iterator stays at end(), which below selects the text tables.
    const auto html = a.options.find("--html");
    if (html != a.options.end() && html->second.empty())
        return Usage("--html takes the name of the page to write", "report");
    auto record = OpenStationRecord(a);
    // OpenStationRecord has already said why.
    if (!record) return ExitUsage;
    const ReportFigures figures = MakeReport(*record, *filter, options);
    if (html == a.options.end()) {
        std::cout << ReportTextTables(figures);
        // Flushed before the stream is tested, since a write error may show only when the buffer
        // goes out; a full disk or a closed pipe then gives a failing status.
        std::cout.flush();
        return std::cout ? ExitOk : ExitUsage;
    }
    std::string error;
    if (!WriteFileAtomically(html->second, ReportHtml(figures), error)) {
        console::Complain("duplicon-cli: " + error);
        return ExitUsage;
    }
    console::Say("Report of " + std::to_string(figures.totals.Rows()) + " rows written to " + html->second);
    return ExitOk;
}
