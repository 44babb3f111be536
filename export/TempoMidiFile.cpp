// SPDX-License-Identifier: GPL-3.0-or-later
#include "TempoMidiFile.h"

#include "MidiFileParts.h"
#include "platform/files/RecordFile.h"

#include <algorithm>
#include <stdexcept>

// Turns a tempo into the bytes of a small MIDI file and puts them on disk. Data flows one way: the
// tempo becomes microseconds per quarter note, these go into the tempo event, the header, track
// start and events are laid end to end in a fixed array, and the array goes to the file writer. A
// tempo of 0 throws in the first step, before a writer is made for the path.
std::uint32_t microsecondsPerQuarter(std::uint16_t tempo) {
    if (tempo == 0) throw std::invalid_argument(ZeroTempoMessage);
    constexpr std::uint32_t Largest = 0xFFFFFF;   // the tempo event has three bytes
    const auto t = static_cast<std::uint32_t>(60000000.0 / static_cast<double>(tempo));
    // Only tempos 1 to 3 reach the limit: 3 gives 20000000 and is cut to 16777215, 4 gives
    // 15000000 and fits, 120 gives 500000.
    return t > Largest ? Largest : t;
}

TempoMidiFileBytes tempoMidiFile(std::uint16_t tempo) {
    constexpr std::uint16_t TicksPerQuarter = 4;
    constexpr std::uint8_t AtZero = 0x00;   // the delta-time before each event
    const MidiTempoEvent tempoEvent = midiTempoEvent(microsecondsPerQuarter(tempo));
    const MidiHeaderChunk header = midiHeaderChunk(TicksPerQuarter);
    // The track's length counts the one-byte delta-time in front of each event, hence the two
    // ones.
    const MidiTrackChunkStart track = midiTrackChunkStart(1 + tempoEvent.size() + 1 +
                                                          MidiEndOfTrackEvent.size());

    // The copies below check no bounds; this sum proves at compile time that the parts fill the
    // array exactly.
    static_assert(std::tuple_size_v<MidiHeaderChunk> + std::tuple_size_v<MidiTrackChunkStart> + 1 +
                      std::tuple_size_v<MidiTempoEvent> + 1 + MidiEndOfTrackEvent.size() ==
                  TempoMidiFileSize);
    TempoMidiFileBytes file{};
    auto out = std::copy(header.begin(), header.end(), file.begin());
    out = std::copy(track.begin(), track.end(), out);
    *out++ = AtZero;
    out = std::copy(tempoEvent.begin(), tempoEvent.end(), out);
    *out++ = AtZero;
    std::copy(MidiEndOfTrackEvent.begin(), MidiEndOfTrackEvent.end(), out);
    return file;
}

void writeTempoMidiFile(const std::string& path, std::uint16_t tempo) {
    const TempoMidiFileBytes bytes = tempoMidiFile(tempo);
    platform::AtomicFileWriter file(path);
    file.write(bytes);
    file.commit();
}
