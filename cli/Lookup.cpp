// history and record: the station's record looked up from the terminal, as
// text, JSON lines or CSV.
#include <ctime>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/Record.h"
#include "cli/Station.h"
#include "record/RecordText.h"
#include "store/RunLog.h"

namespace {

// "2026-12-15" or "2026-12-15T09:30" (or with a space) in local time.
std::optional<std::time_t> ParseLocalTime(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    char tail = 0;
    // The extra %c catches trailing text: exactly 3 conversions mean that nothing follows the day.
    // "2026-12-15x" converts 4 and is refused, while "2026-12-15T09:30" also gives 4 here and then
    // 5 in the first pattern with a time.
    const bool dayOnly = std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) == 3;
    const bool withTime =
        !dayOnly &&
        (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d%c", &year, &month, &day, &hour, &minute, &tail) ==
             5 ||
         std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d%c", &year, &month, &day, &hour, &minute, &tail) == 5);
    if (!dayOnly && !withTime) return std::nullopt;
    // std::mktime would carry values out of range over instead of failing, turning month 13 into
    // January of the next year, so they are refused first. Negative hours and minutes are tested
    // because %2d accepts a sign.
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        hour < 0 || minute < 0)
        return std::nullopt;
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0: December 2026 becomes 126 and 11.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_isdst = -1;  // the zone's own rule for that day
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return t;
}

// The filter from --day, --from, --to, --fingerprint, --station, --result
// and --job; nullopt with the usage said.
std::optional<RecordFilter> ParseFilter(const Args& a, int& status) {
    RecordFilter f;
    // Sets the caller's status and yields nullopt, so each "return bad(...)" both reports the
    // mistake and ends the parsing. On success the status is left alone.
    auto bad = [&](const std::string& why) {
        status = Usage(why, a.command);
        return std::nullopt;
    };
    if (auto d = a.options.find("--day"); d != a.options.end()) {
        int year = 0, month = 0, day = 0;
        char tail = 0;
        // Text that does not scan and a day LocalDay rejects both end as an empty range, and so
        // share one message.
        const auto range = std::sscanf(d->second.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) == 3
                               ? LocalDay(year, month, day)
                               : std::nullopt;
        if (!range) return bad("--day takes a day as YYYY-MM-DD");
        f.from = range->first;
        f.to = range->second;
    }
    // Runs after --day on purpose of order: a --from or --to given with it replaces that end of
    // the day. With --day 2026-12-15 and --from 2026-12-15T09:30 the range starts at 09:30 and
    // keeps the day's end.
    for (const auto& [name, field] : {std::pair{"--from", &f.from}, std::pair{"--to", &f.to}}) {
        auto given = a.options.find(name);
        if (given == a.options.end()) continue;
        const auto t = ParseLocalTime(given->second);
        if (!t) return bad(std::string(name) + " takes a local time as YYYY-MM-DD or YYYY-MM-DDTHH:MM");
        *field = t;
    }
    if (auto p = a.options.find("--fingerprint"); p != a.options.end()) {
        std::string digits = Trimmed(p->second);
        // Lower case is the form the digit check below expects, so a fingerprint pasted in
        // capitals is taken too.
        for (char& c : digits) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (digits.empty() || digits.size() > 64 ||
            digits.find_first_not_of("0123456789abcdef") != std::string::npos)
            return bad("--fingerprint takes the image's fingerprint, or its first hexadecimal digits");
        f.fingerprint = digits;
    }
    if (auto s = a.options.find("--station"); s != a.options.end()) f.station = Trimmed(s->second);
    if (auto j = a.options.find("--job"); j != a.options.end()) f.job = Trimmed(j->second);
    if (auto r = a.options.find("--result"); r != a.options.end()) {
        // ResultFromWord gives nothing for an unknown word. That has to be refused here, or a
        // misspelt result would look the same as no --result at all.
        f.result = ResultFromWord(Trimmed(r->second));
        if (!f.result)
            return bad(
                "--result takes verified, written, matches, refused, failed, verify-failed, interrupted or "
                "read");
    }
    if (auto l = a.options.find("--limit"); l != a.options.end()) {
        const auto n = ParseWholeNumber(l->second);
        // Zero and negative numbers are refused before the cast, where a negative one would turn
        // into a huge size_t.
        if (!n || *n < 1) return bad("--limit takes a whole number of at least 1");
        f.limit = static_cast<size_t>(*n);
    }
    return f;
}

std::string RowJson(const RecordRow& row) {
    // The object keeps its keys in order of insertion: blanking "result" leaves it in its place,
    // and the keys that are new here go to the end.
    nlohmann::ordered_json json = JsonRecordObject(row.time, row.run, row.device);
    // An unfinished row has no result yet, whatever its column holds.
    if (!row.Finished()) json["result"] = "";
    json["finished"] = row.Finished();
    json["job"] = row.job;
    json["uid"] = row.uid;
    return JsonText(json);
}

