// SPDX-License-Identifier: GPL-3.0-or-later
// What a drum loop costs: the real window offscreen with device 0, the built-in synthesizer, on
// a private PulseAudio server; the process's CPU and each thread's, by name, while stopped and
// while playing at 180 bpm. The floor is measured in the same run: a thread sleeping to each
// 1 ms mark and posting to a second thread that waits for it in poll(), nothing else; the Parts
// ask for one message a millisecond while playing, so that much cannot be cut.
//   bench_cpu [--seconds S]
// Last line: cpu: stopped_pct=<> playing_pct=<> window_pct=<> timer_pct=<> audio_pct=<>
//            floor_pct=<>   (the thread figures while playing; percent of one core)
#include "platform/BuiltinSynth.h"
#include "platform/MidiOutputPort.h"
#include "tests/support/PrivatePulse.h"
#include "ui/Application.h"
#include "ui/Program.h"
#include "ui/los.h"

#include <QDir>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace {

// CPU seconds of every thread of the process, by thread name; the main thread is "window".
std::map<std::string, double> threadCpu() {
    std::map<std::string, double> cpu;
    const double tick = double(sysconf(_SC_CLK_TCK));
    const std::string self = std::to_string(getpid());
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::string name = line.substr(open + 1, close - open - 1);
        if (task.path().filename() == self) name = "window";
        std::istringstream fields(line.substr(close + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i == 14 || i == 15) ticks += std::stod(field);   // utime, stime
        cpu[name] += ticks / tick;
    }
    return cpu;
}

double processCpu() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Span {
    double wall = 0, process = 0;
    std::map<std::string, double> threads;
    static Span now() { return {wallSeconds(), processCpu(), threadCpu()}; }
};

double pct(double cpu, double wall) { return wall > 0 ? 100.0 * cpu / wall : 0; }

double threadPct(const Span& a, const Span& b, const std::string& name) {
    auto at = [&](const Span& s) {
        auto it = s.threads.find(name);
        return it == s.threads.end() ? 0.0 : it->second;
    };
    return pct(at(b) - at(a), b.wall - a.wall);
}

// Two threads: one sleeping to each 1 ms mark and posting, one waiting in poll() for it.
double floorPct(double seconds) {
    const int fd = eventfd(0, EFD_NONBLOCK);
    std::atomic<bool> stop{false};
    std::thread waiter([&] {
        pthread_setname_np(pthread_self(), "floor-wait");
        pollfd p{fd, POLLIN, 0};
        uint64_t v;
        while (!stop) {
            if (poll(&p, 1, 100) > 0) (void)!read(fd, &v, sizeof v);
        }
    });
    std::thread poster([&] {
        pthread_setname_np(pthread_self(), "floor-post");
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        const uint64_t one = 1;
        while (!stop) {
            next.tv_nsec += 1000000;
            if (next.tv_nsec >= 1000000000) {
                next.tv_nsec -= 1000000000;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            (void)!write(fd, &one, sizeof one);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Span from = Span::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const Span to = Span::now();
    stop = true;
    poster.join();
    waiter.join();
    close(fd);
    return threadPct(from, to, "floor-wait") + threadPct(from, to, "floor-post");
}

}   // namespace

int main(int argc, char** argv) {
    int seconds = 20;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            seconds = std::max(2, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: %s [--seconds S]\n", argv[0]);
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QDir::setCurrent(QStringLiteral(BEATLOOM_DATA_DIR));

    const double floor = floorPct(seconds / 2.0);

    soundtest::PrivatePulse pulse;
    if (const std::string err = pulse.start(44100); !err.empty()) {
        std::fprintf(stderr, "bench_cpu: %s\n", err.c_str());
        return 1;
    }
    platform::BuiltinSynthOptions options = platform::BuiltinSynthOptions::systemDefaults();
    options.audioDrivers = {"pulseaudio"};
    auto* synth = new platform::BuiltinSynthOutput(options);
    {
        std::vector<std::unique_ptr<platform::MidiOutputPort>> ports;
        ports.emplace_back(synth);
        platform::installMidiOutputPorts(std::move(ports));
    }

    TApplication app(argc, argv);
    CreateWindows();
    Span stoppedFrom, stoppedTo, playingFrom, playingTo;
    // Settle, then stopped, then playing at 180 bpm.
    QTimer::singleShot(2000, Qt::PreciseTimer, [&] {
        if (synth->state() != MMSYSERR_NOERROR) std::fprintf(stderr, "bench_cpu: device 0 is not ready\n");
        stoppedFrom = Span::now();
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, [&] {
            stoppedTo = Span::now();
            MainForm->TempoSpin->setValue(180);
            MainForm->BitBtn1->click();
            QTimer::singleShot(1000, Qt::PreciseTimer, [&] {
                playingFrom = Span::now();
                QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, [&] {
                    playingTo = Span::now();
                    MainForm->BitBtn2->click();
                    QCoreApplication::quit();
                });
            });
        });
    });
    app.exec();
    DestroyWindows();

    std::printf("threads while playing (%% of one core):");
    for (const auto& [name, cpu] : playingTo.threads)
        std::printf(" %s=%.2f", name.c_str(), threadPct(playingFrom, playingTo, name));
    std::printf(
        "\ncpu: stopped_pct=%.2f playing_pct=%.2f window_pct=%.2f timer_pct=%.2f audio_pct=%.2f "
        "floor_pct=%.2f\n",
        pct(stoppedTo.process - stoppedFrom.process, stoppedTo.wall - stoppedFrom.wall),
        pct(playingTo.process - playingFrom.process, playingTo.wall - playingFrom.wall),
        threadPct(playingFrom, playingTo, "window"), threadPct(playingFrom, playingTo, "timer"),
        threadPct(playingFrom, playingTo, "synth-audio"), floor);
    return 0;
}
