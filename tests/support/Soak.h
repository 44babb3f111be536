// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sound servers coming and going for a long while under a program that plays: the private
// PulseAudio that the built-in synthesizer plays on, a private dummy JACK server with a receiving
// program on it, and a receiver on the ALSA sequencer, each killed (or quitting) and started
// again over and over, while the process's threads, files, memory and mapped shared memory are
// read now and then, and each receiver tells whether the notes still reach it.
// The window plays into one device that sends to all three: the built-in synthesizer and the
// JACK and ALSA devices of the receivers' ports, the program's own devices.
#include "JackPeerProcess.h"
#include "PrivateJack.h"
#include "PrivatePulse.h"
#include "ProcessFigures.h"
#include "SequencerPeer.h"

#include "platform/devices/MidiOut.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>

namespace soak {

enum Part { Pulse, Jack, Alsa };
constexpr int kParts = 3;
constexpr std::array<const char*, kParts> kPartNames{"pulse", "jack", "alsa"};

using Counts = std::array<int, kParts>;

// What the program may keep for good each time its JACK server goes away. With JACK 1's library
// the client of a dead server is closed and nothing stays; but a live jackd now and then drops
// the program's client while the synthesizer reconnects to its PulseAudio, and that client (4
// descriptors and mappings, about 1 MB) cannot be closed: room for one every other death.
// JACK 2's library crashes closing a client of a dead server, so there each death keeps its
// client (4 to 6 descriptors and mappings, 1 to 1.4 MB) and the bound is wider.
// PipeWire's libjack is left likewise, and its client of a dead daemon keeps two threads, about
// 14 descriptors and 5 mappings (measured).
struct JackDeathBound {
    long fds = 0;
    long shmMaps = 0;
    long shmKb = 0;
    long threads = 0;
};
inline JackDeathBound jackDeathBound() {
    if (dlsym(RTLD_DEFAULT, "jack_get_version_string") == nullptr) return {2, 2, 512, 0};
    if (privatejack::libjackPath().find("pipewire") != std::string::npos) return {16, 6, 2048, 2};
    return {8, 8, 2048, 0};
}

// What the receivers heard over a span: pulse the onsets in the sink's sound, jack and alsa the
// note-ons; -1 for a part that does not run.
struct Heard {
    std::array<long, kParts> notes{-1, -1, -1};
    bool allPlay() const;
    std::string text() const;
};

struct Figures {
    testsupport::ProcessFigures process;
    Heard last5s;   // over the 5 s before the figures were read
    Counts events{}, survived{};
    std::array<double, kParts> slowestBackMs{};   // from the restart to the first note heard
    std::string text() const;
};

// The pipe sink's sound, read as it comes (nothing kept): how many onsets it had.
class SinkListener {
public:
    ~SinkListener();
    bool start(const std::string& fifoPath);
    long onsets() const { return onsets_.load(); }

private:
    void run();
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<long> onsets_{0};
};

// A thread that runs what it is given, in turn, until it is destroyed. The servers are started
// on threads that last: a server's child process ends with the thread that started it.
class Worker {
public:
    Worker();
    ~Worker();
    void post(std::function<void()> task);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    bool quit_ = false;
    std::thread thread_;
};

class SoakRun {
public:
    explicit SoakRun(std::string jackPeerProgram);
    ~SoakRun();

    // Starts the servers and receivers of `parts`; a part that cannot run here (no SoundFont,
    // no jackd, no /dev/snd/seq) is left out with a line in skipped(). "" or what failed.
    std::string prepare(std::array<bool, kParts> parts);
    const std::vector<std::string>& skipped() const { return skipped_; }
    bool runs(Part part) const { return runs_[part]; }

    // The device for the window, sending to every part that runs.
    std::unique_ptr<platform::MidiOutputPort> makeDevice();

    // The event loop runs until every part hears notes, at most limitMs.
    bool waitUntilAllPlay(int limitMs);
    // `counts` events of each part that runs, each part on a thread of its own, spread over
    // `seconds` (0: a few seconds apart, as each part's restart allows); the event loop runs
    // until all are done.
    void runEvents(Counts counts, double seconds = 0);
    // The figures now, with what was heard in the 5 s before (the event loop runs meanwhile).
    Figures figures();

private:
    long heard(Part part);
    double cycle(Part part);   // one event: ms until notes were heard again, -1: never
    void track(Part part, int count, double spacingS);

    std::array<bool, kParts> runs_{};
    std::vector<std::string> skipped_;
    std::string soundFont_;
    soundtest::PrivatePulse pulse_;
    SinkListener sink_;
    std::optional<privatejack::JackServer> jack_;
    testsupport::JackPeerProcess jackPeer_;
    std::mutex alsaMutex_;
    std::unique_ptr<testsupport::SequencerPeer> alsaPeer_;
    std::atomic<long> alsaHeardBefore_{0};   // note-ons of the receivers that quit
    std::array<std::atomic<int>, kParts> events_{}, survived_{};
    std::array<std::atomic<double>, kParts> slowestBackMs_{};
    std::array<std::unique_ptr<Worker>, kParts> workers_;
};

}   // namespace soak
