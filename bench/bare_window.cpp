// A main window with an empty 20 ms timer and nothing else: the CPU a Qt
// program costs while it only waits, and the time any Qt program takes to
// show a window and tick once (--first-tick ends it there), to measure the
// window program against. With --text the window shows one line of text in
// the desktop's font: the least any window with words in it pays at its
// start (the font system's start and one face), which the bare window itself
// never pays before its first tick.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bool firstTick = false;
    bool text = false;
    for (int i = 1; i < argc; ++i) {
        firstTick |= std::strcmp(argv[i], "--first-tick") == 0;
        text |= std::strcmp(argv[i], "--text") == 0;
    }
    QMainWindow window;
    if (text) window.setCentralWidget(new QLabel(QStringLiteral("Duplicon")));
    window.resize(640, 480);
    window.show();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &window, [firstTick] {
        if (firstTick) QCoreApplication::quit();
    });
    timer.start(20);
    return app.exec();
}
