// SPDX-License-Identifier: GPL-3.0-or-later
// What a drum loop costs: the real window offscreen with device 0, the built-in synthesizer, on
// a private PulseAudio server; the process's CPU and each thread's, by name, while stopped and
// while playing at 180 bpm. The floor is measured in the same run: a thread sleeping to each
// 1 ms mark and posting to a second thread that waits for it in poll(), nothing else: the tick
// that drives playing is one message a millisecond to the window, so that much cannot be cut.
//   bench_cpu [--seconds S] [--server ADDRESS]
// Without --server it starts a PulseAudio server of its own (pipe sink); a server with a sink
// of the sound card's kind (or a null sink, which is timed like one) asks for audio as a
// desktop's does.
// One line, percent of one core: cpu: floor_pct=<> stopped_pct=<> stopped:<thread>=<> ...
//   playing_pct=<> playing:<thread>=<> ... playing_others_pct=<> ratio_to_floor=<>
// With --link, then once more playing with the window joined to an Ableton Link session (the
// steps following it): linked_pct=<> linked:<thread>=<> ... linked_others_pct=<> (the same
// threads as playing_others_pct) link_threads_pct=<> (Link's own, "Link_Main" and
// "Link_Dispatcher") linked_to_playing=<> (the others' cost with Link to without).
// where the others are every thread but the synthesizer's (synth-*) while playing, the window
// thread ("window") and the timer among them, and the ratio is theirs to the floor.
#include "platform/devices/MidiOut.h"
#include "platform/synth/BuiltinSynth.h"
#include "tests/support/PrivatePulse.h"
#include "ui/Application.h"
#include "ui/Program.h"
#include "ui/los.h"

#include <QAction>
#include <QDir>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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
// The scheduler's own count of time on a CPU (schedstat, in ns) where the kernel keeps one:
// utime and stime are sampled at the clock tick, which a thread that wakes for a few
// microseconds every millisecond mostly escapes or is charged whole.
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
        std::ifstream schedstat(task.path() / "schedstat");
        double runNs = 0;
        if (schedstat >> runNs) {
            cpu[name] += runNs / 1e9;
            continue;
        }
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

std::string figure(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The synthesizer's own threads: its audio output and the thread that connects and watches it.
bool isSynthThread(const std::string& name) { return name.rfind("synth-", 0) == 0; }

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
    bool link = false;
    std::string server;   // a running server to play into instead of a private one
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            seconds = std::max(2, std::atoi(argv[++i]));
        else if (a == "--server" && i + 1 < argc)
            server = argv[++i];
        else if (a == "--link")
            link = true;
        else {
            std::fprintf(stderr, "usage: %s [--seconds S] [--server ADDRESS] [--link]\n", argv[0]);
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QDir::setCurrent(QStringLiteral(BEATLOOM_DATA_DIR));

    const double floor = floorPct(seconds / 2.0);

    soundtest::PrivatePulse pulse;
    if (!server.empty()) {
        setenv("PULSE_SERVER", server.c_str(), 1);
    } else if (const std::string err = pulse.start(44100); !err.empty()) {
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
    Span stoppedFrom, stoppedTo, playingFrom, playingTo, linkedFrom, linkedTo;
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
                    if (!link) {
                        QCoreApplication::quit();
                        return;
                    }
                    // Joined without the settings being written: the item and its effect alone.
                    MainForm->AbletonLink1->setChecked(true);
                    MainForm->switchLink();
                    MainForm->BitBtn1->click();
                    QTimer::singleShot(1000, Qt::PreciseTimer, [&] {
                        linkedFrom = Span::now();
                        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, [&] {
                            linkedTo = Span::now();
                            MainForm->BitBtn2->click();
                            QCoreApplication::quit();
                        });
                    });
                });
            });
        });
    });
    app.exec();
    DestroyWindows();

    // One line: the floor, then each phase's total and its threads, then what the threads
    // that are not the synthesizer's cost while playing, against the floor.
    std::string line = "cpu: floor_pct=" + figure(floor);
    auto phase = [&](const char* name, const Span& from, const Span& to) {
        line += std::string(" ") + name +
                "_pct=" + figure(pct(to.process - from.process, to.wall - from.wall));
        for (const auto& [thread, cpu] : to.threads) {
            std::string word = thread;   // "Link Main": one word on the line
            std::replace(word.begin(), word.end(), ' ', '_');
            line += std::string(" ") + name + ":" + word + "=" + figure(threadPct(from, to, thread));
        }
    };
    phase("stopped", stoppedFrom, stoppedTo);
    phase("playing", playingFrom, playingTo);
    double others = 0;
    for (const auto& [thread, cpu] : playingTo.threads)
        if (!isSynthThread(thread)) others += threadPct(playingFrom, playingTo, thread);
    line += " playing_others_pct=" + figure(others) +
            " ratio_to_floor=" + figure(floor > 0 ? others / floor : 0);
    if (link) {
        phase("linked", linkedFrom, linkedTo);
        double linkedOthers = 0, linkThreads = 0;
        for (const auto& [thread, cpu] : linkedTo.threads) {
            if (thread.rfind("Link ", 0) == 0)
                linkThreads += threadPct(linkedFrom, linkedTo, thread);
            else if (!isSynthThread(thread))
                linkedOthers += threadPct(linkedFrom, linkedTo, thread);
        }
        line += " linked_others_pct=" + figure(linkedOthers) + " link_threads_pct=" + figure(linkThreads) +
                " linked_to_playing=" + figure(others > 0 ? linkedOthers / others : 0);
    }
    std::printf("%s\n", line.c_str());
    return 0;
}
