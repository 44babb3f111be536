// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The current rhythm as a Standard MIDI File that other programs can play and edit: format 0,
// tempo, the meter's time signature, track name, and the rows as notes for a number of bars of
// the meter, each note ending one step after it starts. The steps fall as the sequencer plays
// them: at the tempo that plays (the step interval's, not Tempo) and with the same swing and
// click accent.
#include "export/PatternNotes.h"

#include <cstdint>
#include <string>
#include <vector>

class TRhythm;

constexpr std::uint16_t PatternTicksPerQuarter = 96;
// A swung rhythm's steps fall between 96ths; ten times finer places them within 0.3 ms at 120.
constexpr std::uint16_t PatternSwungTicksPerQuarter = 960;

// Rows with the "no Instrument" note (or any note outside 0..127) and rows of velocity 0 are
// left out. Throws std::invalid_argument for a rhythm without a tempo or bars outside 1..64.
std::vector<std::uint8_t> patternMidiFile(const TRhythm& rhythm, const PatternExportOptions& options);

// The bars given (a song's), a time signature where the meter changes. Throws
// std::invalid_argument for none.
std::vector<std::uint8_t> patternMidiFile(const ExportBars& bars, const PatternExportOptions& options);

// Written beside `path` and renamed over it when complete; throws platform::FileError.
void writePatternMidiFile(const std::string& path, const TRhythm& rhythm,
                          const PatternExportOptions& options);
void writePatternMidiFile(const std::string& path, const ExportBars& bars,
                          const PatternExportOptions& options);
