// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A song: own patterns played one after the other, each for a number of bars, the last of them
// optionally replaced by a fill (another own pattern). At its end it starts again, or stops.
// The player takes, on the bar line, what the next bar plays into the rhythm, as recalling the
// own pattern would (its rows, instruments and meter; the tempo stays the window's). Only at an
// entry's first bar and at its fill: edits made while an entry repeats play on in its later bars.
#include "engine/EditState.h"
#include "engine/Meter.h"
#include "engine/Rhythm.h"

#include <array>
#include <cstdint>
#include <vector>

struct SongEntry {
    int Record = 1;    // the own pattern's number in the list, 1..
    int Repeats = 1;   // bars, MinSongRepeats..MaxSongRepeats
    int Fill = 0;      // the own pattern that replaces the last bar; 0: none
    bool operator==(const SongEntry&) const = default;
};

constexpr int MinSongRepeats = 1;
constexpr int MaxSongRepeats = 99;

struct Song {
    std::vector<SongEntry> Entries;
    bool StopAtEnd = false;   // "Am Ende anhalten"
    bool operator==(const Song&) const = default;

    int64_t Bars() const;   // of one pass through the song
    // The record `record` is gone: its entries go, fills of it are dropped, the records after it
    // move up by one.
    void RecordRemoved(int record);
    bool Uses(int record) const;
};

// What a song bar takes from its own pattern, in the rows' order (RhythmRows).
struct SongPart {
    std::array<uint16_t, EditRowCount> Masks{};
    // The instrument table's entry and its note; an entry outside the table (-1) leaves the
    // row's instrument as it is, as a recall does.
    std::array<int, EditRowCount> Instruments{-1, -1, -1, -1, -1};
    std::array<int16_t, EditRowCount> Notes{};
    ::Meter Meter;
};

// Where the song stands: entry 0.. of the song, bar 1..Repeats of that entry.
struct SongPlace {
    int Entry = -1;   // -1: no bar of the song played yet
    int Bar = 0;
    bool Fill = false;
    bool operator==(const SongPlace&) const = default;
};

// What happened at a bar line.
enum class SongBarLine {
    Kept,      // the bar goes on with what the rhythm holds (a later bar of an entry)
    Taken,     // an own pattern went into the rhythm: the window shows it
    CountIn,   // the count-in took the meter of the song's first bar
    Ended,     // the song is over and stops: no step is taken
};

class SongPlayer {
public:
    bool On = false;   // "Song spielen"

    // The song and the parts of the own patterns (parts[record - 1]). Not on the pass: it
    // allocates. Entries naming no part are passed over.
    void SetSong(const ::Song& song, std::vector<SongPart> parts);
    const ::Song& Song() const { return song_; }

    // The next bar line starts entry `entry` (Home: 0).
    void Restart(int entry = 0);
    // A bar line is crossed: the next bar's part into the rhythm's rows and meter. countIn: the
    // bar is the count-in, which takes the meter of the song's next bar and is not counted.
    SongBarLine BarLine(TRhythm& rhythm, bool countIn);

    SongPlace Playing() const { return playing_; }
    // The part the last bar line took, nullptr before the first.
    const SongPart* TakenPart() const { return taken_; }
    int Entries() const { return static_cast<int>(song_.Entries.size()); }
    int RepeatsOf(int entry) const;

private:
    const SongPart* partOf(int record) const;
    // The place after `place`; Entry == Entries() past the song's end. An entry without a part
    // is passed over.
    SongPlace after(SongPlace place) const;
    SongPlace firstFrom(int entry) const;
    SongPlace withFill(SongPlace place) const;   // Fill set as the entry's last bar has it
    // The part the bar at `place` takes, nullptr where it keeps what plays.
    const SongPart* takes(SongPlace place) const;

    ::Song song_;
    std::vector<SongPart> parts_;
    SongPlace playing_;
    SongPlace next_{0, 1, false};
    bool ended_ = false;
    const SongPart* taken_ = nullptr;
};
