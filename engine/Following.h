// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Playing on someone else's beat. While a source of time is followed, each step's moment comes
// from the source's timeline: the first bar's first step on the source's bar line (a beat that
// is a whole multiple of the bar's length in quarter notes), each later bar where the one before
// it ends (so a bar of another meter is never cut), the other steps at their exact
// fractions of the bar (swung as the groove says), at the source's tempo folded by octaves into
// the range of the tempo control. The sequencer's pass finds the step due and sends it stamped
// with that moment, less the device's output latency, so that it is heard on the beat.
#include "engine/Groove.h"
#include "engine/Meter.h"
#include "engine/TimeSource.h"

#include <cstdint>

constexpr double LowestTempo = 45.0;
constexpr double HighestTempo = 180.0;

// The tempo folded by octaves into LowestTempo..HighestTempo (200 -> 100, 30 -> 60), so that
// every beat played falls on one of the source's beats. Every follower folds with this.
double FoldedTempo(double tempo);

// The bar's length in quarter notes, the quantum of the bar lines: 4/4: 4, 3/4 and 6/8: 3,
// 7/8: 3.5, the triplet grid by its bar (12/8: 4).
double BarQuarters(const Meter& meter);

// Where step i (0..meter.Steps) of the bar starts, in quarter notes after the bar line; i =
// Steps is the bar's length. The swing moves the steps as it does the free-running ones.
double StepQuarters(const Groove& groove, const Meter& meter, int i);

// A source's timeline as the steps follow it: in quarter notes of the folded tempo, on the
// moments the steps are sent (the moment heard less the device's latency).
struct FollowedTimeline {
    Timeline Source;
    double Ratio = 1.0;   // folded tempo / source tempo: quarter notes played per source beat
    int64_t LatencyNs = 0;

    explicit FollowedTimeline(const Timeline& source, int64_t latencyNs = 0);
    double Tempo() const { return Source.Tempo * Ratio; }
    // The beat heard at sendNs + latency.
    double BeatAt(int64_t sendNs) const { return Source.BeatAtTime(sendNs + LatencyNs) * Ratio; }
    // When to send what is to be heard on `beat`.
    int64_t SendTimeOf(double beat) const { return Source.TimeAtBeat(beat / Ratio) - LatencyNs; }
};

// The sequencer's side of following: which source, the device's latency, and which step was
// taken last on the source's beat count. The window owns it and hands it to every pass.
class Following {
public:
    TimeSource* Source = nullptr;   // nullptr: free-running whole-millisecond steps, as always
    int64_t LatencyNs = 0;          // the current device's constant output latency

    bool Active() const { return Source != nullptr; }

    // Play: asks the source for our start (beat 0, or the count-in bar before it) at nowNs or,
    // where others play, at the next bar line of `meter`; steps are taken from there on.
    void Start(const Meter& meter, bool countIn, int64_t nowNs);
    // Following begins while the steps play (the source is switched on, or Play comes from the
    // source): steps are taken from the first that begins at nowNs or later.
    void Join(int64_t nowNs);

    // The pass, with the timeline captured for it: the step due by nowNs in the bar of
    // `meter` that the last step belongs to (or of `nextMeter` from a bar line on). Returns
    // false when none is due (nor any while the source is not Present); else fills what the
    // sequencer takes. Of several steps due (a stalled pass) only the last is taken.
    struct Due {
        int32_t Step = 0;      // 1..Steps of the bar
        bool NewBar = false;   // the bar of `nextMeter` begins with it
        double Beat = 0;       // the step's beat
        int64_t SendNs = 0;    // its exact send time
        uint32_t LateNs = 0;   // how long before nowNs that was
    };
    bool StepDue(const FollowedTimeline& timeline, int64_t nowNs, const Groove& groove, const Meter& meter,
                 const Meter& nextMeter, Due& due);

    double LastBeat() const { return last_; }

private:
    bool placed_ = false;      // a step taken since Start or Join
    double from_ = 0;          // before the first step: the earliest beat it may be on ...
    int64_t fromNs_ = 0;       // ... and the earliest moment it may be sent
    double last_ = 0;          // the beat of the step taken last
    double lastBarBeat_ = 0;   // the bar line of that step
};
