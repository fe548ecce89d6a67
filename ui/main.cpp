#include <QApplication>

#include "ui/Startup.h"

int main(int argc, char* argv[]) {
    // Before QApplication, which takes its own options out of argv.
    const std::vector<std::string> args = ProgramArguments(argc, argv);
    QApplication app(argc, argv);
    return RunDuplicon(app, args);
}
