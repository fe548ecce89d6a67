// The report of a small record whose figures are known: read back from the
// page a browser gets (its visible text and data attributes), then rendered by
// a real browser, offline.
#include "record/Report.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "record/SqliteSql.h"
#include "support/ReportRecord.h"
#include "support/ScratchFolder.h"

namespace {

using Attributes = std::map<std::string, std::string>;

// Every start tag `<name class="cls" ...>` of the page, with its attributes
// as written (still escaped).
std::vector<Attributes> Tags(const std::string& html, const std::string& name, const std::string& cls) {
    std::vector<Attributes> found;
    const std::regex tag("<" + name + " class=\"" + cls + "\"([^>]*)>");
    const std::regex attribute("([a-z][a-z-]*)=\"([^\"]*)\"");
    for (auto t = std::sregex_iterator(html.begin(), html.end(), tag); t != std::sregex_iterator(); ++t) {
        Attributes a;
        const std::string inside = (*t)[1];
        for (auto i = std::sregex_iterator(inside.begin(), inside.end(), attribute);
             i != std::sregex_iterator(); ++i)
            a[(*i)[1]] = (*i)[2];
        found.push_back(a);
    }
    return found;
}

// The text shown for a total: <div ... data-figure="key" ...><dt>..</dt><dd>TEXT</dd>.
std::string Shown(const std::string& html, const std::string& key) {
    std::smatch m;
    const std::regex figure("data-figure=\"" + key + "\"[^>]*><dt>[^<]*</dt><dd>([^<]*)</dd>");
    return std::regex_search(html, m, figure) ? std::string(m[1]) : "(absent)";
}

[[maybe_unused]] std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ReportPage : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = ScratchFolder("report");
        const std::string why = MakeReportRecord((folder_ / "record.sqlite3").string());
        ASSERT_EQ(why, "");
        std::string error;
        record_ = SqliteRecord::Open((folder_ / "record.sqlite3").string(), error);
        ASSERT_TRUE(record_) << error;
    }
    std::string Page(const RecordFilter& filter, const ReportOptions& options = {}) {
        return ReportHtml(MakeReport(record_->List(filter), options));
    }
    RecordFilter Day() const {
        RecordFilter f;
        f.from = ReportDayStart();
        f.to = ReportDayStart() + 24 * 3600;
        return f;
    }
    void TearDown() override {
        record_.reset();  // closed before its folder goes, as Windows wants
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::filesystem::path folder_;
    std::unique_ptr<ProductionRecord> record_;
};

TEST_F(ReportPage, TotalsAndYieldAgreeWithTheRecord) {
    using R = ReportRecordFigures;
    const std::string html = Page(Day());
    EXPECT_EQ(Shown(html, "copies"), std::to_string(R::copies));
    EXPECT_EQ(Shown(html, "verified"), std::to_string(R::verified));
    EXPECT_EQ(Shown(html, "failed"), std::to_string(R::failed));
    EXPECT_EQ(Shown(html, "refused"), std::to_string(R::refused));
    EXPECT_EQ(Shown(html, "rows"), std::to_string(R::rows));
    EXPECT_EQ(Shown(html, "devices-touched"), std::to_string(R::touched));
    EXPECT_EQ(Shown(html, "devices-verified"), std::to_string(R::devicesVerified));
    // 5 of 8: a device that failed and was then verified counts once, as
    // verified; the master read is no device touched.
    EXPECT_EQ(Shown(html, "yield"), "62.5 %");
}

