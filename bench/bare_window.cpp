// A main window with an empty 20 ms timer and nothing else: the CPU a Qt
// program costs while it only waits, and the time any Qt program takes to
// show a window and tick once (--first-tick ends it there), to measure the
// window program against.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool firstTick = argc > 1 && std::strcmp(argv[1], "--first-tick") == 0;
    QMainWindow window;
    window.resize(640, 480);
    window.show();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &window, [firstTick] {
        if (firstTick) QCoreApplication::quit();
    });
    timer.start(20);
    return app.exec();
}
