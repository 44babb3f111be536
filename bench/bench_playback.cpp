// SPDX-License-Identifier: GPL-3.0-or-later
// Plays the default rhythm through the real tick library timer, the real message posting into
// a Qt event loop and the sequencer pass on every message, onto the recording device, and
// prints how well the steps keep time.
//   bench_playback [--tempo BPM] [--seconds S] [--load N] [--rt 1] [--swing PERCENT] [--clock]
// --swing plays the eighths swung by that share (50..75, 50 straight); the step times it is
// measured against are the swung ones.
// --clock sends the MIDI clock too and prints how its clocks keep time: how many per step, how
// far each interval strays from a twenty-fourth of the beat (as stamped), and their drift.
// --rt 1 runs the player's threads (the event loop and the timer thread it starts) under
// SCHED_FIFO where the system allows it, to show what real-time priority buys under load.
#include "engine/MidiDevice.h"
#include "engine/Sequencer.h"
#include "engine/Transport.h"
#include "platform/core/WindowRegistry.h"
#include "platform/devices/MidiOut.h"
#include "tests/support/RecordingMidiOutput.h"

#include "PlaybackOnsets.h"
#include "tests/support/Percentile.h"

#include <QCoreApplication>
#include <QTimer>

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::monotonicNs;
using testsupport::percentile;

double cpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

double processCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The main window's part: every message the loop delivers runs one pass first.
class PlaybackApp : public QCoreApplication {
public:
    PlaybackApp(int& argc, char** argv, TRhythm& rhythm, Transport& transport, MidiDeviceTable& devices,
                const Groove& groove)
        : QCoreApplication(argc, argv),
          rhythm_(rhythm),
          transport_(transport),
          devices_(devices),
          groove_(groove) {
        stepPassNs.reserve(1 << 16);
    }

    bool notify(QObject* receiver, QEvent* event) override {
        const int64_t passNs = monotonicNs();
        const auto result = AppMessagePass(rhythm_, transport_.Clock, false, false, devices_.Current(),
                                           groove_, &transport_.MidiClock);
        if (result.StepTaken) {
            ++stepsTaken;
            if (stepPassNs.size() < stepPassNs.capacity()) stepPassNs.push_back(passNs);
        }
        return QCoreApplication::notify(receiver, event);
    }

    long stepsTaken = 0;
    std::vector<int64_t> stepPassNs;   // when the passes that took a step began

private:
    TRhythm& rhythm_;
    Transport& transport_;
    MidiDeviceTable& devices_;
    const Groove& groove_;
};

bool stepSounds(const TRhythm& r, long globalStep) {
    const uint32_t bit = 1u << ((globalStep - 1) % 16);
    return (r.HiHatPattern | r.SnarePattern | r.BassDrumPattern | r.Accomp1Pattern | r.Accomp2Pattern) & bit;
}

}   // namespace

