#include "cli/Console.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "bus/Platform.h"

namespace console {

namespace {
bool quiet = false, json = false;
// The bar drawn last and whether its line is still open.
std::string barWhat;
int barTotal = 0;
bool barOpen = false;
// Characters of the line drawn last: a redraw after the window narrowed
// blanks what the longer line left behind.
size_t drawnWidth = 0;

// The longest label ("Checking blank " and a ROM number): every bar starts
// in the same column, whichever step it shows.
constexpr size_t kLabelWidth = 31;
constexpr int kLongestBar = 40;
constexpr int kShortestBar = 5;

bool BarWanted() {
    static const bool terminals = StdoutIsTerminal() && StderrIsTerminal();
    return !quiet && terminals;
}

// Asked at every redraw, so a resized window is followed at the next step.
int Columns() {
    if (const int columns = TerminalColumns(); columns > 0) return columns;
    if (const auto env = GetEnv("COLUMNS")) {
        try {
            if (const int columns = std::stoi(*env); columns > 0) return columns;
        } catch (const std::exception&) {
        }
    }
    return 80;
}

// One column is left free: a line that fills the last one wraps on some
// terminals, and every redraw would then start a new line.
std::string BarLine(const std::string& what, int done, int total, int columns) {
    const std::string all = std::to_string(total);
    std::string count = std::to_string(done);
    count = std::string(all.size() - std::min(all.size(), count.size()), ' ') + count + "/" + all;
    const int room = columns - 1;
    std::string label = what;
    if (label.size() < kLabelWidth) label.resize(kLabelWidth, ' ');
    const int bar = std::min(kLongestBar, room - static_cast<int>(label.size() + 4 + count.size()));
    if (bar >= kShortestBar) {
        const int filled = total > 0 ? done * bar / total : bar;
        return label + " [" + std::string(static_cast<size_t>(filled), '#') +
               std::string(static_cast<size_t>(bar - filled), '.') + "] " + count;
    }
    // Too narrow for a bar: the words and the count, the words cut short.
    const int words = room - 1 - static_cast<int>(count.size());
    if (words < 1) return count.substr(0, static_cast<size_t>(std::max(room, 0)));
    label = what.substr(0, std::min(what.size(), static_cast<size_t>(words)));
    label.resize(static_cast<size_t>(words), ' ');
    return label + " " + count;
}

void Draw(int done, int total) {
    const int columns = Columns();
    std::string line = BarLine(barWhat, done, total, columns);
    const size_t width = line.size();
    // Past the window's edge nothing is left to blank (the terminal cut or
    // wrapped the old line when it narrowed), and blanks there would wrap.
    const size_t blank = std::min(drawnWidth, static_cast<size_t>(std::max(columns - 1, 0)));
    if (width < blank) line.resize(blank, ' ');
    drawnWidth = width;
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    barOpen = true;
}
}  // namespace

void Configure(bool q, bool j) {
    quiet = q;
    json = j;
}
bool Quiet() {
    return quiet;
}
bool Json() {
    return json;
}

bool BarsShown() {
    return BarWanted();
}

void BarBreak() {
    if (!barOpen) return;
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    barOpen = false;
    barWhat.clear();
    drawnWidth = 0;
}

void BarDone() {
    if (barOpen) Draw(barTotal, barTotal);
    BarBreak();
}

void Bar(const std::string& what, int done, int total) {
    if (!BarWanted() || total <= 0) return;
    if (barOpen && what != barWhat) BarBreak();
    barWhat = what;
    barTotal = total;
    Draw(done < total ? done : total, total);
}

void Say(const std::string& line) {
    if (quiet) return;
    BarBreak();
    (json ? std::cerr : std::cout) << line << std::endl;
}

void Complain(const std::string& line) {
    BarBreak();
    std::cout.flush();
    std::cerr << line << std::endl;
}

void JsonLine(const std::string& object) {
    if (!json) return;
    BarBreak();
    std::cout << object << std::endl;
}

}  // namespace console
