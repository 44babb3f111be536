// SPDX-License-Identifier: GPL-3.0-or-later
#include "PatternNotes.h"

#include "engine/Rhythm.h"

#include <stdexcept>

// Turns a rhythm or a song into the bars to export, and those bars into note-ons by step.
// patternBars or songBars supplies one rhythm per bar, exportMeters puts the count-in's meter in
// front, and patternNotes walks these meters with one step number running through them all. For
// bars of a single meter the length follows directly: 4 bars of 16 steps and a count-in make 80
// steps.
int patternTotalSteps(const PatternExportOptions& options, const Meter& meter) {
    return ((options.countIn ? 1 : 0) + options.bars) * meter.Steps;
}

ExportBars patternBars(const TRhythm& rhythm, const PatternExportOptions& options) {
    if (options.bars < PatternExportMinBars || options.bars > PatternExportMaxBars)
        throw std::invalid_argument("bars outside 1..64");
    return ExportBars(std::size_t(options.bars), rhythm);
}

ExportBars songBars(const TRhythm& rhythm, const Song& song, std::vector<SongPart> parts) {
    Song once = song;
    once.StopAtEnd = true;   // one pass: the bar line after its last bar ends it
    SongPlayer player;
    player.On = true;
    player.SetSong(once, std::move(parts));
    player.Restart();
    // One copy runs through the whole loop, so whatever a bar line leaves in it carries on into
    // the next bar; each push_back stores its state for that bar.
    TRhythm r = rhythm;
    ExportBars bars;
    while (player.BarLine(r, false) != SongBarLine::Ended) {
        if (player.Playing().Entry < 0) break;   // nothing to play
        r.BarMeter = PlayableMeter(r.Meter);
        bars.push_back(r);
    }
    return bars;
}

std::vector<Meter> exportMeters(const ExportBars& bars, const PatternExportOptions& options) {
    std::vector<Meter> meters;
    if (bars.empty()) return meters;
    // Makes the result one longer than bars, which patternNotes allows for in its index.
    if (options.countIn) meters.push_back(PlayableMeter(bars.front().Meter));
    for (const TRhythm& bar : bars) meters.push_back(PlayableMeter(bar.Meter));
    return meters;
}

std::vector<PatternNote> patternNotes(const TRhythm& rhythm, const PatternExportOptions& options) {
    return patternNotes(patternBars(rhythm, options), options);
}

std::vector<PatternNote> patternNotes(const ExportBars& bars, const PatternExportOptions& options) {
    if (bars.empty()) throw std::invalid_argument("no bars");
    const std::vector<Meter> meters = exportMeters(bars, options);
    std::vector<PatternNote> notes;
    int s = 0;
    for (std::size_t b = 0; b < meters.size(); ++b) {
        const bool inCountIn = options.countIn && b == 0;
        // With a count-in, meters[1] belongs to bars[0]; the count-in itself takes its click from
        // the first bar too.
        const TRhythm& rhythm = bars[inCountIn ? 0 : b - (options.countIn ? 1 : 0)];
        struct Row {
            std::uint16_t mask;
            std::int16_t note;
            std::int16_t velocity;
        };
        const Row rows[] = {
            {rhythm.HiHatPattern, rhythm.HiHatNote, rhythm.HiHatVelocity},
            {rhythm.SnarePattern, rhythm.SnareNote, rhythm.SnareVelocity},
            {rhythm.BassDrumPattern, rhythm.BassDrumNote, rhythm.BassDrumVelocity},
            {rhythm.Accomp1Pattern, rhythm.Accomp1Note, rhythm.Accomp1Velocity},
            {rhythm.Accomp2Pattern, rhythm.Accomp2Note, rhythm.Accomp2Velocity},
        };
        const Meter& meter = meters[b];
        const std::uint16_t clickMask = ClickMaskFor(rhythm, meter);
        // Only i starts again with each bar: after a first bar of 12 steps, the second begins at s
        // = 12.
        for (int i = 0; i < meter.Steps; ++i, ++s) {
            const auto bit = static_cast<std::uint16_t>(1u << i);
            // Click and rows pass the same test. The range is checked before the cast to 8 bits,
            // which would turn a note of 300 into 44.
            auto start = [&](const Row& r) {
                if ((r.mask & bit) && r.note >= 0 && r.note <= 127)
                    notes.push_back({s, static_cast<std::uint8_t>(r.note), r.velocity});
            };
            if (options.click || inCountIn)
                start({clickMask, ClickNoteFor(rhythm, options.groove, i + 1), rhythm.ClickVelocity});
            if (!inCountIn)
                for (const Row& row : rows) start(row);
        }
    }
    return notes;
}
