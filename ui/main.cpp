#include <QApplication>
#include <cstdio>
#include <cstring>

#include "DupliconVersion.h"
#include "ui/Startup.h"

int main(int argc, char* argv[]) {
    // Before QApplication, which takes its own options out of argv.
    const std::vector<std::string> args = ProgramArguments(argc, argv);
    // Answered before Qt starts, so it needs no display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("duplicon %s\n", DUPLICON_VERSION);
        return 0;
    }
    QApplication app(argc, argv);
    // Ties the windows to the desktop's menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("duplicon"));
    return RunDuplicon(app, args);
}
