// SPDX-License-Identifier: GPL-3.0-or-later
// How exactly the built-in synthesizer keeps time: plays single percussion strokes at 120 beats
// per minute through device 0, records the sound server's sink, and measures the intervals
// between the onsets; then does the same for the fluidsynth command-line player playing the
// same rhythm from a MIDI file (the peer), through the same sink.
//
//   bench_synth [--seconds S] [--load N] [--server ADDRESS]
//
// Without --server it starts a PulseAudio server of its own (pipe sink). ioi_* are the
// deviations of the onset intervals from 500 ms.
#include "tests/support/PrivatePulse.h"

#include "platform/devices/MidiOut.h"
#include "platform/synth/BuiltinSynth.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Two players take turns on one sink, and a single recording covers both turns. main sets up the
// server, the recorder and optional busy threads, then has a sender thread strike device 0 on
// fixed deadlines, and afterwards writes a MIDI file and runs the peer as a child process. A
// Segment brackets each turn by recorder frames and log size. Once the recorder has stopped, those
// brackets cut out the samples for findOnsets, and intervalJitter reduces the onsets to the
// printed figures.
constexpr int kRate = 44100;
constexpr int kNote = 76;           // high wood block: short and sharp
constexpr double kBeatMs = 500.0;   // 120 beats per minute

// from and to are recorder frames, logFrom and logTo are sizes of the server log. The ends stay 0
// until the player's turn is over.
struct Segment {
    int64_t from = 0, to = 0;
    long logFrom = 0, logTo = 0;
};

// Takes an absolute CLOCK_MONOTONIC time, so a sleep broken by a signal resumes towards the same
// deadline without growing longer. clock_nanosleep returns the error itself and leaves errno
// alone, hence the direct comparison.
void sleepUntil(uint64_t ns) {
    timespec ts{time_t(ns / 1000000000u), long(ns % 1000000000u)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {}
}

void sleepMs(int ms) { sleepUntil(soundtest::nowNs() + uint64_t(ms) * 1000000u); }

// NAN marks a figure that could not be measured, so a silent run prints nan and cannot pass for
// perfect timing.
struct Jitter {
    double p50 = NAN, p99 = NAN, max = NAN;
};

// Nearest-rank percentile on a sorted copy; p must be above 0. With 39 values, p = 0.5 gives
// ceil(19.5) - 1 = index 19, and p = 0.99 gives ceil(38.61) - 1 = index 38, which is also the
// maximum.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(std::ceil(p * double(v.size())) - 1));
    return v[i];
}

// Onsets are frame numbers. 22050 frames apart is exactly 500 ms and deviates by 0; 22094 frames
// is 500.998 ms and deviates by 0.998. A missed stroke shows as one interval of about 1000 ms, a
// deviation near 500. Fewer than two onsets leave every figure NAN.
Jitter intervalJitter(const std::vector<int64_t>& onsets) {
    std::vector<double> dev;
    for (std::size_t i = 1; i < onsets.size(); ++i)
        dev.push_back(std::fabs(double(onsets[i] - onsets[i - 1]) * 1000.0 / kRate - kBeatMs));
    Jitter j;
    if (dev.empty()) return j;
    j.p50 = percentile(dev, 0.5);
    j.p99 = percentile(dev, 0.99);
    j.max = *std::max_element(dev.begin(), dev.end());
    return j;
}

void writeMidiFile(const std::string& path, int beats) {
    std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};   // 500000 us per beat
    // MIDI variable-length number: seven bits a byte, highest group first, the top bit set on all
    // but the last byte. The loop collects the groups lowest first, then writes them backwards:
    // 480 gives 0x60 and 3, written as 0x83 0x60. Four bytes hold at most 28 bits.
    auto delta = [&](uint32_t v) {
        uint8_t bytes[4];
        int n = 0;
        do {
            bytes[n++] = v & 0x7F;
            v >>= 7;
        } while (v);
        while (n--) track.push_back(uint8_t(bytes[n] | (n ? 0x80 : 0)));
    };
    // The header's 0x01E0 is 480 ticks a beat, so each stroke falls one beat after the last, and
    // the first falls one beat into the file.
    for (int i = 0; i < beats; ++i) {
        delta(480);
        track.insert(track.end(), {0x99, uint8_t(kNote), 0x7F});
    }
    // The track ends two beats after the last stroke, which leaves that stroke time to sound
    // before the player exits.
    delta(960);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    const uint32_t len = uint32_t(track.size());
    // The chunk length is big-endian and counts the whole track, end marker included, so it can be
    // written only once the track is complete.
    for (int s = 24; s >= 0; s -= 8) file.push_back(uint8_t(len >> s));
    file.insert(file.end(), track.begin(), track.end());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// Returns the player's exit code, 127 if it could not be executed, -1 if the fork failed or a
