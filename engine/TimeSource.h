// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whose beat the steps follow. A source of time (a Link session, JACK transport, a MIDI clock
// coming in) says, on the program's clock (CLOCK_MONOTONIC in ns, the one of
// platform::monotonicNowNs), which beat falls when, at what tempo, and whether it plays. Beats
// are quarter notes on the source's own count; a bar line falls wherever the beat is a whole
// multiple of the bar's length in quarter notes (the quantum). Plain C++: the sources live in
// the platform and are handed in as this interface, so no Link or JACK type reaches the engine.
#include <cmath>
#include <cstdint>

// A source's timeline as one pass sees it: straight from the anchor at one tempo, until the next
// capture says otherwise (a tempo change, a jump of the beat).
struct Timeline {
    bool Present = false;   // the source is there: peers, a transport master, clocks arriving
    bool Playing = false;
    double Tempo = 120.0;    // quarter notes per minute, as the source has it (not folded)
    int64_t AnchorNs = 0;    // a moment on the program's clock ...
    double AnchorBeat = 0;   // ... and the source's beat at that moment

    double BeatAtTime(int64_t ns) const {
        return AnchorBeat + static_cast<double>(ns - AnchorNs) * Tempo / 60e9;
    }
    int64_t TimeAtBeat(double beat) const {
        return AnchorNs + std::llround((beat - AnchorBeat) * 60e9 / Tempo);
    }
};

class TimeSource {
public:
    virtual ~TimeSource() = default;
    // The window thread, once per sequencer pass: the timeline as it stands at nowNs. Never
    // blocks, never allocates.
    virtual Timeline Capture(int64_t nowNs) = 0;
    // What the user does here, offered to the source; one that cannot be told (a MIDI clock
    // coming in) ignores it. Window thread.
    virtual void ProposeTempo(double tempo, int64_t atNs) = 0;
    virtual void ProposePlaying(bool playing, int64_t atNs) = 0;
    // Put `beat` at atNs, or, where others play, the next time the phase within quantum
    // matches (Link's requestBeatAtTime).
    virtual void ProposeBeatAtTime(double beat, int64_t atNs, double quantum) = 0;
};
