// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the pattern exports play: the choices of the export (bars, Click and Intro boxes,
// groove) and the note-ons of every step, in the order the sequencer sends them (click, hi-hat,
// snare, bass drum, accompaniment 1, 2), for the MIDI file and the audio file alike. The bars are
// those of the rhythm's Meter: its steps only, the click on its beats. A song's export plays its
// bars, each with the rows and meter that the song gives it.
#include "engine/Groove.h"
#include "engine/Rhythm.h"
#include "engine/Song.h"

#include <cstdint>
#include <vector>

struct PatternExportOptions {
    int bars = 4;           // 1..64, not counting the count-in
    bool click = false;     // the Click box: the click on its steps in every bar
    bool countIn = false;   // the Intro box: one bar of click alone first
    Groove groove{};        // the Groove menu's swing and accent
};

constexpr int PatternExportMinBars = 1;
constexpr int PatternExportMaxBars = 64;

struct PatternNote {
    int32_t step;   // 0-based from the export's first step
    uint8_t note;
    int16_t velocity;   // as the row holds it: each export decides what it makes of 0 or >127
};

// All steps of the export in bars of `meter`, the count-in bar included.
int patternTotalSteps(const PatternExportOptions& options, const Meter& meter);

// The bars an export plays, each the rhythm as it plays that bar (its Meter the bar's).
using ExportBars = std::vector<TRhythm>;
// The rhythm options.bars times. Throws std::invalid_argument for bars outside 1..64.
ExportBars patternBars(const TRhythm& rhythm, const PatternExportOptions& options);
// One pass through the song from its top, as the sequencer plays it from `rhythm` (parts as
// SongPlayer::SetSong takes them). None when no entry has its own pattern.
ExportBars songBars(const TRhythm& rhythm, const Song& song, std::vector<SongPart> parts);
// The playable meter of each bar of the export, the count-in's (the first bar's) first.
std::vector<Meter> exportMeters(const ExportBars& bars, const PatternExportOptions& options);

// The note-ons by step. Rows with the "no Instrument" note (or any note outside 0..127) are
// left out. Throws std::invalid_argument for bars outside 1..64.
std::vector<PatternNote> patternNotes(const TRhythm& rhythm, const PatternExportOptions& options);
// The same for the bars given (options.bars is not read). Throws std::invalid_argument for none.
std::vector<PatternNote> patternNotes(const ExportBars& bars, const PatternExportOptions& options);
