// The window program as its main() runs it, with the Bench window opened as
// the program starts when BENCH_BENCH_WINDOW is 1, as an operator keeps it
// open beside a copy. Run unattended ("IMAGE AUTO") it copies and ends by
// itself; scripts/bench.sh times it with the Bench window open and closed.
#include <QApplication>
#include <cstdlib>
#include <cstring>

#include "ui/Startup.h"

int main(int argc, char* argv[]) {
    const std::vector<std::string> args = ProgramArguments(argc, argv);
    QApplication app(argc, argv);
    const char* open = std::getenv("BENCH_BENCH_WINDOW");
    const bool bench = open && std::strcmp(open, "1") == 0;
    return RunDuplicon(app, args, [bench](ProgramWindows& windows) {
        if (bench) windows.ShowBench();
    });
}
