// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the real program: the program's own start (application, windows with FormCreate,
// devices of this machine, pattern libraries from the build's data folder), timed from the
// moment the process began.
// Last line: startup: window_ms=<main window shown> ready_ms=<timer running and device 0
// opened> rss_mb=<resident memory after start-up>
#include "engine/MidiDevice.h"
#include "engine/Transport.h"
#include "ui/Application.h"
#include "ui/Program.h"
#include "ui/los.h"

#include <QDir>
#include <QElapsedTimer>
#include <QWindow>

#include <unistd.h>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Milliseconds since the kernel started this process (the dynamic loading included).
double msSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    // Field 22, counted after the command name in parentheses, which may hold spaces.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long startTicks = 0;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22) startTicks = std::stoull(field);
    }
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = now.tv_sec * 1e3 + now.tv_nsec / 1e6;
    return nowMs - startTicks * 1e3 / double(sysconf(_SC_CLK_TCK));
}

double residentMb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

}   // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QDir::setCurrent(QStringLiteral(BEATLOOM_DATA_DIR));   // where ./run starts the program

    TApplication app(argc, argv);
    CreateWindows();
    const bool timerRuns = MainForm->Transport && MainForm->Transport->TimerId != 0;
    const bool device0 = MainForm->Devices->Device(0) != nullptr;
    const double readyMs = msSinceProcessStart();

    QElapsedTimer guard;
    guard.start();
    while (!(MainForm->windowHandle() && MainForm->windowHandle()->isExposed()) && guard.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double windowMs = msSinceProcessStart();
    QCoreApplication::processEvents();
    const double rss = residentMb();

    std::printf("device 0: %s; status line: %s\n",
                device0 ? MainForm->Devices->Device(0)->Name.c_str() : "(none)",
                MainForm->findChild<QObject*>(QStringLiteral("MidiError"))
                    ->property("text")
                    .toString()
                    .toUtf8()
                    .constData());
    std::printf("timer: %s\n", timerRuns ? "running" : "NOT running");
    DestroyWindows();
    std::printf("startup: window_ms=%.1f ready_ms=%.1f rss_mb=%.1f\n", windowMs, readyMs, rss);
    return 0;
}
