// SPDX-License-Identifier: GPL-3.0-or-later
// Runs TICKWELL's 1 ms timer for a while and prints how well it keeps time.
//
//   bench_timer [--seconds S] [--load N]
//
// The timer is the platform's, its callback the library's, and the ticks go to a window whose
// event loop runs in the main thread, as in the program. A thin probe in front of the
// library's callback takes each callback's time against its deadline. First the timer runs
// with counting off (the process's CPU is taken then, leaving out the load threads), then with
// counting on for S seconds (20 by default). --load N runs N busy threads beside it.
#include "platform/core/Timer.h"
#include "platform/core/WindowRegistry.h"
#include "timerlib/tickwell.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int64_t kNsPerMs = 1'000'000;

int64_t nowNs(clockid_t clock = CLOCK_MONOTONIC) {
    timespec t{};
    clock_gettime(clock, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

int64_t processCpuNs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ns = [](const timeval& tv) { return int64_t(tv.tv_sec) * 1'000'000'000 + tv.tv_usec * 1000; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

struct Probe {
    int64_t startNs = 0;   // taken just before the timer starts
    std::atomic<int64_t> calls{0};
    std::atomic<bool> measuring{false};
    std::atomic<int> policy{-1};
    std::vector<int32_t> lateUs;   // filled by the timer thread while measuring
    std::atomic<size_t> lateCount{0};
};
Probe probe;

void probeCallback(uint16_t id, uint16_t msg, uint32_t user, uint32_t dw1, uint32_t dw2) {
    // A call after a stall stands for several periods; its lateness is that of the last one.
    const int64_t periods = dw1 == 0 ? 1 : int64_t(dw1);
    const int64_t k = probe.calls.fetch_add(periods, std::memory_order_relaxed) + periods;
    const int64_t late = nowNs() - (probe.startNs + k * kNsPerMs);
    if (k == 1) probe.policy.store(sched_getscheduler(0), std::memory_order_relaxed);
    if (probe.measuring.load(std::memory_order_acquire)) {
        const size_t i = probe.lateCount.load(std::memory_order_relaxed);
        if (i < probe.lateUs.size()) {
            probe.lateUs[i] = int32_t(std::max<int64_t>(late, 0) / 1000);
            probe.lateCount.store(i + 1, std::memory_order_release);
        }
    }
    TICKWELL_TimerCallback(id, msg, user, dw1, dw2);
}

class Window : public QObject {
public:
    bool event(QEvent* event) override {
        if (dynamic_cast<platform::PostedMessageEvent*>(event) != nullptr) {
            ++messages;
            return true;
        }
        return QObject::event(event);
    }
    long messages = 0;
};

uint64_t countedMs() {
    TickPair pair{};
    GETTICKPAIR(&pair);
    return pair.totalSeconds * 1000 + uint64_t(pair.ticks);
}

int32_t percentile(std::vector<int32_t> sorted, double p) {
    if (sorted.empty()) return 0;
    const size_t i = std::min(sorted.size() - 1, size_t(p * double(sorted.size())));
    return sorted[i];
}

}   // namespace

int main(int argc, char** argv) {
    double seconds = 20;
    int load = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--load") && i + 1 < argc)
            load = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [--seconds S] [--load N]\n", argv[0]);
            return 2;
        }
    }
    seconds = std::max(seconds, 0.1);
    const double idleSeconds = std::min(seconds, 5.0);

    QCoreApplication app(argc, argv);
    Window window;
    const HWND handle = platform::registerWindow(&window);

    std::atomic<bool> stopLoad{false};
    std::vector<std::thread> loaders;
    std::vector<clockid_t> loadClocks(size_t(std::max(load, 0)));
    std::atomic<int> loadersReady{0};
    for (int i = 0; i < load; ++i) {
        loaders.emplace_back([&, i] {
            pthread_getcpuclockid(pthread_self(), &loadClocks[size_t(i)]);
            ++loadersReady;
            volatile uint64_t spin = 0;
            while (!stopLoad.load(std::memory_order_relaxed)) spin = spin + 1;
        });
    }
    while (loadersReady < load) std::this_thread::yield();
    auto loadCpuNs = [&] {
        int64_t sum = 0;
        for (clockid_t c : loadClocks) sum += nowNs(c);
        return sum;
    };

    probe.lateUs.resize(size_t(seconds * 1000 * 1.2) + 1000);

    // The library's own start with the program's arguments stores the delay and clears the
    // counts; the probe's timer then stands in for the one it made.
    SETACTIVE(0);
    const uint16_t made = SYSTEMTIMERMAKE(handle, 1, 5, false);
    timeKillEvent(made);
    probe.startNs = nowNs();
    const uint16_t id = timeSetEvent(1, 5, probeCallback, handle, TIME_PERIODIC);
    if (id == 0) {
        std::fprintf(stderr, "bench_timer: the platform refused the timer\n");
        return 1;
    }

    int64_t idleStart = 0, idleCpu = 0, idleLoadCpu = 0;
    double cpuPct = 0;
    int64_t countStart = 0;
    uint64_t countedAtStart = 0;
    long messagesAtStart = 0;

    QTimer::singleShot(200, Qt::PreciseTimer, [&] {
        idleStart = nowNs();
        idleCpu = processCpuNs();
        idleLoadCpu = loadCpuNs();
    });
    QTimer::singleShot(200 + int(idleSeconds * 1000), Qt::PreciseTimer, [&] {
        const int64_t wall = nowNs() - idleStart;
        const int64_t cpu = (processCpuNs() - idleCpu) - (loadCpuNs() - idleLoadCpu);
        cpuPct = 100.0 * double(cpu) / double(wall);
        RESETTICKNUM();
        probe.measuring.store(true, std::memory_order_release);
        SETACTIVE(1);
        countStart = nowNs();
        countedAtStart = countedMs();
        messagesAtStart = window.messages;
    });
    QTimer::singleShot(200 + int(idleSeconds * 1000) + int(seconds * 1000), Qt::PreciseTimer, [&] {
        const uint64_t counted = countedMs() - countedAtStart;
        const double elapsedMs = double(nowNs() - countStart) / double(kNsPerMs);
        SETACTIVE(0);
        probe.measuring.store(false, std::memory_order_release);
        timeKillEvent(id);
        stopLoad = true;

        std::vector<int32_t> late(probe.lateUs.begin(), probe.lateUs.begin() + long(probe.lateCount.load()));
        std::sort(late.begin(), late.end());
        const int policy = probe.policy.load();
        std::printf("timer thread: %s; load threads: %d on %u cores\n",
                    policy == SCHED_FIFO ? "SCHED_FIFO" : "normal scheduling", load,
                    std::thread::hardware_concurrency());
        std::printf("counting: %.0f ms elapsed, %llu ticks counted, %ld messages delivered\n", elapsedMs,
                    static_cast<unsigned long long>(counted), window.messages - messagesAtStart);
        std::printf(
            "timer: ticks_per_ms=%.4f late_p50_us=%d late_p99_us=%d late_max_us=%d "
            "cpu_pct=%.2f\n",
            double(counted) / elapsedMs, percentile(late, 0.50), percentile(late, 0.99),
            late.empty() ? 0 : late.back(), cpuPct);
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    const int rc = QCoreApplication::exec();
    for (auto& t : loaders) t.join();
    platform::unregisterWindow(handle);
    return rc;
}
