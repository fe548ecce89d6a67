// What duplicon-cli puts on the terminal: lines for the person at the bench,
// a progress bar only where someone watches it, and nothing but errors with
// --quiet.
#pragma once

#include <string>

namespace console {

// Set once from the options: --quiet and --json.
void Configure(bool quiet, bool json);
bool Quiet();
bool Json();

// A line for the person at the bench: standard output, or standard error
// with --json (standard output then carries only the JSON lines). Nothing
// with --quiet.
void Say(const std::string& line);
// An error or a refusal: always shown, on standard error.
void Complain(const std::string& line);
// One JSON object, one line, on standard output (only with --json).
void JsonLine(const std::string& object);

// The bar of the step in progress, on standard error: drawn only when both
// streams are terminals and not --quiet. A new `what` ends the previous bar.
void Bar(const std::string& what, int done, int total);
// True when bars are drawn: both streams are terminals, and not --quiet.
bool BarsShown();
// Draws the bar full (N/N) and ends its line: the step finished.
void BarDone();
// Ends the bar's line where it stands: the step stopped short.
void BarBreak();

}  // namespace console