int main(int argc, char** argv) {
    int tempo = 120, seconds = 60, load = 0, realtime = 0, swing = StraightSwingPercent;
    bool midiClock = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const int value = i + 1 < argc ? std::atoi(argv[i + 1]) : 0;
        const bool valued = i + 1 < argc && option != "--clock";
        if (option == "--clock")
            midiClock = true;
        else if (valued && option == "--tempo")
            tempo = std::clamp(value, 45, 180);
        else if (valued && option == "--seconds")
            seconds = std::max(1, value);
        else if (valued && option == "--load")
            load = std::max(0, value);
        else if (valued && option == "--rt")
            realtime = value;
        else if (valued && option == "--swing")
            swing = std::clamp(value, 50, 75);
        else {
            std::fprintf(
                stderr,
                "usage: %s [--tempo BPM] [--seconds S] [--load N] [--rt 1] [--swing PERCENT] [--clock]\n",
                argv[0]);
            return 2;
        }
        if (valued) ++i;
    }

    std::vector<std::unique_ptr<platform::MidiOutputPort>> ports;
    auto* recorder = new platform::RecordingMidiOutput("Recording");
    ports.emplace_back(recorder);
    platform::installMidiOutputPorts(std::move(ports));

    TRhythm rhythm;
    rhythm.SetTempo(uint16_t(tempo));
    const int32_t stepMs = StepThreshold(rhythm.StepInterval);
    Groove groove;
    groove.SwingPercent = swing;
    MidiDeviceTable devices;
    devices.Init();
    for (int i = 0; i < devices.DeviceCount; ++i) devices.AddAndOpen();
    devices.SelectAndReset(0);
    recorder->clear();
    Transport transport(rhythm);
    transport.MidiClock.SetEnabled(midiClock, devices.Current());

    if (realtime) {
        // Inherited by the timer thread that StartTimer creates.
        sched_param param{};
        param.sched_priority = 10;
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0)
            std::fprintf(stderr, "SCHED_FIFO refused; running at normal priority\n");
    }
    PlaybackApp app(argc, argv, rhythm, transport, devices, groove);
    QObject window;
    const HWND handle = platform::registerWindow(&window);
    RESETTICKNUM();
    transport.StartTimer(handle);
    if (transport.TimerId == 0) {
        std::fprintf(stderr, "no timer\n");
        return 1;
    }

    std::atomic<bool> stopLoad{false};
    std::vector<std::thread> loaders;
    for (int i = 0; i < load; ++i)
        loaders.emplace_back([&] {
            sched_param normal{};
            pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
            unsigned long spin = 0;
            while (!stopLoad.load(std::memory_order_relaxed)) {
                ++spin;
                asm volatile("" : "+r"(spin));   // keep the loop from being folded away
            }
        });
    // The busy threads' own CPU time, so that cpu_pct counts only the player's threads.
    auto loadCpuSeconds = [&] {
        double total = 0;
        for (auto& t : loaders) {
            clockid_t clock{};
            if (pthread_getcpuclockid(t.native_handle(), &clock) == 0) total += cpuSeconds(clock);
        }
        return total;
    };

    int64_t playNs = 0, stopNs = 0;
    double cpuAtPlay = 0, cpuAtStop = 0;
    int64_t countedMs = 0;
    double mainCpuAtPlay = 0, mainCpuAtStop = 0;
    QTimer::singleShot(200, Qt::PreciseTimer, &app, [&] {
        cpuAtPlay = processCpuSeconds() - loadCpuSeconds();
        mainCpuAtPlay = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        playNs = monotonicNs();
        transport.Play(devices.Current());
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &app, [&] {
            transport.Pause(devices.Current());
            stopNs = monotonicNs();
            cpuAtStop = processCpuSeconds() - loadCpuSeconds();
            mainCpuAtStop = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            TickPair pair{};
            GETTICKPAIR(&pair);
            countedMs = int64_t(pair.totalSeconds) * 1000 + pair.ticks;
            app.quit();
        });
    });
    app.exec();
    transport.Stop();
    stopLoad = true;
    for (auto& t : loaders) t.join();
    platform::unregisterWindow(handle);

    const double wallS = double(stopNs - playNs) / 1e9;
    const double cpuPct = 100.0 * (cpuAtStop - cpuAtPlay) / wallS;

    std::vector<platform::RecordedMessage> notes, clocks;
    for (const platform::RecordedMessage& m : recorder->messages()) {
        if (m.message == TimingClockMessage)
            clocks.push_back(m);
        else if (m.message < 0xF8 || m.message > 0xFF)
            notes.push_back(m);   // not Start, Continue, Stop
    }
    const std::vector<int64_t> onsets = bench::stepOnsets(notes);
    // The k-th onset belongs to the k-th step of the bar sequence that has notes.
    std::vector<long> onsetSteps;
    for (long s = 1; s <= app.stepsTaken; ++s)
        if (stepSounds(rhythm, s)) onsetSteps.push_back(s);
    const std::size_t n = std::min(onsets.size(), onsetSteps.size());
    // When each step falls after Play at the swung step lengths, the first after step 16's.
    std::vector<int64_t> stepAtMs(std::size_t(app.stepsTaken) + 1, 0);
    int64_t at = SwungStepLength(stepMs, groove, 16);
    for (long s = 1; s <= app.stepsTaken; ++s) {
        stepAtMs[std::size_t(s)] = at;
        at += SwungStepLength(stepMs, groove, int32_t((s - 1) % 16 + 1));
    }
    std::vector<double> ioi;
    for (std::size_t k = 1; k < n; ++k) {
        const double intervalMs = double(onsets[k] - onsets[k - 1]) / 1e6;
        const double expectedMs = double(stepAtMs[std::size_t(onsetSteps[k])] -
                                         stepAtMs[std::size_t(onsetSteps[k - 1])]);
        ioi.push_back(std::fabs(intervalMs - expectedMs));
    }
    double driftMs = 0;
    if (n > 0)
        driftMs = double(onsets[n - 1] - playNs) / 1e6 - double(stepAtMs[std::size_t(onsetSteps[n - 1])]);

    // The clocks as stamped: how far each interval strays from a twenty-fourth of the beat (the
    // swing moves notes, never clocks), how many go to a step, and how far the last lies from
    // where evenly spaced clocks from the first would put it.
    std::vector<double> clockErrorMs;
    double clocksPerStep = 0, clockDriftMs = 0;
    const std::size_t completeSteps = app.stepPassNs.empty() ? 0 : app.stepPassNs.size() - 1;
    if (midiClock && completeSteps > 0 && clocks.size() > 1) {
        const double intervalMs = double(stepMs) / ClocksPerStep;
        long counted = 0;
        for (std::size_t c = 0; c < clocks.size(); ++c) {
            const auto at = int64_t(clocks[c].monotonicNs);
            if (at >= app.stepPassNs.front() && at < app.stepPassNs.back()) ++counted;
            if (c > 0)
                clockErrorMs.push_back(
                    std::fabs(double(at - int64_t(clocks[c - 1].monotonicNs)) / 1e6 - intervalMs));
        }
        clocksPerStep = double(counted) / double(completeSteps);
        clockDriftMs = double(int64_t(clocks.back().monotonicNs) - int64_t(clocks.front().monotonicNs)) /
                           1e6 -
                       double(clocks.size() - 1) * intervalMs;
    }

    // The pass alone, on counts that take a step every step length, with no device.
    TRhythm passRhythm;
    TClock passClock;
    passClock.Period = 1;
    passClock.Running = true;
    MidiClock passMidiClock;
    passMidiClock.SetEnabled(midiClock, nullptr);
    constexpr int passes = 200000;
    const int64_t passStart = monotonicNs();
    for (int i = 0; i < passes; ++i) {
        const TickPair pair{i % 1000, uint32_t(i / 1000), uint64_t(i / 1000)};
        SequencerPass(passRhythm, passClock, pair, false, false, nullptr, groove, &passMidiClock);
    }
    const double passNs = double(monotonicNs() - passStart) / passes;

    std::printf("pass_ns=%.0f ", passNs);
    std::printf(
        "tempo=%d step_ms=%d seconds=%d load=%d onsets=%zu sounding_steps=%zu "
        "counted_ms=%lld wall_ms=%.1f ui_thread_cpu_pct=%.2f\n",
        tempo, stepMs, seconds, load, onsets.size(), onsetSteps.size(), static_cast<long long>(countedMs),
        wallS * 1000, 100.0 * (mainCpuAtStop - mainCpuAtPlay) / wallS);
    std::printf(
        "playback: steps=%ld expected=%lld ioi_p50_ms=%.3f ioi_p99_ms=%.3f ioi_max_ms=%.3f "
        "drift_ms=%.3f cpu_pct=%.2f\n",
        app.stepsTaken, static_cast<long long>(countedMs / stepMs), percentile(ioi, 0.5),
        percentile(ioi, 0.99), ioi.empty() ? 0.0 : *std::max_element(ioi.begin(), ioi.end()), driftMs,
        cpuPct);
    if (midiClock)
        std::printf("clock: per_step=%.2f jitter_p99_ms=%.3f drift_ms=%.3f\n", clocksPerStep,
                    percentile(clockErrorMs, 0.99), clockDriftMs);
    return 0;
}
