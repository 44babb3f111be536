// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pieces every Standard MIDI File this program writes shares: the header chunk of a format 0
// file with its one track, the start of the track chunk, and the tempo and end-of-track events
// (without their delta-times). Numbers are big-endian, as the standard prescribes.
#include <array>
#include <cstdint>

using MidiHeaderChunk = std::array<std::uint8_t, 14>;
using MidiTrackChunkStart = std::array<std::uint8_t, 8>;
using MidiTempoEvent = std::array<std::uint8_t, 6>;

constexpr MidiHeaderChunk midiHeaderChunk(std::uint16_t ticksPerQuarter) {
    return {
        'M',
        'T',
        'h',
        'd',
        0x00,
        0x00,
        0x00,
        0x06,   // header chunk, 6 bytes of data
        0x00,
        0x00,   // format 0
        0x00,
        0x01,   // one track
        static_cast<std::uint8_t>(ticksPerQuarter >> 8),
        static_cast<std::uint8_t>(ticksPerQuarter),
    };
}

constexpr MidiTrackChunkStart midiTrackChunkStart(std::uint32_t dataLength) {
    return {
        'M',
        'T',
        'r',
        'k',
        static_cast<std::uint8_t>(dataLength >> 24),
        static_cast<std::uint8_t>(dataLength >> 16),
        static_cast<std::uint8_t>(dataLength >> 8),
        static_cast<std::uint8_t>(dataLength),
    };
}

// Only the low three bytes of `microsecondsPerQuarter` fit the event.
constexpr MidiTempoEvent midiTempoEvent(std::uint32_t microsecondsPerQuarter) {
    return {
        0xFF,
        0x51,
        0x03,
        static_cast<std::uint8_t>(microsecondsPerQuarter >> 16),
        static_cast<std::uint8_t>(microsecondsPerQuarter >> 8),
        static_cast<std::uint8_t>(microsecondsPerQuarter),
    };
}

inline constexpr std::array<std::uint8_t, 3> MidiEndOfTrackEvent = {0xFF, 0x2F, 0x00};
