// SPDX-License-Identifier: GPL-3.0-or-later
// What following costs in accuracy: the MIDI clock follower's tempo error under jitter, at
// steady tempos and after a jump, over many scripted runs; the steps the follow mode takes on
// such a clock, against the sixth clocks they belong to (1 ms passes in scripted time); and how
// soon after the transport's
// first rolling frame a JACK master's start is seen by the window thread, on a private dummy
// server (jackd, or PipeWire with BEATLOOM_TEST_JACK_SERVER=pipewire under pw-jack).
#include "engine/Following.h"
#include "engine/Groove.h"
#include "engine/Meter.h"
#include "engine/MidiClock.h"
#include "engine/MidiClockFollower.h"
#include "platform/core/Log.h"
#include "platform/core/MonotonicClock.h"
#include "sync/JackTransportSource.h"

#include "tests/support/Percentile.h"
#include "tests/support/PrivateJack.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

using namespace privatejack;
using testsupport::percentile;

namespace {

// Clocks at `bpm` (from the 8th beat `bpmAfter`), each up to `jitterNs` off; the follower's
// error after its first beat (or after the jump, from one beat on).
std::vector<double> tempoErrors(double bpm, double bpmAfter, int64_t jitterNs, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> jitter(-jitterNs, jitterNs);
    MidiClockFollower follower;
    std::vector<double> errors;
    double at = 1e12;
    for (int i = 0; i < 32 * ClocksPerBeat; ++i) {
        const double tempo = i < 8 * ClocksPerBeat ? bpm : bpmAfter;
        follower.Clock(std::llround(at) + (jitterNs ? jitter(random) : 0));
        at += 60e9 / (tempo * ClocksPerBeat);
        const bool settled = i >= ClocksPerBeat && (i < 8 * ClocksPerBeat || i >= 9 * ClocksPerBeat);
        if (settled) errors.push_back(std::abs(follower.Tempo() - tempo));
    }
    return errors;
}

void followerFigures() {
    std::printf("MIDI clock follower, tempo error in bpm (p50 / p99 / max over 100 runs of 32 beats)\n");
    std::printf("%8s %8s %26s %26s\n", "bpm", "jitter", "steady", "after a jump of +20 bpm");
    for (const double bpm : {60.0, 100.0, 124.0, 160.0, 180.0}) {
        for (const int64_t jitterUs : {0, 500, 1000, 2000}) {
            std::vector<double> steady, jumped;
            for (uint32_t seed = 1; seed <= 100; ++seed) {
                const auto s = tempoErrors(bpm, bpm, jitterUs * 1000, seed);
                steady.insert(steady.end(), s.begin(), s.end());
                const auto j = tempoErrors(bpm, std::min(bpm + 20, 200.0), jitterUs * 1000, seed);
                jumped.insert(jumped.end(), j.begin(), j.end());
            }
            std::printf("%8.0f %6.1fms %8.3f / %6.3f / %6.3f %8.3f / %6.3f / %6.3f\n", bpm, jitterUs / 1000.0,
                        percentile(steady, 0.5), percentile(steady, 0.99), percentile(steady, 1),
                        percentile(jumped, 0.5), percentile(jumped, 0.99), percentile(jumped, 1));
        }
    }
}

// A clock at `bpm` with up to `jitterNs`, Start first, read by 1 ms passes as the window does:
// each step's stamped send time from its sixth clock as sent (jittered) and as meant (on the
// sender's even grid), in ms.
void stepOffsets(double bpm, int64_t jitterNs, uint32_t seed, std::vector<double>& fromSent,
                 std::vector<double>& fromGrid) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> jitter(-jitterNs, jitterNs);
    const double interval = 60e9 / (bpm * ClocksPerBeat);
    const int64_t origin = 1'000'000'000'000;
    std::vector<int64_t> sent;
    for (int i = 0; i < 32 * ClocksPerBeat; ++i)
        sent.push_back(origin + std::llround(i * interval) + (jitterNs ? jitter(random) : 0));
    MidiClockFollower follower;
    follower.Receive(StartMessage, origin - 1'000'000);
    Following following;
    following.Join(std::numeric_limits<int64_t>::min());
    const Groove groove;
    const Meter meter = MeterOfSteps(16);
    size_t next = 0;
    for (int64_t now = origin; now < sent.back(); now += 1'000'000) {
        while (next < sent.size() && sent[next] <= now) follower.Receive(TimingClockMessage, sent[next++]);
        Following::Due due;
        if (!following.StepDue(FollowedTimeline(follower.At(now)), now, groove, meter, meter, due)) continue;
        const auto clock = size_t(std::llround(due.Beat * ClocksPerBeat));
        if (clock < size_t(ClocksPerBeat) || clock >= sent.size()) continue;   // after its first beat
        fromSent.push_back(std::abs(double(due.SendNs - sent[clock])) / 1e6);
        fromGrid.push_back(std::abs(double(due.SendNs) - (double(origin) + double(clock) * interval)) / 1e6);
    }
}

