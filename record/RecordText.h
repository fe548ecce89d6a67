// The rows of the production record as people and other programs read them:
// CSV with the copy log's columns, a day as a range of time, and the result
// of a row that may still be unfinished.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "record/Record.h"

// The copy log's header, then job and uid.
extern const char* kRecordCsvHeader;
// One row in those columns; an unfinished row has no result.
std::string RecordCsvLine(const RecordRow& row);
// The result's word, or "unfinished".
std::string RecordResultText(const RecordRow& row);
// The local day YYYY-MM-DD as [start, start of the next day); nullopt for
// no such day.
std::optional<std::pair<std::time_t, std::time_t>> LocalDay(int year, int month, int day);
