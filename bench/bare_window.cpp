// A main window with an empty 20 ms timer and nothing else: the CPU a Qt
// program costs while it only waits, to measure the window program against.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(640, 480);
    window.show();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &window, [] {});
    timer.start(20);
    return app.exec();
}
