// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Link peer of tests/support/LinkPeer.cpp in a process of its own, driven through its
// standard input and read from its output; ended by its PID.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace testsupport {

class LinkPeerProcess {
public:
    struct State {
        int peers = 0;
        double tempo = 0;
        int64_t tempoAtNs = 0;   // when the last tempo came (CLOCK_MONOTONIC)
        bool playing = false;
        int64_t playingAtNs = 0;
        std::vector<std::string> answers;   // "beat ..." and "time ..." lines, in order
        struct Hit {
            int note;
            double beat, tempo;   // the session's at the frame it was heard at
        };
        std::vector<Hit> hits;   // the note-ons its JACK input heard
    };

    LinkPeerProcess() = default;
    ~LinkPeerProcess() { stop(); }
    // true once it has joined Link
    // With `jackInput`, also a JACK client "beatloom-link-peer" with a MIDI input "in".
    bool start(double tempo, bool startStopSync, bool jackInput = false);
    void stop();   // its input closed, waited for a while, then SIGKILL
    void send(const std::string& command);
    // Waits up to `limit` for `ready` to hold of its state; true when it did.
    bool waitFor(const std::function<bool(const State&)>& ready, std::chrono::milliseconds limit);
    State state();
    // The peer's beat at a moment near now, with quantum q: {beat, CLOCK_MONOTONIC ns}.
    std::pair<double, int64_t> beat(double quantum);
    // CLOCK_MONOTONIC ns of `beat` on the peer's timeline.
    int64_t timeOf(double beat, double quantum);

private:
    void read();
    std::string lastAnswer(std::size_t before);
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false, ended_ = false;
    State state_;
};

}   // namespace testsupport
