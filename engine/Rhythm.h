// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TRhythm: the rhythm being played and edited. Six rows (hi-hat, snare, bass drum,
// accompaniment 1, accompaniment 2, click), each a step mask with a note and a velocity; the
// tempo with its derived step interval; the sequencer's position in the bar; the MIDI channel.
// The main window owns the one instance, Rhythm; every other subsystem reads and writes its
// fields directly. Only the tempo, the channel and the meter are set through operations.
#include "engine/Meter.h"

#include <cstdint>

class TRhythm {
public:
    TRhythm();

    uint16_t HiHatPattern = 0x5555;
    uint16_t SnarePattern = 0x1010;
    uint16_t BassDrumPattern = 0x1111;
    uint16_t Accomp1Pattern = 0;
    uint16_t Accomp2Pattern = 0;
    uint16_t ClickPattern = 0x1111;

    int16_t HiHatNote = 42;
    int16_t SnareNote = 38;
    int16_t BassDrumNote = 36;
    int16_t Accomp1Note = NoInstrumentNote;
    int16_t Accomp2Note = NoInstrumentNote;
    int16_t ClickNote = 37;

    int16_t HiHatVelocity = 127;
    int16_t SnareVelocity = 127;
    int16_t BassDrumVelocity = 127;
    int16_t Accomp1Velocity = 127;
    int16_t Accomp2Velocity = 127;
    int16_t ClickVelocity = 127;

    uint16_t Tempo = 120;           // beats per minute, 45..180 from the tempo control
    double StepInterval = 15.625;   // 1/32 beat in ms; only the constructor and SetTempo change it
    // Milliseconds of counted time at which the last step was taken. 64-bit so that playback
    // keeps time however long it runs without a rewind.
    int64_t LastStepTime = 0;
    int32_t Step = 0;       // last step taken, 1..BarMeter.Steps; 0 = none since start or rewind
    int16_t Channel = 10;   // MIDI channel 1..16 of all six rows
    // The meter chosen (the grid, the exports and own patterns show it), and the one of the bar
    // playing: the sequencer takes Meter over at each bar line, so a change never cuts a bar.
    ::Meter Meter;
    ::Meter BarMeter;

    // Tempo := tempo and StepInterval recomputed from it. tempo must not be 0.
    void SetTempo(uint16_t tempo);
    void SetChannel(int16_t channel);
    // Meter := the playable form of meter (see PlayableMeter); before the first step after a
    // start or rewind BarMeter too, else from the next bar line.
    void SetMeter(const ::Meter& meter);

    // The note of the instrument table's "no Instrument" entry; never sent.
    static constexpr int16_t NoInstrumentNote = 999;
};

// The step interval for a tempo, computed as beats/s, then ms/beat, then /32.
double StepIntervalFor(uint16_t tempo);
// The tempo a step interval plays, the inverse of StepIntervalFor (0 for none). Tempo itself
// may say otherwise: an own pattern recalled from a file made elsewhere writes it directly.
uint16_t TempoFor(double stepInterval);
// The length of a step in whole milliseconds: StepInterval x 8 rounded to nearest, ties to even.
int32_t StepThreshold(double stepInterval);
