// The window program running a gang, as an operator would start one from
// Options > Gang Writing...: the image given on the command line, the ports
// of BENCH_GANG_PORTS ticked, BENCH_GANG_COUNT copies in all. Once every
// worker has ended it prints the window process's own CPU seconds, the wall
// seconds and the copies made, then ends. Measured by scripts/bench.sh.
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <set>
#include <sstream>

#include "ui/Startup.h"
#include "ui/TGangForm.h"

namespace {

double CpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

std::set<std::string> Words(const char* text) {
    std::set<std::string> words;
    std::stringstream in(text ? text : "");
    for (std::string w; std::getline(in, w, ',');) words.insert(w);
    return words;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> args = ProgramArguments(argc, argv);
    QApplication app(argc, argv);
    const std::set<std::string> ports = Words(std::getenv("BENCH_GANG_PORTS"));
    const int count = std::atoi(std::getenv("BENCH_GANG_COUNT") ? std::getenv("BENCH_GANG_COUNT") : "4");
    return RunDuplicon(app, args, [&](ProgramWindows& windows) {
        auto* wait = new QTimer(qApp);
        wait->setInterval(20);
        QObject::connect(wait, &QTimer::timeout, qApp, [&windows, wait, &ports, count] {
            if (windows.Core().Mode != CycleMode::Idle) return;
            wait->stop();
            // The Bench window open beside the gang, as an operator may keep it.
            if (const char* open = std::getenv("BENCH_BENCH_WINDOW"); open && std::string(open) == "1")
                windows.ShowBench();
            windows.ShowGang();
            TGangForm& gang = windows.GangForm();
            for (int i = 0; i < gang.PortList->count(); ++i) {
                QListWidgetItem* item = gang.PortList->item(i);
                const bool wanted = ports.count(item->data(Qt::UserRole).toString().toStdString()) > 0;
                item->setCheckState(wanted ? Qt::Checked : Qt::Unchecked);
            }
            gang.CountSpin->setValue(count);
            const double cpu0 = CpuSeconds();
            const auto wall0 = std::chrono::steady_clock::now();
            QObject::connect(&gang, &TGangForm::Finished, qApp, [&gang, cpu0, wall0] {
                const double wall =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
                std::printf("%.3f %.3f %d\n", CpuSeconds() - cpu0, wall, gang.Board()->Copies());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
            gang.StartButton->click();
        });
        wait->start();
    });
}
