// The report as a page a supervisor opens in any browser, offline, or mails
// on: one file, nothing to fetch. The numbers a reader (or a program) may
// want back are in data-* attributes beside the text that shows them.
#include <algorithm>
#include <cstdio>
#include <string>

#include "record/Report.h"

std::string HtmlEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

namespace {

using std::to_string;

std::string E(const std::string& text) {
    return HtmlEscaped(text);
}

// "2026-12-15T09:30:05+01:00" -> "2026-12-15 09:30:05": the zone is the
// station's, and the same on every line.
std::string ShortTime(const std::string& iso) {
    return iso.size() >= 19 && iso[10] == 'T' ? iso.substr(0, 10) + " " + iso.substr(11, 8) : iso;
}

std::string Fixed(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// The chart's top: the largest value rounded up to 1, 2 or 5 times a power
// of ten, so the grid's lines fall on round numbers.
int64_t NiceTop(int64_t largest) {
    int64_t step = 1;
    while (true) {
        for (int64_t m : {1, 2, 5})
            if (m * step >= largest) return std::max<int64_t>(m * step, 1);
        step *= 10;
    }
}

struct Segment {
    const char* kind;
    const char* words;
    int64_t ReportCounts::*count;
};
constexpr Segment kSegments[] = {{"verified", "verified", &ReportCounts::verified},
                                 {"written", "written", &ReportCounts::written},
                                 {"failed", "failed", &ReportCounts::failed},
                                 {"refused", "refused", &ReportCounts::refused},
                                 {"other", "other", &ReportCounts::other}};

constexpr const char* kStyle = R"(
:root{color-scheme:light;--verified:#2e7d32;--written:#8bc34a;--failed:#c62828;--refused:#f9a825;--other:#9e9e9e}
*{box-sizing:border-box}
body{font-family:system-ui,"Segoe UI",Roboto,"Liberation Sans",Arial,sans-serif;margin:0 auto;padding:16px 24px;max-width:1100px;color:#212121;background:#fff;line-height:1.4}
h1{font-size:1.5em;margin:0 0 4px}
h2{font-size:1.15em;margin:28px 0 8px;border-bottom:1px solid #ddd;padding-bottom:4px}
p.meta{color:#555;margin:0 0 12px}
.figures{display:flex;flex-wrap:wrap;gap:10px;margin:0;padding:0}
.figure{border:1px solid #ddd;border-radius:6px;padding:8px 14px;min-width:120px}
.figure dt{color:#555;font-size:.85em}
.figure dd{margin:0;font-size:1.6em;font-weight:600}
.figure.yield dd{color:var(--verified)}
table{border-collapse:collapse;margin:4px 0;font-size:.92em}
th,td{text-align:left;padding:3px 10px;border-bottom:1px solid #eee;vertical-align:top}
th{background:#f5f5f5}
td.n{text-align:right;font-variant-numeric:tabular-nums}
code{font-family:"DejaVu Sans Mono","Liberation Mono",Consolas,monospace;font-size:.9em;white-space:nowrap}
code.fingerprint{white-space:normal;word-break:break-all}
td.when,td.word,th{white-space:nowrap}
svg{display:block;max-width:100%;height:auto}
svg text{font-family:inherit;font-size:11px;fill:#424242}
.legend{display:flex;gap:14px;font-size:.85em;margin:4px 0}
.legend span::before{content:"";display:inline-block;width:10px;height:10px;margin-right:4px;vertical-align:-1px}
.legend .verified::before,rect.verified{background:var(--verified);fill:var(--verified)}
.legend .written::before,rect.written{background:var(--written);fill:var(--written)}
.legend .failed::before,rect.failed{background:var(--failed);fill:var(--failed)}
.legend .refused::before,rect.refused{background:var(--refused);fill:var(--refused)}
.legend .other::before,rect.other{background:var(--other);fill:var(--other)}
.grid{stroke:#e0e0e0;stroke-width:1}
.axis{stroke:#757575;stroke-width:1}
.made{fill:none;stroke:var(--verified);stroke-width:2}
.target{stroke:#1565c0;stroke-width:1.5;stroke-dasharray:6 4}
.none{color:#555;font-style:italic}
.since{color:var(--verified)}
@media print{body{max-width:none}}
)";

std::string Legend() {
    std::string html = "<div class=\"legend\">";
    for (const Segment& s : kSegments)
        html += std::string("<span class=\"") + s.kind + "\">" + s.words + "</span>";
    return html + "</div>\n";
}

std::string Totals(const ReportFigures& f) {
    std::string html = "<h2>Totals</h2>\n<dl class=\"figures\" id=\"totals\">\n";
    auto figure = [&](const char* key, const char* words, const std::string& value, const std::string& data) {
        html += std::string("<div class=\"figure ") + key + "\" data-figure=\"" + key + "\" data-value=\"" +
                data + "\"><dt>" + words + "</dt><dd>" + value + "</dd></div>\n";
    };
    figure("copies", "Copies", to_string(f.totals.Copies()), to_string(f.totals.Copies()));
    figure("yield", "Yield (verified devices / devices touched)", E(YieldText(f)),
           f.yieldPercent ? Fixed(*f.yieldPercent) : "");
    figure("devices-touched", "Devices touched", to_string(f.devicesTouched), to_string(f.devicesTouched));
    figure("devices-verified", "Devices verified", to_string(f.devicesVerified),
           to_string(f.devicesVerified));
    figure("verified", "Verified", to_string(f.totals.verified), to_string(f.totals.verified));
    figure("written", "Written, not read back", to_string(f.totals.written), to_string(f.totals.written));
    figure("failed", "Failed", to_string(f.totals.failed), to_string(f.totals.failed));
    figure("refused", "Refused", to_string(f.totals.refused), to_string(f.totals.refused));
    figure("rows", "Rows", to_string(f.totals.Rows()), to_string(f.totals.Rows()));
    if (f.unfinished > 0)
        figure("unfinished", "Unfinished", to_string(f.unfinished), to_string(f.unfinished));
    return html + "</dl>\n";
}

// Stacked bars, one per hour, the results from the bottom up.
std::string HourChart(const ReportFigures& f) {
    std::string html = "<h2>Devices per hour</h2>\n" + Legend();
    const int n = static_cast<int>(f.hours.size());
    const int left = 44, right = 10, top = 10, plot = 200, bottom = 34;
    const int slot = std::clamp(900 / std::max(n, 1), 8, 90);
    const int width = left + right + slot * n, height = top + plot + bottom;
    int64_t largest = 0;
    for (const ReportHour& h : f.hours) largest = std::max(largest, h.counts.Rows());
    const int64_t topValue = NiceTop(largest);
    auto y = [&](int64_t v) {
        return top + plot -
               static_cast<double>(plot) * static_cast<double>(v) / static_cast<double>(topValue);
    };
    html += "<svg id=\"hours\" width=\"" + to_string(width) + "\" height=\"" + to_string(height) +
            "\" viewBox=\"0 0 " + to_string(width) + " " + to_string(height) +
            "\" role=\"img\" aria-label=\"Devices per hour, by result\">\n";
    for (int64_t v : {int64_t{0}, topValue / 2, topValue}) {
        if (v == topValue / 2 && topValue % 2 != 0) continue;
        html += "<line class=\"grid\" x1=\"" + to_string(left) + "\" x2=\"" + to_string(width - right) +
                "\" y1=\"" + Fixed(y(v)) + "\" y2=\"" + Fixed(y(v)) + "\"/><text x=\"" + to_string(left - 4) +
                "\" y=\"" + Fixed(y(v) + 4) + "\" text-anchor=\"end\">" + to_string(v) + "</text>\n";
    }
    // A label under every bar while they fit, else under every few.
    const int every = slot >= 36 ? 1 : slot >= 18 ? 2 : slot >= 12 ? 3 : 6;
    for (int i = 0; i < n; ++i) {
        const ReportHour& h = f.hours[static_cast<size_t>(i)];
        const int w = std::max(2, slot * 3 / 4), x = left + i * slot + (slot - w) / 2;
        html += "<g class=\"hour\" data-hour=\"" + E(h.label) + "\" data-copies=\"" +
                to_string(h.counts.Copies()) + "\" data-verified=\"" + to_string(h.counts.verified) +
                "\" data-written=\"" + to_string(h.counts.written) + "\" data-failed=\"" +
                to_string(h.counts.failed) + "\" data-refused=\"" + to_string(h.counts.refused) +
                "\" data-other=\"" + to_string(h.counts.other) + "\"><title>" + E(h.label) + ": " +
                to_string(h.counts.verified) + " verified, " + to_string(h.counts.written) + " written, " +
                to_string(h.counts.failed) + " failed, " + to_string(h.counts.refused) + " refused</title>";
        int64_t below = 0;
        for (const Segment& s : kSegments) {
            const int64_t v = h.counts.*s.count;
            if (v == 0) continue;
            html += std::string("<rect class=\"") + s.kind + "\" x=\"" + to_string(x) + "\" width=\"" +
                    to_string(w) + "\" y=\"" + Fixed(y(below + v)) + "\" height=\"" +
                    Fixed(y(below) - y(below + v)) + "\"/>";
            below += v;
        }
        if (i % every == 0)
            html += "<text x=\"" + to_string(x + w / 2) + "\" y=\"" + to_string(top + plot + 14) +
                    "\" text-anchor=\"middle\">" +
                    E(h.label.substr(h.label.size() >= 5 ? h.label.size() - 5 : 0)) + "</text>";
        html += "</g>\n";
    }
    html += "<line class=\"axis\" x1=\"" + to_string(left) + "\" x2=\"" + to_string(width - right) +
            "\" y1=\"" + to_string(top + plot) + "\" y2=\"" + to_string(top + plot) + "\"/>\n";
    if (n > 0)
        html += "<text x=\"" + to_string(left) + "\" y=\"" + to_string(top + plot + 30) + "\">" +
                E(f.hours.front().label.substr(0, 10)) + "</text>\n";
    return html + "</svg>\n";
}

// One horizontal bar per reason, its words beside it as text.
std::string ReasonChart(const ReportFigures& f) {
    std::string html = "<h2>Failures and refusals by reason</h2>\n";
    if (f.reasons.empty()) return html + "<p class=\"none\">No device failed or was refused.</p>\n";
    const int rowHeight = 22, labelWidth = 420, barWidth = 300;
    const int width = labelWidth + barWidth + 60, height = rowHeight * static_cast<int>(f.reasons.size()) + 6;
    const int64_t largest = f.reasons.front().devices;
    html += "<svg id=\"reasons\" width=\"" + to_string(width) + "\" height=\"" + to_string(height) +
            "\" viewBox=\"0 0 " + to_string(width) + " " + to_string(height) +
            "\" role=\"img\" aria-label=\"Failures and refusals by reason\">\n";
    int row = 0;
    for (const ReportReason& r : f.reasons) {
        const int yTop = 3 + row++ * rowHeight;
        const std::string words = r.result + ": " + (r.reason.empty() ? "(no reason given)" : r.reason);
        const double w = std::max(1.0, static_cast<double>(barWidth) * static_cast<double>(r.devices) /
                                           static_cast<double>(std::max<int64_t>(largest, 1)));
        const char* kind = r.result == "refused" ? "refused" : "failed";
        html += "<g class=\"reason\" data-result=\"" + E(r.result) + "\" data-reason=\"" + E(r.reason) +
                "\" data-devices=\"" + to_string(r.devices) + "\"><text x=\"" + to_string(labelWidth - 6) +
                "\" y=\"" + to_string(yTop + 14) + "\" text-anchor=\"end\">" + E(words) +
                "</text><rect class=\"" + kind + "\" x=\"" + to_string(labelWidth) + "\" y=\"" +
                to_string(yTop + 3) + "\" width=\"" + Fixed(w) + "\" height=\"14\"/><text x=\"" +
                Fixed(labelWidth + w + 6) + "\" y=\"" + to_string(yTop + 14) + "\">" + to_string(r.devices) +
                "</text></g>\n";
    }
    return html + "</svg>\n";
}

// A small stacked bar in a table's cell.
std::string CellBar(const ReportCounts& c, int64_t largest) {
    const int width = 160;
    std::string svg = "<svg width=\"" + to_string(width) + "\" height=\"12\" viewBox=\"0 0 " +
                      to_string(width) + " 12\" aria-hidden=\"true\">";
    double x = 0;
    for (const Segment& s : kSegments) {
        const int64_t v = c.*s.count;
        if (v == 0) continue;
        const double w = static_cast<double>(width) * static_cast<double>(v) /
                         static_cast<double>(std::max<int64_t>(largest, 1));
        svg += std::string("<rect class=\"") + s.kind + "\" x=\"" + Fixed(x) + "\" y=\"1\" width=\"" +
               Fixed(w) + "\" height=\"10\"/>";
        x += w;
    }
    return svg + "</svg>";
}

std::string CountCells(const ReportCounts& c) {
    return "<td class=\"n\">" + to_string(c.Copies()) + "</td><td class=\"n\">" + to_string(c.verified) +
           "</td><td class=\"n\">" + to_string(c.failed) + "</td><td class=\"n\">" + to_string(c.refused) +
           "</td><td class=\"n\">" + to_string(c.Rows()) + "</td>";
}

constexpr const char* kCountHeads =
    "<th>Copies</th><th>Verified</th><th>Failed</th><th>Refused</th><th>Rows</th>";

std::string Places(const ReportFigures& f) {
    std::string html = "<h2>By station and port</h2>\n" + Legend() +
                       "<table id=\"places\"><thead><tr><th>Station</th><th>Port</th>" + kCountHeads +
                       "<th></th></tr></thead><tbody>\n";
    int64_t largest = 0;
    for (const ReportPlace& p : f.places) largest = std::max(largest, p.counts.Rows());
    for (const ReportPlace& p : f.places)
        html += "<tr class=\"place\" data-station=\"" + E(p.station) + "\" data-port=\"" + E(p.port) +
                "\" data-copies=\"" + to_string(p.counts.Copies()) + "\" data-failed=\"" +
                to_string(p.counts.failed) + "\"><td>" + E(p.station.empty() ? "(none)" : p.station) +
                "</td><td>" + E(p.port) + "</td>" + CountCells(p.counts) + "<td>" +
                CellBar(p.counts, largest) + "</td></tr>\n";
    return html + "</tbody></table>\n";
}

std::string Images(const ReportFigures& f) {
    std::string html = "<h2>Images used</h2>\n";
    if (f.images.empty()) return html + "<p class=\"none\">No image named.</p>\n";
    html += "<table id=\"images\"><thead><tr><th>Image</th><th>Fingerprint</th><th>Master ROM</th>" +
            std::string(kCountHeads) + "</tr></thead><tbody>\n";
    for (const ReportImage& i : f.images)
        html += "<tr class=\"image\" data-fingerprint=\"" + E(i.fingerprint) + "\" data-copies=\"" +
                to_string(i.counts.Copies()) + "\"><td>" + E(i.name) +
                "</td><td><code class=\"fingerprint\">" + E(i.fingerprint) + "</code></td><td><code>" +
                E(i.sourceRom.empty() ? "-" : i.sourceRom) + "</code></td>" + CountCells(i.counts) +
                "</tr>\n";
    return html + "</tbody></table>\n";
}

// Verified devices made by the end of each hour, against the job's target
// when it has one.
std::string JobChart(const ReportJob& job) {
    const int n = static_cast<int>(job.progress.size());
    const int left = 44, right = 28, top = 10, plot = 160, bottom = 24;
    const int slot = std::clamp(700 / std::max(n, 1), 6, 90);
    const int width = left + right + slot * std::max(n, 1), height = top + plot + bottom;
    const int64_t made = job.progress.empty() ? 0 : job.progress.back().made;
    const int64_t topValue = NiceTop(std::max(made, job.target.value_or(0)));
    auto y = [&](int64_t v) {
        return top + plot -
               static_cast<double>(plot) * static_cast<double>(v) / static_cast<double>(topValue);
    };
    std::string svg = "<svg class=\"job-chart\" width=\"" + to_string(width) + "\" height=\"" +
                      to_string(height) + "\" viewBox=\"0 0 " + to_string(width) + " " + to_string(height) +
                      "\" role=\"img\" aria-label=\"Made against target\">\n";
    for (int64_t v : {int64_t{0}, topValue}) {
        svg += "<line class=\"grid\" x1=\"" + to_string(left) + "\" x2=\"" + to_string(width - right) +
               "\" y1=\"" + Fixed(y(v)) + "\" y2=\"" + Fixed(y(v)) + "\"/><text x=\"" + to_string(left - 4) +
               "\" y=\"" + Fixed(y(v) + 4) + "\" text-anchor=\"end\">" + to_string(v) + "</text>\n";
    }
    if (job.target)
        svg += "<line class=\"target\" data-target=\"" + to_string(*job.target) + "\" x1=\"" +
               to_string(left) + "\" x2=\"" + to_string(width - right) + "\" y1=\"" + Fixed(y(*job.target)) +
               "\" y2=\"" + Fixed(y(*job.target)) + "\"><title>target " + to_string(*job.target) +
               "</title></line>\n";
    std::string points = Fixed(left) + "," + Fixed(y(0));
    for (int i = 0; i < n; ++i) {
        const ReportProgress& p = job.progress[static_cast<size_t>(i)];
        points += " " + to_string(left + (i + 1) * slot) + "," + Fixed(y(p.made));
    }
    svg += "<polyline class=\"made\" points=\"" + points + "\"/>\n";
    for (int i = 0; i < n; ++i) {
        const ReportProgress& p = job.progress[static_cast<size_t>(i)];
        svg += "<circle class=\"point\" data-hour=\"" + E(p.label) + "\" data-made=\"" + to_string(p.made) +
               "\" cx=\"" + to_string(left + (i + 1) * slot) + "\" cy=\"" + Fixed(y(p.made)) +
               "\" r=\"3\" fill=\"#2e7d32\"><title>" + E(p.label) + ": " + to_string(p.made) +
               " made</title></circle>";
    }
    // The hours under their points, as many as fit, from the start of the
    // line at 0.
    const int every = slot >= 40 ? 1 : std::max(1, 40 / slot + 1);
    svg += "<text x=\"" + to_string(left) + "\" y=\"" + to_string(top + plot + 16) +
           "\" text-anchor=\"middle\">" + E(job.from.substr(job.from.size() >= 5 ? job.from.size() - 5 : 0)) +
           "</text>";
    for (int i = every - 1; i < n; i += every) {
        const std::string& label = job.progress[static_cast<size_t>(i)].label;
        svg += "<text x=\"" + to_string(left + (i + 1) * slot) + "\" y=\"" + to_string(top + plot + 16) +
               "\" text-anchor=\"middle\">" + E(label.substr(label.size() >= 5 ? label.size() - 5 : 0)) +
               "</text>";
    }
    return svg + "</svg>\n";
}

std::string Jobs(const ReportFigures& f) {
    if (f.jobs.empty()) return "";
    std::string html =
        "<h2>Jobs: made against target</h2>\n<table "
        "id=\"jobs\"><thead><tr><th>Job</th><th>Target</th><th>Devices "
        "verified</th>" +
        std::string(kCountHeads) + "</tr></thead><tbody>\n";
    for (const ReportJob& j : f.jobs)
        html += "<tr class=\"job\" data-job=\"" + E(j.name) + "\" data-made=\"" +
                to_string(j.devicesVerified) + "\" data-target=\"" + (j.target ? to_string(*j.target) : "") +
                "\"><td>" + E(j.name) + "</td><td class=\"n\">" + (j.target ? to_string(*j.target) : "-") +
                "</td><td class=\"n\">" + to_string(j.devicesVerified) + "</td>" + CountCells(j.counts) +
                "</tr>\n";
    html += "</tbody></table>\n";
    for (const ReportJob& j : f.jobs)
        html += "<h3>" + E(j.name) + ": " + to_string(j.devicesVerified) + " made" +
                (j.target ? " of " + to_string(*j.target) : std::string()) + "</h3>\n" + JobChart(j);
    return html;
}

std::string Failures(const ReportFigures& f) {
    std::string html = "<h2>Devices that failed</h2>\n";
    if (f.failures.empty()) return html + "<p class=\"none\">None.</p>\n";
    html +=
        "<table "
        "id=\"failures\"><thead><tr><th>Time</th><th>ROM</th><th>Type</th><th>Result</th><th>Reason</th>"
        "<th>Station</th><th>Port</th><th>Since</th></tr></thead><tbody>\n";
    for (const ReportFailure& x : f.failures)
        html += "<tr class=\"failure\" data-rom=\"" + E(x.rom) + "\"><td class=\"when\">" +
                E(ShortTime(x.time)) + "</td><td><code>" + E(x.rom) + "</code></td><td>" + E(x.type) +
                "</td><td class=\"word\">" + E(x.result) + "</td><td>" + E(x.reason) + "</td><td>" +
                E(x.station) + "</td><td>" + E(x.port) + "</td><td>" +
                (x.verifiedSince ? "<span class=\"since word\">verified&nbsp;since</span>" : "") +
                "</td></tr>\n";
    html += "</tbody></table>\n";
    if (f.failuresLeftOut > 0)
        html += "<p class=\"none\" data-left-out=\"" + to_string(f.failuresLeftOut) + "\">and " +
                to_string(f.failuresLeftOut) +
                " more, not listed here: duplicon-cli record list --result failed (and verify-failed, "
                "interrupted) "
                "lists every one.</p>\n";
    return html;
}

}  // namespace

std::string ReportHtml(const ReportFigures& f) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"generator\" content=\"Duplicon\">\n<title>Production report: " +
        E(f.title) + "</title>\n<style>" + kStyle +
        "</style>\n</head>\n<body>\n<h1>Production report: " + E(f.title) + "</h1>\n<p class=\"meta\">";
    if (f.totals.Rows() == 0) {
        html += "The record holds no device for this report.";
        if (!f.generated.empty()) html += " Made " + E(ShortTime(f.generated)) + ".";
        return html + "</p>\n</body>\n</html>\n";
    }
    html +=
        "Devices from " + E(ShortTime(f.firstTime)) + " to " + E(ShortTime(f.lastTime)) +
        " (local time, UTC" +
        E(f.firstTime.size() > 19 && f.firstTime.substr(19) != "Z" ? f.firstTime.substr(19) : std::string()) +
        ").";
    if (!f.generated.empty()) html += " Made " + E(ShortTime(f.generated)) + ".";
    html += "</p>\n";
    html += Totals(f) + HourChart(f) + ReasonChart(f) + Places(f) + Images(f) + Jobs(f) + Failures(f);
    return html + "</body>\n</html>\n";
}
