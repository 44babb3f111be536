// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tempo as a Standard MIDI File: format 0, one track with the tempo and the end of the track,
// both at time 0, 4 ticks per quarter note. Always 33 bytes.
#include <array>
#include <cstdint>
#include <string>

constexpr std::size_t TempoMidiFileSize = 33;
using TempoMidiFileBytes = std::array<std::uint8_t, TempoMidiFileSize>;

// Microseconds per quarter note, 60000000.0 / tempo truncated toward zero, at most the largest
// value the tempo event holds (0xFFFFFF). The tempo must not be 0.
std::uint32_t microsecondsPerQuarter(std::uint16_t tempo);

TempoMidiFileBytes tempoMidiFile(std::uint16_t tempo);

// Writes the file beside `path` and renames it over `path` when complete; throws
// platform::FileError, and std::invalid_argument for a tempo of 0.
void writeTempoMidiFile(const std::string& path, std::uint16_t tempo);

// The message for a tempo that gives no file.
inline constexpr const char* ZeroTempoMessage =
    "Das Tempo ist 0: daraus lässt sich keine MIDI-Datei schreiben.";
