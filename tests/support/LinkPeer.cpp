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
// With a third argument "jack" it is also a JACK client "beatloom-link-peer" with a MIDI input
// "in" on the server JACK_DEFAULT_SERVER names: for each note-on it hears it tells
// "hit NOTE BEAT TEMPO", the session's beat (quantum 4) and tempo at the frame it was heard at.
#include <ableton/Link.hpp>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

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

// What the process callback heard, for the main thread to tell.
struct Hit {
    int note;
    double beat, tempo;
};
std::array<Hit, 1 << 16> hits;
std::atomic<std::size_t> hitCount{0};

struct Receiver {
    ableton::Link* link = nullptr;
    jack_client_t* client = nullptr;
    jack_port_t* in = nullptr;
};

int process(jack_nframes_t frames, void* arg) {
    auto* r = static_cast<Receiver*>(arg);
    void* buffer = jack_port_get_buffer(r->in, frames);
    const jack_nframes_t cycle = jack_last_frame_time(r->client);
    // JACK's clock and Link's read together: a frame's time on Link's clock.
    const auto linkNow = r->link->clock().micros();
    const jack_time_t jackNow = jack_get_time();
    const auto state = r->link->captureAudioSessionState();
    for (uint32_t i = 0, n = jack_midi_get_event_count(buffer); i < n; ++i) {
        jack_midi_event_t e;
        if (jack_midi_event_get(&e, buffer, i) != 0 || e.size != 3 || (e.buffer[0] & 0xF0) != 0x90 ||
            e.buffer[2] == 0)
            continue;
        const auto heardUs = int64_t(jack_frames_to_time(r->client, cycle + e.time)) - int64_t(jackNow);
        const auto at = linkNow + std::chrono::microseconds(heardUs);
        const std::size_t k = hitCount.load(std::memory_order_relaxed);
        if (k == hits.size()) continue;
        hits[k] = {e.buffer[1], state.beatAtTime(at, 4), state.tempo()};
        hitCount.store(k + 1, std::memory_order_release);
    }
    return 0;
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
    Receiver receiver;
    std::atomic<bool> ending{false};
    std::thread teller;
    if (argc > 3 && std::string(argv[3]) == "jack") {
        receiver.link = &link;
        receiver.client = jack_client_open("beatloom-link-peer", JackNoStartServer, nullptr);
        if (!receiver.client) return 2;
        receiver.in = jack_port_register(receiver.client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(receiver.client, process, &receiver);
        if (!receiver.in || jack_activate(receiver.client) != 0) return 2;
        teller = std::thread([&ending] {
            std::size_t told = 0;
            while (!ending.load()) {
                for (const std::size_t n = hitCount.load(std::memory_order_acquire); told < n; ++told)
                    say("hit %d %.9f %.6f\n", hits[told].note, hits[told].beat, hits[told].tempo);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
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
    ending = true;
    if (teller.joinable()) teller.join();
    if (receiver.client) jack_client_close(receiver.client);
    return 0;
}
