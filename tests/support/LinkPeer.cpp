// SPDX-License-Identifier: GPL-3.0-or-later
// A second Link peer for the tests, a program of its own (Link finds peers of other processes on
// this machine's interfaces). Started with a tempo and "sync" or "nosync" (start/stop sync). Reads
// commands, one a line, and answers on standard output:
//   tempo T       propose tempo T now
//   play | stop   start or stop the shared transport now
//   force B Q     force beat B at now with quantum Q (a peer putting the beat elsewhere)
//   beat Q        answers "beat B AT": the beat at CLOCK_MONOTONIC ns AT, with quantum Q
//   time B Q      answers "time AT": CLOCK_MONOTONIC ns of beat B with quantum Q
// It tells "ready" once enabled, then "peers N", "tempo T" and "playing 0|1" as Link reports them
// (each with the CLOCK_MONOTONIC ns it came at).
#include <ableton/Link.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

namespace {

std::mutex outMutex;

int64_t nsOf(clockid_t clock) {
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

int64_t monotonicMinusRaw() {
    const int64_t a = nsOf(CLOCK_MONOTONIC_RAW), m = nsOf(CLOCK_MONOTONIC), b = nsOf(CLOCK_MONOTONIC_RAW);
    return m - (a + (b - a) / 2);
}

template <typename... Args>
void say(const char* format, Args... args) {
    std::lock_guard lock(outMutex);
    std::printf(format, args...);
    std::fflush(stdout);
}

}   // namespace

int main(int argc, char** argv) {
    const double tempo = argc > 1 ? std::atof(argv[1]) : 120.0;
    const bool sync = argc > 2 && std::string(argv[2]) == "sync";
    ableton::Link link(tempo);
    link.setNumPeersCallback(
        [](std::size_t n) { say("peers %zu %lld\n", n, (long long)nsOf(CLOCK_MONOTONIC)); });
    link.setTempoCallback([](double t) { say("tempo %.6f %lld\n", t, (long long)nsOf(CLOCK_MONOTONIC)); });
    link.setStartStopCallback(
        [](bool p) { say("playing %d %lld\n", p ? 1 : 0, (long long)nsOf(CLOCK_MONOTONIC)); });
    link.enableStartStopSync(sync);
    link.enable(true);
    say("ready\n");
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        const auto now = link.clock().micros();
        const int64_t offset = monotonicMinusRaw();
        auto state = link.captureAppSessionState();
        double a = 0, b = 0;
        if (command == "tempo" && in >> a) {
            state.setTempo(a, now);
            link.commitAppSessionState(state);
        } else if (command == "play" || command == "stop") {
            state.setIsPlaying(command == "play", now);
            link.commitAppSessionState(state);
        } else if (command == "force" && in >> a >> b) {
            state.forceBeatAtTime(a, now, b);
            link.commitAppSessionState(state);
        } else if (command == "beat" && in >> a) {
            say("beat %.9f %lld\n", state.beatAtTime(now, a), (long long)(now.count() * 1000 + offset));
        } else if (command == "time" && in >> a >> b) {
            say("time %lld\n", (long long)(state.timeAtBeat(a, b).count() * 1000 + offset));
        }
    }
    return 0;
}
