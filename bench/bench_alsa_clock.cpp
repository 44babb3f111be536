// SPDX-License-Identifier: GPL-3.0-or-later
// The spacing of MIDI clock as an ALSA receiver gets it: 120 bpm sent as the program sends it
// (each clock from the pass of the 1 ms timer after its moment, stamped with that moment), into
// a peer whose port has the kernel stamp every arrival. Prints how far the intervals between
// arrivals lie off the clock's interval. Needs the sequencer (/dev/snd/seq; seqvm); run it with
// and without the kernel's high-resolution timer to see the queue against direct sends.
#include "platform/core/Log.h"
#include "platform/midi/AlsaMidiPorts.h"
#include "tests/support/SequencerPeer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include <time.h>

int main() {
    constexpr int kClocks = 24 * 2 * 10;          // ten seconds at 120 bpm
    constexpr int64_t kIntervalNs = 20'833'333;   // 60 s / 120 / 24
    constexpr int64_t kPassNs = 1'000'000;        // the program's timer
    testsupport::SequencerPeer peer("beatloom-bench-peer", "in");
    if (!peer.ok() || !peer.stampArrivals()) {
        std::fprintf(stderr, "bench_alsa_clock: no ALSA sequencer here\n");
        return 1;
    }
    platform::MidiApi api = platform::alsaMidiApi();
    auto device = api.makePort(peer.portName());
    if (device->open() != MMSYSERR_NOERROR) {
        std::fprintf(stderr, "bench_alsa_clock: the peer's port did not open\n");
        return 1;
    }
    const int64_t start = testsupport::SequencerPeer::monotonicNs() + 50'000'000;
    int64_t pass = start;
    for (int sent = 0; sent < kClocks;) {
        pass += kPassNs;
        const timespec at{time_t(pass / 1'000'000'000), long(pass % 1'000'000'000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
        const int64_t now = testsupport::SequencerPeer::monotonicNs();
        for (int64_t due = start + sent * kIntervalNs; sent < kClocks && due <= now;
             due = start + sent * kIntervalNs) {
            device->sendStamped(0xF8, uint64_t(due));
            ++sent;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<int64_t> arrivals = peer.stampedClocks();
    device->close();
    if (arrivals.size() < 2) {
        std::fprintf(stderr, "bench_alsa_clock: %zu clocks arrived\n", arrivals.size());
        return 1;
    }
    std::vector<double> off;
    double sum = 0, squares = 0;
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
        const double d = double(arrivals[i] - arrivals[i - 1] - kIntervalNs) / 1e3;
        off.push_back(std::abs(d));
        sum += d;
        squares += d * d;
    }
    std::sort(off.begin(), off.end());
    const double n = double(off.size());
    std::printf(
        "alsa clock 120 bpm: %zu of %d clocks, interval off by median_us=%.1f p99_us=%.1f max_us=%.1f "
        "stddev_us=%.1f\n",
        arrivals.size(), kClocks, off[off.size() / 2], off[std::min(off.size() - 1, off.size() * 99 / 100)],
        off.back(), std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n))));
    return 0;
}
