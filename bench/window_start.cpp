// The window program's start, as its main() runs it, ended right after its
// first tick: from the process's start until the cycle runs. Measured by
// scripts/bench.sh against bare_window --first-tick.
#include <QApplication>
#include <QTimer>

#include "ui/Startup.h"
#include "ui/TPkGenForm.h"

int main(int argc, char* argv[]) {
    const std::vector<std::string> args = ProgramArguments(argc, argv);
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("duplicon"));
    return RunDuplicon(app, args, [](ProgramWindows& windows) {
        // Queued: the quit comes after the tick's own handler has run.
        QObject::connect(windows.MainForm().IdleTimer, &QTimer::timeout, qApp, &QCoreApplication::quit,
                         Qt::QueuedConnection);
    });
}