TEST_F(ReportPage, OneBarAnHourWithItsResultsStackedToScale) {
    const std::string html = Page(Day());
    const auto hours = Tags(html, "g", "hour");
    ASSERT_EQ(hours.size(), 5u);  // 08:00 to 12:00, the empty 11:00 too
    struct Expected {
        const char* hour;
        const char* verified;
        const char* written;
        const char* failed;
        const char* refused;
    };
    const Expected expected[] = {{"2026-12-15 08:00", "0", "0", "0", "0"},
                                 {"2026-12-15 09:00", "2", "0", "1", "1"},
                                 {"2026-12-15 10:00", "1", "1", "1", "0"},
                                 {"2026-12-15 11:00", "0", "0", "0", "0"},
                                 {"2026-12-15 12:00", "2", "0", "0", "0"}};
    for (size_t i = 0; i < hours.size(); ++i) {
        SCOPED_TRACE(expected[i].hour);
        EXPECT_EQ(hours[i].at("data-hour"), expected[i].hour);
        EXPECT_EQ(hours[i].at("data-verified"), expected[i].verified);
        EXPECT_EQ(hours[i].at("data-written"), expected[i].written);
        EXPECT_EQ(hours[i].at("data-failed"), expected[i].failed);
        EXPECT_EQ(hours[i].at("data-refused"), expected[i].refused);
    }
    // The drawn bars: an hour's rectangles, stacked, are as tall as its
    // rows; 09:00 (4 rows) twice 12:00 (2), 11:00 none at all.
    auto height = [&](const std::string& hour) {
        const auto start = html.find("data-hour=\"" + hour + "\"");
        const auto end = html.find("</g>", start);
        const std::string group = html.substr(start, end - start);
        const std::regex rect("<rect class=\"[a-z]+\"[^>]* height=\"([0-9.]+)\"");
        double sum = 0;
        for (auto r = std::sregex_iterator(group.begin(), group.end(), rect); r != std::sregex_iterator();
             ++r)
            sum += std::stod((*r)[1]);
        return sum;
    };
    EXPECT_GT(height("2026-12-15 12:00"), 0);
    EXPECT_NEAR(height("2026-12-15 09:00"), 2 * height("2026-12-15 12:00"), 0.2);
    EXPECT_EQ(height("2026-12-15 11:00"), 0);
}

TEST_F(ReportPage, ReasonsPlacesJobAndFailedDevices) {
    ReportOptions options;
    options.targets["J-7"] = 5;
    const std::string html = Page(Day(), options);
    std::map<std::string, std::string> reasons;
    for (const auto& r : Tags(html, "g", "reason"))
        reasons[r.at("data-result") + ": " + r.at("data-reason")] = r.at("data-devices");
    EXPECT_EQ(reasons, (std::map<std::string, std::string>{{"failed: the device left the bus", "1"},
                                                           {"verify-failed: page 3 byte 7", "1"},
                                                           {"refused: not blank", "1"}}));
    std::map<std::string, std::string> copies;
    for (const auto& p : Tags(html, "tr", "place"))
        copies[p.at("data-station") + " " + p.at("data-port")] =
            p.at("data-copies") + "/" + p.at("data-failed");
    EXPECT_EQ(copies, (std::map<std::string, std::string>{
                          {"line 1 1:0", "3/1"}, {"line 1 1:1", "1/1"}, {"Prüfplatz Süd 1:2", "2/0"}}));

    const auto jobs = Tags(html, "tr", "job");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].at("data-made"), "3");  // A010, A020 (at its second go), A040
    EXPECT_EQ(jobs[0].at("data-target"), "5");
    const auto points = Tags(html, "circle", "point");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].at("data-made"), "2");
    EXPECT_EQ(points[1].at("data-made"), "3");
    EXPECT_NE(html.find("<line class=\"target\" data-target=\"5\""), std::string::npos);

    const auto failures = Tags(html, "tr", "failure");
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].at("data-rom"), "5500000000A0020C");
    EXPECT_EQ(failures[1].at("data-rom"), "5500000000A0050C");
    // The first was verified at its second go, the other never.
    const auto first = html.find("data-rom=\"5500000000A0020C\"");
    const auto second = html.find("data-rom=\"5500000000A0050C\"");
    EXPECT_NE(html.substr(first, second - first).find("class=\"since"), std::string::npos);
    EXPECT_EQ(html.substr(second, html.find("</tr>", second) - second).find("class=\"since"),
              std::string::npos);
}