void stepFigures() {
    std::printf(
        "Steps on a MIDI clock, stamped send time from its sixth clock in ms (p50 / p99 / max,\n"
        "100 runs of 32 beats, from the second beat on)\n");
    std::printf("%8s %8s %26s %26s\n", "bpm", "jitter", "from the clock as sent", "from the even grid");
    for (const double bpm : {100.0, 124.0, 160.0}) {
        for (const int64_t jitterUs : {0, 1000}) {
            std::vector<double> fromSent, fromGrid;
            for (uint32_t seed = 1; seed <= 100; ++seed)
                stepOffsets(bpm, jitterUs * 1000, seed, fromSent, fromGrid);
            std::printf("%8.0f %6.1fms %8.3f / %6.3f / %6.3f %8.3f / %6.3f / %6.3f\n", bpm, jitterUs / 1000.0,
                        percentile(fromSent, 0.5), percentile(fromSent, 0.99), percentile(fromSent, 1),
                        percentile(fromGrid, 0.5), percentile(fromGrid, 0.99), percentile(fromGrid, 1));
        }
    }
}

void transportStartFigures() {
    if (const std::string why = whyNoServer(); !why.empty()) {
        std::printf("JACK transport: skipped (%s)\n", why.c_str());
        return;
    }
    platform::quietSoundLibraries();
    JackServer server;
    if (!server.haveName() || !server.start(256)) {
        std::printf("JACK transport: no private server\n");
        return;
    }
    jack_client_t* peer = jack_client_open("bench-peer", JackNoStartServer, nullptr);
    JackTransportSource source;
    if (!peer || !source.Open()) {
        std::printf("JACK transport: no client\n");
        return;
    }
    std::vector<double> afterFrame, afterCall;
    for (int run = 0; run < 30; ++run) {
        jack_transport_stop(peer);
        jack_transport_locate(peer, 0);
        std::this_thread::sleep_for(50ms);
        source.Capture(int64_t(platform::monotonicNowNs()));
        const double called = double(platform::monotonicNowNs());
        jack_transport_start(peer);
        const auto until = Clock::now() + 2s;
        while (Clock::now() < until) {
            const int64_t now = int64_t(platform::monotonicNowNs());
            const Timeline t = source.Capture(now);
            if (t.Playing) {
                afterFrame.push_back(double(now - t.AnchorNs) / 1e6);
                afterCall.push_back((double(now) - called) / 1e6);
                break;
            }
            std::this_thread::sleep_for(1ms);   // as the sequencer's pass
        }
    }
    jack_client_close(peer);
    std::printf("JACK transport start on %s, period 256 frames at 48 kHz (5.33 ms), %zu starts:\n",
                serverKindName(), afterFrame.size());
    std::printf("  seen after the first rolling frame: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                percentile(afterFrame, 0.5), percentile(afterFrame, 0.99), percentile(afterFrame, 1));
    std::printf("  seen after jack_transport_start:    p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                percentile(afterCall, 0.5), percentile(afterCall, 0.99), percentile(afterCall, 1));
}

}   // namespace

int main() {
    std::signal(SIGPIPE, SIG_IGN);   // a server that goes away must not end the run
    followerFigures();
    stepFigures();
    std::fflush(stdout);
    transportStartFigures();
    return 0;
}
