// The station's production record as duplicon-cli uses it: opened once per
// run from --record, the window's setting or the default place, and the
// guards that keep a known master or a finished copy off the bench.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/Args.h"
#include "record/Record.h"

// The record's place: --record FILE, else the setting "RecordFile", else
// the default place.
std::string RecordPlace(const Args& a);

// Opens the record; null with the reason said on standard error.
std::unique_ptr<ProductionRecord> OpenStationRecord(const Args& a);

// BenchGuard, with the command line's way of writing a master after all.
std::optional<Guarded> RecordGuard(ProductionRecord& record, const std::string& rom,
                                   const std::string& fingerprint, const std::string& serial);

// The words for a record that failed: what was not kept and that no
// further device is started.
std::string RecordFailedText(const ProductionRecord& record);

// history ROM, record list, record summary.
int History(const Args& a);
int RecordCommand(const Args& a);
