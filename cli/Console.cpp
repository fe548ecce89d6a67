#include "cli/Console.h"

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace console {

namespace {
bool quiet = false, json = false;
// The bar drawn last and whether its line is still open.
std::string barWhat;
int barTotal = 0;
bool barOpen = false;

bool IsTerminal(int fd) {
#ifdef _WIN32
    return _isatty(fd) != 0;
#else
    return ::isatty(fd) != 0;
#endif
}

bool BarWanted() {
    static const bool terminals = IsTerminal(1) && IsTerminal(2);
    return !quiet && terminals;
}

void Draw(int done, int total) {
    const int width = 30;
    const int filled = total > 0 ? done * width / total : width;
    std::fprintf(stderr, "\r%-28s [%s%s] %d/%d", barWhat.c_str(),
                 std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(width - filled), '.').c_str(), done, total);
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