std::string RowText(const RecordRow& row) {
    std::string line =
        row.time + "  " + row.device.rom + "  " + row.device.type + "  " + RecordResultText(row);
    // The parts in brackets and after "job" appear only when filled, so the number of words on a
    // line varies; --csv and --json are the forms with fixed fields.
    if (!row.device.reason.empty()) line += " (" + row.device.reason + ")";
    line += "  " + row.run.command + " " + row.run.fingerprint.substr(0, 16) + "  " + row.run.station + " " +
            row.run.port;
    if (!row.job.empty()) line += "  job " + row.job;
    return line;
}

int PrintRows(const Args& a, const std::vector<RecordRow>& rows) {
    // With both --csv and --json given, CSV wins. Its header is printed even when there are no
    // rows, so a reader still gets the column names.
    const bool csv = a.options.count("--csv") > 0;
    if (csv) std::cout << kRecordCsvHeader << "\n";
    for (const RecordRow& row : rows) {
        if (csv)
            std::cout << RecordCsvLine(row) << "\n";
        else if (console::Json())
            console::JsonLine(RowJson(row));
        else
            std::cout << RowText(row) << "\n";
    }
    std::cout.flush();
    return std::cout ? ExitOk : ExitUsage;
}

nlohmann::ordered_json CountsJson(const std::map<std::string, int64_t>& counts) {
    // Begun as an object so that an empty map prints as {}; a default json value would print as
    // null.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const auto& [key, n] : counts) json[key] = n;
    return json;
}

int PrintSummary(const RecordSummary& s) {
    if (console::Json()) {
        console::JsonLine(JsonText({{"rows", s.rows},
                                    {"unfinished", s.unfinished},
                                    {"by_result", CountsJson(s.byResult)},
                                    {"by_reason", CountsJson(s.byReason)},
                                    {"by_image", CountsJson(s.byImage)},
                                    {"by_station", CountsJson(s.byStation)},
                                    {"copies_per_hour", CountsJson(s.copiesPerHour)}}));
        return ExitOk;
    }
    std::cout << s.rows << (s.rows == 1 ? " device" : " devices");
    if (s.unfinished > 0) std::cout << ", " << s.unfinished << " of them unfinished";
    std::cout << "\n";
    for (const auto& [title, counts] :
         {std::pair{"by result", &s.byResult}, std::pair{"by reason (devices not copied)", &s.byReason},
          std::pair{"by image", &s.byImage}, std::pair{"by station", &s.byStation},
          std::pair{"copies per hour", &s.copiesPerHour}}) {
        // Empty groups are left out of the text, whereas the JSON form above always has every
        // group.
        if (counts->empty()) continue;
        std::cout << title << ":\n";
        // Rows without a value are counted under an empty key, shown as "(none)" so that the
        // number does not stand without a label.
        for (const auto& [key, n] : *counts)
            std::cout << "  " << (key.empty() ? "(none)" : key) << "  " << n << "\n";
    }
    std::cout.flush();
    return std::cout ? ExitOk : ExitUsage;
}

}  // namespace

int History(const Args& a) {
    if (a.positional.size() != 1) return Usage("history takes one ROM number", "history");
    std::string rom = Trimmed(a.positional[0]);
    for (char& c : rom) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The capitals made above let a number typed in lower case pass this check, and the filter
    // gets a single spelling.
    if (rom.size() != 16 || rom.find_first_not_of("0123456789ABCDEF") != std::string::npos)
        return Usage("history takes a ROM number of exactly 16 hexadecimal digits", "history");
    auto record = OpenStationRecord(a);
    if (!record) return ExitUsage;
    RecordFilter f;
    f.rom = rom;
    const auto rows = record->List(f);
    // Only the plain text form treats an empty history as a refusal. For JSON and CSV no rows is
    // an ordinary answer, with exit status ok.
    if (rows.empty() && !console::Json() && a.options.count("--csv") == 0) {
        console::Complain("duplicon-cli: the production record " + record->Where() + " holds no row of " +
                          rom + ".");
        return ExitRefused;
    }
    return PrintRows(a, rows);
}

int RecordCommand(const Args& a) {
    // Handled before the rest because it works on the record's place alone: opening the record
    // first would be asking for what init is there to set up.
    if (a.positional.size() == 1 && a.positional[0] == "init") {
        std::string said;
        if (const std::string why = InitRecord(RecordPlace(a), said); !why.empty()) {
            console::Complain("duplicon-cli: " + why);
            return ExitUsage;
        }
        console::Say(said);
        return ExitOk;
    }
    if (a.positional.size() != 1 || (a.positional[0] != "list" && a.positional[0] != "summary"))
        return Usage("record takes init, list or summary", "record");
    int status = ExitOk;
    // The filter and the option check after it come before the record is opened, so a mistyped
    // option is reported even when the record cannot be reached.
    const auto filter = ParseFilter(a, status);
    if (!filter) return status;
    if (a.positional[0] == "summary" && (a.options.count("--csv") || a.options.count("--limit")))
        return Usage("record summary takes neither --csv nor --limit", "record");
    auto record = OpenStationRecord(a);
    if (!record) return ExitUsage;
    if (a.positional[0] == "list") return PrintRows(a, record->List(*filter));
    return PrintSummary(record->Summary(*filter));
}