// signal ended it, and -2 if it ran past the timeout and was stopped.
int runPeer(const std::string& soundFont, const std::string& midiFile, int periodSize, int periods,
            int timeoutSeconds) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        const std::string z = std::to_string(periodSize), c = std::to_string(periods),
                          r = std::to_string(kRate);
        // -n and -i turn off MIDI input and the interactive shell, so the player ends by itself
        // after the file. -z and -c set the size and number of its audio buffers.
        execlp("fluidsynth", "fluidsynth", "-n", "-i", "-q", "-a", "pulseaudio", "-r", r.c_str(), "-z",
               z.c_str(), "-c", c.c_str(), "-o", "synth.dynamic-sample-loading=1", soundFont.c_str(),
               midiFile.c_str(), static_cast<char*>(nullptr));
        // _exit skips the exit handlers and the stdio buffers inherited from the parent, whose
        // pending output would otherwise be printed twice.
        _exit(127);
    }
    if (pid < 0) return -1;
    int status = 0;
    // Polls ten times a second, so the count is tenths of a second.
    for (int i = 0; i < timeoutSeconds * 10; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(100000);
    }
    kill(pid, SIGTERM);
    // Waits for the stopped child so that it doesn't remain as a zombie.
    waitpid(pid, &status, 0);
    return -2;
}

}   // namespace

