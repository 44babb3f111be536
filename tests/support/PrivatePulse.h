// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A PulseAudio server of a test's or a benchmark's own: its own runtime folder, one pipe sink, no
// effect on any other server. While it runs, PULSE_SERVER of this process points at it, so
// FluidSynth (ours and the command-line peer) plays into its sink, and the sink's output can be
// recorded. Fault tests stop, freeze and restart it by its PID.
// Where pulseaudio is not installed (a desktop whose sound runs on PipeWire, where it would
// replace pipewire-pulse), the server is PipeWire's: a private pipewire, wireplumber (with no
// device monitors, so it never touches the sound cards) and session bus, started once, and
// pipewire-pulse, which is the process that pid(), kill(), freeze() and start() act on.
#include "platform/core/MonotonicClock.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace soundtest {

// Whether some PulseAudio server answers (the user's, or the one PULSE_SERVER names).
bool pulseServerAnswers();

class PrivatePulse {
public:
    PrivatePulse() = default;
    ~PrivatePulse();
    PrivatePulse(const PrivatePulse&) = delete;
    PrivatePulse& operator=(const PrivatePulse&) = delete;

    // Starts the server with a pipe sink of the given rate (stereo, 16 bit). "" or the error.
    // Once more after kill(): the same folder, socket and sink, as a restarted server has.
    std::string start(int sampleRate);
    void kill();     // SIGKILL, and waits for it to end
    void freeze();   // SIGSTOP: the socket accepts, the server never answers
    void thaw();     // SIGCONT
    int pid() const { return pid_; }
    const std::string& logPath() const { return log_; }
    void keepFolder() { keep_ = true; }   // leave the log for a look afterwards
    const std::string& fifoPath() const { return fifo_; }

    bool onPipeWire() const { return pipewire_; }

    // Bytes of the server's log so far, and the stream underruns it logged between two sizes
    // (-1 on PipeWire, whose log does not say).
    long logSize() const;
    int underrunsLogged(long from, long to) const;
    int linesLogged(long from, long to, const std::string& text) const;

private:
    std::string startPipeWireGraph(int sampleRate);
    int spawn(const std::vector<std::string>& command) const;

    std::string dir_, fifo_, log_;
    int pid_ = -1;
    bool keep_ = false;
    bool pipewire_ = false;
    std::vector<int> helpers_;   // the PipeWire graph's bus, daemon and session manager
};

// Reads a stream of 16-bit stereo frames (the pipe sink's FIFO, or parec's output) and keeps
// the left channel with the monotonic time at which each chunk arrived.
class SinkRecorder {
public:
    explicit SinkRecorder(double sampleRate) : sampleRate_(sampleRate) {}
    ~SinkRecorder();
    bool start(const std::string& fifoPath);              // the pipe sink's FIFO
    bool startCommand(const std::string& shellCommand);   // e.g. parec of a given server
    void stop();

    int64_t frames() const { return frames_.load(); }
    std::vector<int16_t> samples(int64_t from, int64_t to) const;
    // Monotonic time at which frame left the sink: the earliest any chunk allows.
    double frameTimeNs(int64_t frame) const;

private:
    void run();
    int fd_ = -1;
    int childPid_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> frames_{0};
    mutable std::mutex mutex_;
    std::vector<int16_t> left_;
    double lowestOffsetNs_ = 1e300;   // arrival time minus frames received, in ns
    double sampleRate_;
};

// The platform's clock, which stamps what the synthesizer is sent.
inline uint64_t nowNs() { return platform::monotonicNowNs(); }

// Frames (counted from `base`) where a sound starts: the first sample above the threshold after
// at least 150 ms below it.
std::vector<int64_t> findOnsets(const std::vector<int16_t>& samples, int64_t base, double sampleRate);

}   // namespace soundtest