// A job opened in the record brings its count as the target; one given by
// the caller stands.
TEST_F(ReportPage, AJobsTargetComesFromTheRecord) {
    Job job;
    job.name = "J-7";
    job.image = "sensor.pkf";
    job.fingerprint = std::string(64, 'a');
    job.count = 12;
    ASSERT_EQ(record_->OpenJob(job, "Page 000=01 \n"), "");
    auto target = [&](const ReportOptions& options) -> std::optional<int64_t> {
        const ReportFigures figures = MakeReport(*record_, Day(), options);
        for (const ReportJob& j : figures.jobs)
            if (j.name == "J-7") return j.target;
        return std::nullopt;
    };
    EXPECT_EQ(target({}), 12);
    ReportOptions given;
    given.targets["J-7"] = 5;
    EXPECT_EQ(target(given), 5);
}

TEST_F(ReportPage, NamesAreTextNeverMarkup) {
    const std::string html = Page(Day());
    // The image called <b>&"x"> shows as those characters.
    EXPECT_NE(html.find("<td>&lt;b&gt;&amp;&quot;x&quot;</td>"), std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_EQ(html.find("&\"x\""), std::string::npos);
    // Letters outside ASCII as they are, as text and in attributes.
    EXPECT_NE(html.find("<td>Prüfplatz Süd</td>"), std::string::npos);
    EXPECT_NE(html.find("data-station=\"Prüfplatz Süd\""), std::string::npos);
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_EQ(HtmlEscaped("a<'b'>&\"c\""), "a&lt;&#39;b&#39;&gt;&amp;&quot;c&quot;");
}

TEST_F(ReportPage, StandsAloneAndSaysWhenEmpty) {
    const std::string html = Page(Day());
    for (const char* outside :
         {"http:", "https:", "src=", "href=", "<script", "<link", "url(", "@import", "//"})
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    RecordFilter nothing = Day();
    nothing.job = "no such job";
    const std::string empty = Page(nothing);
    EXPECT_NE(empty.find("The record holds no device for this report."), std::string::npos);
    EXPECT_EQ(Tags(empty, "g", "hour").size(), 0u);
}

TEST_F(ReportPage, TitleSaysWhatTheFilterKept) {
    RecordFilter f = Day();
    EXPECT_EQ(ReportTitle(f), "2026-12-15");
    f.job = "J-7";
    f.station = "line 1";
    EXPECT_EQ(ReportTitle(f), "2026-12-15, job J-7, station line 1");
    EXPECT_EQ(ReportTitle({}), "every row");
}

// A record of the first layout gains the index a job's report reads by, and
// keeps its rows.
TEST(RecordLayout, AFirstLayoutFileGainsTheJobIndex) {
    const ScratchDir scratch("report-layout");
    const std::string file = (scratch.Path() / "record.sqlite3").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const std::string first =
        std::string(sql::kSteps[0]) + "PRAGMA application_id = " + std::to_string(sql::kApplicationId) +
        "; PRAGMA user_version = 1;" +
        "INSERT INTO devices VALUES (1, 'u1', 'o', 100, 105, 't', 'write', 'i', 'f', '', "
        "'5500000000A0010C', 'PK0C', 16, 16, 16, 16, 'verified', 'passed', '', '', '3.10',"
        " '1:0', 's', '', 'J-1');";
    ASSERT_EQ(sqlite3_exec(db, first.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    std::string error;
    auto record = SqliteRecord::Open(file, error);
    ASSERT_TRUE(record) << error;
    RecordFilter job;
    job.job = "J-1";
    EXPECT_EQ(record->List(job).size(), 1u);
    record.reset();

    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    auto one = [&](const char* query) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, query, -1, &st, nullptr);
        std::string value =
            sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "";
        sqlite3_finalize(st);
        return value;
    };
    EXPECT_EQ(one("PRAGMA user_version"), "2");
    EXPECT_EQ(one("SELECT name FROM sqlite_master WHERE type = 'index' AND name = 'devices_by_job'"),
              "devices_by_job");
    sqlite3_close(db);
}

// --- a real browser ---------------------------------------------------------

#ifndef _WIN32
struct Browser {
    std::filesystem::path program = "/usr/bin/chromium";
    std::filesystem::path folder;
    // Runs the browser on `page` with `what` (--dump-dom, --screenshot=...),
    // its own network log written; the browser's standard output.
    std::string Run(const std::filesystem::path& page, const std::string& what,
                    const std::filesystem::path& log) {
        const std::filesystem::path out = folder / "out.txt";
        // Every name is resolved to nowhere: a page that asks for anything
        // outside gets nothing, and its asking is in the log.
        const std::string command =
            program.string() +
            " --headless --no-sandbox --disable-gpu --disable-background-networking"
            " --disable-component-update --hide-scrollbars --user-data-dir=" +
            (folder / "profile").string() + " --host-resolver-rules='MAP * ~NOTFOUND'" +
            " --log-net-log=" + log.string() + " " + what + " file://" + page.string() + " > " +
            out.string() + " 2> " + (folder / "err.txt").string();
        status = std::system(command.c_str());
        return Slurp(out);
    }
    int status = 0;
};

// The requests the page made: those the browser made on its own (updates,
// its clock) carry no origin and are left out.
std::vector<std::string> PageRequests(const std::filesystem::path& log) {
    std::vector<std::string> urls;
    const auto json = nlohmann::json::parse(Slurp(log), nullptr, false);
    if (json.is_discarded()) return {"(the log is not JSON)"};
    int start = -1;
    for (const auto& [name, value] : json["constants"]["logEventTypes"].items())
        if (name == "URL_REQUEST_START_JOB") start = value.get<int>();
    for (const auto& event : json["events"]) {
        if (event.value("type", -2) != start || !event.contains("params") || !event["params"].contains("url"))
            continue;
        const auto& p = event["params"];
        if (p.value("initiator", "") != "not an origin") urls.push_back(p["url"].get<std::string>());
    }
    return urls;
}
#endif

TEST_F(ReportPage, ABrowserDrawsItAndFetchesNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "the browser check runs on Linux, with Debian's chromium";
#else
    Browser browser;
    if (!std::filesystem::exists(browser.program))
        GTEST_SKIP() << "no " << browser.program << " (scripts/deps.sh installs chromium)";
    browser.folder = folder_;
    const auto page = folder_ / "report.html";
    std::ofstream(page, std::ios::binary) << Page(Day());

    const std::string dom = browser.Run(page, "--dump-dom", folder_ / "net.json");
    ASSERT_EQ(browser.status, 0) << Slurp(folder_ / "err.txt");
    EXPECT_EQ(Shown(dom, "copies"), "6");
    EXPECT_EQ(Shown(dom, "yield"), "62.5 %");
    int withCopies = 0;
    for (const auto& hour : Tags(dom, "g", "hour")) withCopies += hour.at("data-copies") != "0";
    EXPECT_EQ(withCopies, 3);                                       // 09:00, 10:00, 12:00
    EXPECT_NE(dom.find("&lt;b&gt;&amp;\"x\""), std::string::npos);  // as the browser writes the text back
    EXPECT_EQ(PageRequests(folder_ / "net.json"), std::vector<std::string>{});

    const auto png = folder_ / "report.png";
    browser.Run(page, "--window-size=1100,1800 --screenshot=" + png.string(), folder_ / "net2.json");
    ASSERT_TRUE(std::filesystem::exists(png)) << Slurp(folder_ / "err.txt");
    EXPECT_EQ(Slurp(png).substr(1, 3), "PNG");
    EXPECT_GT(std::filesystem::file_size(png), 10000u);  // more than a blank page

    // The log does show a page that asks: the check above can fail.
    const auto asking = folder_ / "asking.html";
    std::ofstream(asking) << "<!DOCTYPE html><p>x</p><img src=\"http://report.invalid/logo.png\">";
    browser.Run(asking, "--dump-dom", folder_ / "net3.json");
    EXPECT_EQ(PageRequests(folder_ / "net3.json"),
              std::vector<std::string>{"http://report.invalid/logo.png"});
#endif
}

}  // namespace