int main(int argc, char** argv) {
    int seconds = 20, load = 0;
    std::string server;
    bool keepLog = false;
    // The device's own settings unless a trial asks for others.
    platform::BuiltinSynthOptions options = platform::BuiltinSynthOptions::systemDefaults();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else if (a == "--load" && i + 1 < argc)
            load = std::atoi(argv[++i]);
        else if (a == "--server" && i + 1 < argc)
            server = argv[++i];
        else if (a == "--keep-log")
            keepLog = true;
        else if (a == "--period" && i + 1 < argc)
            options.periodSize = std::atoi(argv[++i]);
        else if (a == "--periods" && i + 1 < argc)
            options.periods = std::atoi(argv[++i]);
        else if (a == "--latency-ms" && i + 1 < argc)
            options.latencyMs = std::atof(argv[++i]);
        else {
            // An option given without its value also ends up here, because each test asks for a
            // following argument.
            std::fprintf(stderr,
                         "usage: %s [--seconds S] [--load N] [--server ADDRESS] [--keep-log]\n"
                         "  trials: [--period FRAMES] [--periods N] [--latency-ms MS]\n",
                         argv[0]);
            return 2;
        }
    }
    // At least two beats, since one stroke has no interval. The default 20 s gives 40 beats and 39
    // intervals.
    const int beats = std::max(2, int(seconds * 1000 / kBeatMs));

    soundtest::PrivatePulse pulse;
    soundtest::SinkRecorder recorder(kRate);
    if (server.empty()) {
        if (std::string err = pulse.start(kRate); !err.empty()) {
            std::fprintf(stderr, "bench_synth: %s\n", err.c_str());
            return 1;
        }
        if (keepLog) {
            pulse.keepFolder();
            std::printf("server log: %s\n", pulse.logPath().c_str());
        }
        if (!recorder.start(pulse.fifoPath())) {
            std::fprintf(stderr, "bench_synth: cannot read the sink\n");
            return 1;
        }
    } else {
        // Set in the environment so that the synthesizer, parec and the forked peer all reach the
        // same server.
        setenv("PULSE_SERVER", server.c_str(), 1);
        recorder.startCommand("parec -d @DEFAULT_MONITOR@ --raw --format=s16le --channels=2 --rate=" +
                              std::to_string(kRate) + " --latency-msec=5");
    }

    std::atomic<bool> stopLoad{false};
    std::vector<std::thread> loaders;
    for (int i = 0; i < load; ++i)
        loaders.emplace_back([&] {
            // volatile keeps the compiler from dropping the empty work. These threads run until
            // both players are done, so both meet the same load.
            volatile uint64_t x = 0;
            while (!stopLoad.load(std::memory_order_relaxed)) x = x + 1;
        });

    // Ours: device 0 through the platform's numbered services.
    auto* synth = new platform::BuiltinSynthOutput(options);
    {
        // The vector takes ownership of the synthesizer; the raw pointer is kept only to read its
        // late-message count later.
        std::vector<std::unique_ptr<platform::MidiOutputPort>> ports;
        ports.emplace_back(synth);
        platform::installMidiOutputPorts(std::move(ports));
    }
    HMIDIOUT handle = 0;
    const MMRESULT opened = midiOutOpen(&handle, 0, 0, 0, 0);
    if (opened != MMSYSERR_NOERROR) {
        char text[256];
        midiOutGetErrorText(opened, text, sizeof text);
        std::fprintf(stderr, "bench_synth: device 0 did not open: %s\n", text);
        return 1;
    }
    sleepMs(1000);   // the stream settles
    Segment ours{recorder.frames(), 0, pulse.logSize(), 0};
    // The sender stands for a punctual sequencer: real-time priority where granted, and its own
    // lateness is reported, so that what is measured is the synthesizer's timing.
    std::vector<uint64_t> stamps;
    std::vector<double> senderLateMs;
    // Reserved up front so that no push_back allocates memory inside the timed loop.
    stamps.reserve(beats);
    senderLateMs.reserve(beats);
    std::thread sender([&] {
        sched_param param{};
        param.sched_priority = 50;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        // Half a second of lead lets the thread get going before the first stroke is due.
        const uint64_t t0 = soundtest::nowNs() + 500000000u;
        for (int k = 0; k < beats; ++k) {
            // Each deadline is counted from t0, not from the previous stroke, so one late wake-up
            // doesn't push back the rest: stroke 3 is due at t0 + 1.5 s.
            const uint64_t due = t0 + uint64_t(k * kBeatMs * 1e6);
            sleepUntil(due);
            // Taken before the send, so the time spent in midiOutShortMsg counts towards the
            // latency and not towards the sender's lateness.
            const uint64_t now = soundtest::nowNs();
            // Status in the low byte, then note, then velocity: 76 is 0x4C, which makes
            // 0x007F4C99, a note-on for the percussion channel at full velocity.
            midiOutShortMsg(handle, 0x007F0099u | (kNote << 8));
            stamps.push_back(now);
            senderLateMs.push_back(double(now - due) / 1e6);
        }
    });
    // The vectors have no lock; after the join only this thread touches them.
    sender.join();
    // Leaves time for the last stroke to reach the recording before the segment is closed.
    sleepMs(800);
    ours.to = recorder.frames();
    ours.logTo = pulse.logSize();
    const uint64_t late = synth->lateMessages();
    midiOutClose(handle);

    // The peer: the command-line player, same SoundFont, same rhythm, same sink.
    const std::string soundFont = platform::findSoundFont(options.soundFontPlaces);
    // mkstemps fills in the X's in place and needs the length of the suffix, 4 for ".mid". The
    // descriptor is closed because writeMidiFile opens the file by its path.
    char midiPath[] = "/tmp/beatloom-bench-XXXXXX.mid";
    const int mfd = mkstemps(midiPath, 4);
    if (mfd >= 0) close(mfd);
    writeMidiFile(midiPath, beats);
    sleepMs(300);
    Segment peer{recorder.frames(), 0, pulse.logSize(), 0};
    // FluidSynth's pulseaudio driver makes its server buffer one period long; 512 x 8 frames is
    // the setting with which it plays without dropouts, and its timing does not depend on it.
    const int peerResult = runPeer(soundFont, midiPath, 512, 8, seconds + 20);
    sleepMs(500);
    peer.to = recorder.frames();
    peer.logTo = pulse.logSize();
    unlink(midiPath);

    // Must come before the joins, or the busy threads would never end.
    stopLoad = true;
    for (auto& t : loaders) t.join();
    recorder.stop();

    const auto ourOnsets = soundtest::findOnsets(recorder.samples(ours.from, ours.to), ours.from, kRate);
    const auto peerOnsets = soundtest::findOnsets(recorder.samples(peer.from, peer.to), peer.from, kRate);
    const Jitter j = intervalJitter(ourOnsets);
    const Jitter pj = intervalJitter(peerOnsets);
    std::vector<double> latencies;
    if (ourOnsets.size() == stamps.size())
        for (std::size_t i = 0; i < stamps.size(); ++i)
            latencies.push_back((recorder.frameTimeNs(ourOnsets[i]) - double(stamps[i])) / 1e6);
    // The synthesizer's own part: how far each onset strays from its stamp plus the median
    // latency, whatever the sender's punctuality.
    std::vector<double> stray;
    // Latencies exist only if every stroke has its onset, since the two are paired by index and
    // one missing onset would shift all later pairs. Otherwise this is NAN. For 30, 31 and 35 ms
    // the median is 31 and the strays are 1, 0 and 4.
    const double medianLatency = percentile(latencies, 0.5);
    for (double l : latencies) stray.push_back(std::fabs(l - medianLatency));
    // -1 means unknown: the log of a server given by --server is not read.
    const int underruns = server.empty() ? pulse.underrunsLogged(ours.logFrom, ours.logTo) : -1;
    const int peerUnderruns = server.empty() ? pulse.underrunsLogged(peer.logFrom, peer.logTo) : -1;

    if (server.empty())
        std::printf("sink: dropped_while_ours=%d dropped_while_peer=%d\n",
                    pulse.linesLogged(ours.logFrom, ours.logTo, "dropped"),
                    pulse.linesLogged(peer.logFrom, peer.logTo, "dropped"));
    std::printf("sender: late_p99_ms=%.3f late_max_ms=%.3f\n", percentile(senderLateMs, 0.99),
                senderLateMs.empty() ? NAN : *std::max_element(senderLateMs.begin(), senderLateMs.end()));
    std::printf("settings: rate=%d period=%d periods=%d fixed_latency_ms=%.1f load_threads=%d cores=%u\n",
                kRate, options.periodSize, options.periods, options.latencyMs, load,
                std::thread::hardware_concurrency());
    std::printf(
        "ours: sent=%d onsets=%zu ioi_p50_ms=%.3f ioi_p99_ms=%.3f ioi_max_ms=%.3f underruns=%d "
        "late_messages=%llu stamp_to_onset_stray_p99_ms=%.3f stray_max_ms=%.3f\n",
        beats, ourOnsets.size(), j.p50, j.p99, j.max, underruns, (unsigned long long)late,
        percentile(stray, 0.99), stray.empty() ? NAN : *std::max_element(stray.begin(), stray.end()));
    std::printf("peer: exit=%d onsets=%zu ioi_p50_ms=%.3f ioi_p99_ms=%.3f ioi_max_ms=%.3f underruns=%d\n",
                peerResult, peerOnsets.size(), pj.p50, pj.p99, pj.max, peerUnderruns);
    // A ratio_p99 below 1 means our intervals stray less than the peer's. It is nan when either
    // side has too few onsets, so read it together with the onset counts.
    std::printf(
        "synth: onsets=%zu ioi_p50_ms=%.3f ioi_p99_ms=%.3f ioi_max_ms=%.3f underruns=%d "
        "latency_ms=%.2f peer_ioi_p99_ms=%.3f ratio_p99=%.2f\n",
        ourOnsets.size(), j.p50, j.p99, j.max, underruns, percentile(latencies, 0.5), pj.p99, j.p99 / pj.p99);
    return 0;
}
