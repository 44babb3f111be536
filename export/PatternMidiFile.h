// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The current rhythm as a Standard MIDI File that other programs can play and edit: format 0,
// tempo, 4/4 time signature, track name, and the rows as notes for a number of bars, each note
// ending one step after it starts.
#include <cstdint>
#include <string>
#include <vector>

class TRhythm;

struct PatternExportOptions {
    int bars = 4;           // 1..64, not counting the count-in
    bool click = false;     // the Click box: the click on its steps in every bar
    bool countIn = false;   // the Intro box: one bar of click alone first
};

constexpr int PatternExportMinBars = 1;
constexpr int PatternExportMaxBars = 64;
constexpr std::uint16_t PatternTicksPerQuarter = 96;
constexpr std::uint16_t PatternTicksPerStep = PatternTicksPerQuarter / 4;

// Rows with the "no Instrument" note (or any note outside 0..127) and rows of velocity 0 are
// left out. Throws std::invalid_argument for a tempo of 0 or bars outside 1..64.
std::vector<std::uint8_t> patternMidiFile(const TRhythm& rhythm, const PatternExportOptions& options);

// Written beside `path` and renamed over it when complete; throws platform::FileError.
void writePatternMidiFile(const std::string& path, const TRhythm& rhythm,
                          const PatternExportOptions& options);
