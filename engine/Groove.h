// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The groove of playback: swing (how much later the off-beat steps fall) and the accent on
// the bar's first click. A Groove of its defaults plays the straight grid: every step one
// StepThreshold long, the click on ClickNote. The sequencer and the pattern export both take
// their step times, click steps and click notes from here, in the bar of a meter: the swing
// falls on the bar's whole beats (a beat that the bar line cuts short plays straight), and the
// triplet grid plays straight, three steps to the beat.
#include "engine/Meter.h"

#include <cstdint>

class TRhythm;

struct Groove {
    // The swing share s in percent: the first of each swung pair of steps lasts 2s of the
    // pair's length. 50 is straight; the menu offers 50, 55, 60 and 67.
    int SwingPercent = 50;
    bool SwingSixteenths = false;   // false: the eighths are swung; true: the sixteenths
    bool AccentOne = false;         // the click on step 1 plays AccentClickNote
};

constexpr int StraightSwingPercent = 50;
constexpr int StepsPerBeat = 4;
// General MIDI's Hi Wood Block, which stands out of the click on the other beats.
constexpr int16_t AccentClickNote = 76;

// When step k (0..3) of a beat starts, in whole milliseconds after the beat's first step,
// with steps of stepThreshold ms; k = 4 is the next beat's first step (4 x stepThreshold).
// Rounded to nearest, ties to even.
int32_t SwungStepStart(int32_t stepThreshold, const Groove& groove, int k);

// When step k (0..QuarterSteps) of a beat of the meter starts, in milliseconds after the beat's
// first step: SwungStepStart for a whole beat of sixteenths, k steps for one the bar line cuts
// short, the triplets 4/3 steps apart (to nearest, ties to even).
int32_t BeatStepStart(int32_t stepThreshold, const Groove& groove, const Meter& meter, int k, bool wholeBeat);

// When step i (0..meter.Steps) of a bar starts, in milliseconds after the bar's first step;
// i = Steps is the bar's length.
int64_t BarStepTime(int32_t stepThreshold, const Groove& groove, const Meter& meter, int i);

// When step s (0-based, counted on over bars from a first step at 0) starts, in milliseconds:
// the swung lengths of the steps before it added up, as the sequencer waits them.
int64_t SwungStepTime(int32_t stepThreshold, const Groove& groove, int64_t s, const Meter& meter = {});

// How long step `step` (1..Steps) of the bar lasts, up to the start of the next step: the time
// the sequencer waits after taking it. A step outside 1..Steps (0 after a rewind) counts as
// the bar's last, the step before the bar's first.
int32_t SwungStepLength(int32_t stepThreshold, const Groove& groove, int32_t step, const Meter& meter = {});

// The steps of the bar the click falls on: the rhythm's ClickPattern in the plain 4/4 bar, the
// meter's beats in any other.
uint16_t ClickMaskFor(const TRhythm& rhythm, const Meter& meter);

// The note the click plays on step `step` (1..16).
int16_t ClickNoteFor(const TRhythm& rhythm, const Groove& groove, int32_t step);
