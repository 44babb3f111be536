// SPDX-License-Identifier: GPL-3.0-or-later
// How punctually the MIDI of a JACK port arrives, measured at the receiving client: a private
// dummy JACK server (48 kHz) at 256- and 1024-frame periods, the sequencer's pass every
// millisecond playing into a peer whose input keeps the frame of every event.
//   bench_jack_midi [--seconds S] [--tempo BPM]
// Per period size it prints:
//   jack_ioi_p99_ms   how far the intervals between heard steps stray from the straight grid
//   follow_p99_ms     how far they stray from the intervals the sender sent them at
//   swing_ms          the shortest and longest heard swung eighth pair (60 %: 300/200 at 120 bpm)
//   clock_spacing_p99_ms  how far the heard MIDI clocks stray from 1/24 of a quarter, with the
//                     eighths swung at 67 %
#include "platform/core/Log.h"

#include "tests/support/JackPlayback.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace privatejack;

namespace {

struct Figures {
    double ioiP99 = 0, followP99 = 0, swingShort = 0, swingLong = 0, clockP99 = 0;
    std::size_t steps = 0, clocks = 0;
};

Figures measure(int period, int seconds, uint16_t tempo) {
    Figures f;
    JackServer server;
    if (!server.haveName() || !server.start(period)) {
        std::fprintf(stderr, "bench_jack_midi: no private JACK server: %s\n", server.log().c_str());
        std::exit(1);
    }
    const TRhythm defaults;
    const uint32_t sounding = defaults.HiHatPattern | defaults.SnarePattern | defaults.BassDrumPattern |
                              defaults.Accomp1Pattern | defaults.Accomp2Pattern;
    auto sounds = [sounding](int k) { return (sounding >> k) & 1u; };
    {
        MidiPeer peer;
        const Playback p = playIntoPeer(peer, tempo, {}, false, seconds);
        const auto heard = heardStepOnsetsMs(p);
        f.steps = heard.size();
        f.ioiP99 = percentile(gridErrorsMs(heard, gridStepOnsetsMs(p, {}, sounds)), 0.99);
        f.followP99 = percentile(gridErrorsMs(heard, sentStepOnsetsMs(p, sounds)), 0.99);
    }
    {
        // Every step sounds on the hi-hat's eighths: the pairs read straight off the onsets.
        MidiPeer peer;
        Groove swing;
        swing.SwingPercent = 60;
        const Playback p = playIntoPeer(peer, tempo, swing, false, seconds);
        const auto heard = heardStepOnsetsMs(p);
        const auto grid = gridStepOnsetsMs(p, swing, sounds);
        f.swingShort = 1e9;
        for (std::size_t i = 1; i < std::min(heard.size(), grid.size()); ++i) {
            const double wanted = grid[i] - grid[i - 1];
            const double got = heard[i] - heard[i - 1];
            if (wanted > p.stepThreshold * 2)
                f.swingLong = std::max(f.swingLong, got);
            else if (wanted > p.stepThreshold)
                f.swingShort = std::min(f.swingShort, got);
        }
    }
    {
        MidiPeer peer;
        Groove swing;
        swing.SwingPercent = 67;
        const Playback p = playIntoPeer(peer, tempo, swing, true, seconds);
        const auto clocks = heardClocksMs(p);
        f.clocks = clocks.size();
        f.clockP99 = percentile(clockErrorsMs(clocks, p.stepThreshold / double(ClocksPerStep)), 0.99);
    }
    server.stop(SIGTERM);
    return f;
}

}   // namespace

int main(int argc, char** argv) {
    int seconds = 4;
    uint16_t tempo = 120;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--seconds") seconds = std::max(1, std::atoi(argv[i + 1]));
        if (option == "--tempo") tempo = uint16_t(std::clamp(std::atoi(argv[i + 1]), 45, 180));
    }
    if (!jackdInstalled()) {
        std::fprintf(stderr, "bench_jack_midi: jackd is not installed\n");
        return 1;
    }
    std::signal(SIGPIPE, SIG_IGN);
    platform::quietSoundLibraries();
    for (const int period : {256, 1024}) {
        const Figures f = measure(period, seconds, tempo);
        std::printf(
            "period=%d tempo=%u steps=%zu jack_ioi_p99_ms=%.3f follow_p99_ms=%.3f swing_ms=%.2f/%.2f "
            "clocks=%zu clock_spacing_p99_ms=%.3f\n",
            period, unsigned(tempo), f.steps, f.ioiP99, f.followP99, f.swingLong, f.swingShort, f.clocks,
            f.clockP99);
    }
    return 0;
}
