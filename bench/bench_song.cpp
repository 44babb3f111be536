// SPDX-License-Identifier: GPL-3.0-or-later
// What a song costs. The sequencer's pass in simulated time (one pass per counted millisecond,
// nothing sent), looping one bar and playing a song of three entries, so that the song's bar
// line can be weighed against the pass it runs in; and the exports of a long song (every entry
// at 99 bars) into a MIDI file's bytes and into the WAV file's step frames.
//   bench_song [--minutes M]
// Lines: pass: loop_ns=<> song_ns=<> bar_lines=<> ...; export: bars=<> midi_ms=<> frames_ms=<>
#include "engine/Sequencer.h"
#include "engine/Song.h"
#include "export/PatternMidiFile.h"
#include "export/PatternWavFile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<SongPart> parts() {
    const Meter meters[] = {{16, 4, false}, {16, 4, false}, {12, 4, false}, {12, 8, false}};
    std::vector<SongPart> all;
    for (const Meter& meter : meters) {
        SongPart part;
        part.Masks = {0x5555, 0x1010, 0x1111, 0, 0};
        part.Meter = meter;
        all.push_back(part);
    }
    return all;
}

Song song(int repeats) {
    Song s;
    s.Entries = {{1, repeats, 2}, {3, repeats, 0}, {4, repeats, 0}};
    return s;
}

TickPair countsAt(int64_t ms) {
    const auto totalSeconds = static_cast<uint64_t>(ms / 1000);
    return TickPair{static_cast<int32_t>(ms % 1000), static_cast<uint32_t>(totalSeconds % 65536),
                    totalSeconds};
}

// Nanoseconds per pass over `ms` passes; the bar lines the song took an own pattern on.
double passNs(int64_t ms, SongPlayer* player, int64_t& taken) {
    TRhythm rhythm;
    TClock clock;
    clock.Period = 1;
    clock.Running = true;
    taken = 0;
    const auto start = Clock::now();
    for (int64_t t = 0; t < ms; ++t) {
        const SequencerPassResult r = SequencerPass(rhythm, clock, countsAt(t), false, false, nullptr, {},
                                                    nullptr, nullptr, nullptr, 0, player);
        taken += r.SongTaken;
    }
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()) /
           double(ms);
}

double msSince(Clock::time_point start) {
    return double(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count()) /
           1000.0;
}

}   // namespace

int main(int argc, char** argv) {
    int minutes = 10;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--minutes") == 0) minutes = std::atoi(argv[i + 1]);
    const int64_t ms = int64_t(minutes) * 60'000;

    int64_t taken = 0;
    const double loop = passNs(ms, nullptr, taken);
    SongPlayer player;
    player.On = true;
    player.SetSong(song(2), parts());
    const double withSong = passNs(ms, &player, taken);
    std::printf("pass: simulated_minutes=%d loop_ns=%.1f song_ns=%.1f bar_lines_taken=%lld\n", minutes, loop,
                withSong, static_cast<long long>(taken));

    TRhythm rhythm;
    auto start = Clock::now();
    const ExportBars bars = songBars(rhythm, song(99), parts());
    const double barsMs = msSince(start);
    start = Clock::now();
    const std::vector<std::uint8_t> midi = patternMidiFile(bars, {});
    const double midiMs = msSince(start);
    start = Clock::now();
    const std::vector<int64_t> frames = exportStepFrames(bars, {}, 48000);
    const double framesMs = msSince(start);
    std::printf(
        "export: bars=%zu songbars_ms=%.2f midi_ms=%.2f midi_bytes=%zu frames_ms=%.2f wav_frames=%lld\n",
        bars.size(), barsMs, midiMs, midi.size(), framesMs, static_cast<long long>(frames.back()));
    return 0;
}
