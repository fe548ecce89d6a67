/*
 * Turns record rows into CSV lines and result words, and a calendar day into a range of time. Both
 * row functions ask Finished() before they read the device's result, which holds no outcome until
 * then.
 */
#include "record/RecordText.h"

#include "store/RunLog.h"

const char* kRecordCsvHeader =
    "time,command,image,source_rom,rom,type,pages_written,pages_total,result,verification,reason,fingerprint,"
    "version,port,station,operator,job,uid";

std::string RecordResultText(const RecordRow& row) {
    return row.Finished() ? std::string(ResultWord(row.device.result)) : "unfinished";
}

std::string RecordCsvLine(const RecordRow& row) {
    // Only position ties a value to its column, so these must stay in the order of
    // kRecordCsvHeader.
    const std::string fields[] = {row.time,
                                  row.run.command,
                                  row.run.image,
                                  row.run.sourceRom,
                                  row.device.rom,
                                  row.device.type,
                                  std::to_string(row.device.pagesWritten),
                                  std::to_string(row.device.pagesTotal),
                                  row.Finished() ? std::string(ResultWord(row.device.result)) : "",
                                  row.device.verification,
                                  row.device.reason,
                                  row.run.fingerprint,
                                  row.run.version,
                                  row.run.port,
                                  row.run.station,
                                  row.run.operatorName,
                                  row.job,
                                  row.uid};
    std::string line;
    for (const std::string& f : fields) line += (line.empty() ? "" : ",") + CsvField(f);
    return line;
}

std::optional<std::pair<std::time_t, std::time_t>> LocalDay(int year, int month, int day) {
    // Lets 30 February through; mktime turns it into 1 or 2 March, and the tm_mday comparison
    // below refuses it.
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = -1;  // the zone's own rule for that day
    const std::time_t start = std::mktime(&tm);
    // mktime carries a day past the month's end into the next month.
    if (start == static_cast<std::time_t>(-1) || tm.tm_mday != day) return std::nullopt;
    // Asks for midnight of the next calendar day instead of adding 86400 seconds, so a day of 23
    // or 25 hours keeps its true end. The day may pass the month's end: 32 December becomes 1
    // January.
    std::tm next{};
    next.tm_year = year - 1900;
    next.tm_mon = month - 1;
    next.tm_mday = day + 1;
    next.tm_isdst = -1;
    return std::pair{start, std::mktime(&next)};
}
