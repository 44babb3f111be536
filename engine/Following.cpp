// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Following.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Two beats this close are one: far below a microsecond at any tempo.
constexpr double SameBeat = 1e-9;
// A sixty-fourth note: far more than a clock's jitter moves its beat, far less than a step.
constexpr double JumpedBack = 1.0 / 16;
// A step length in whole milliseconds at which every swung and triplet step start is exact.
constexpr int32_t ExactThreshold = 150;
constexpr double ExactQuarter = StepsPerBeat * ExactThreshold;

}   // namespace

double FoldedTempo(double tempo) {
    if (!(tempo > 0) || !std::isfinite(tempo)) return tempo;
    while (tempo > HighestTempo) tempo /= 2;
    while (tempo < LowestTempo) tempo *= 2;
    return tempo;
}

double BarQuarters(const Meter& meter) { return double(meter.Steps) / QuarterSteps(meter); }

double StepQuarters(const Groove& groove, const Meter& meter, int i) {
    return double(BarStepTime(ExactThreshold, groove, meter, i)) / ExactQuarter;
}

FollowedTimeline::FollowedTimeline(const Timeline& source, int64_t latencyNs)
    : Source(source),
      Ratio(source.Tempo > 0 ? FoldedTempo(source.Tempo) / source.Tempo : 1.0),
      LatencyNs(latencyNs) {}

void Following::Start(const Meter& meter, bool countIn, int64_t nowNs) {
    Join(nowNs);
    from_ = countIn ? -BarQuarters(meter) : 0.0;
    if (!Source) return;
    const FollowedTimeline timeline(Source->Capture(nowNs), LatencyNs);
    Source->ProposeBeatAtTime(from_ / timeline.Ratio, nowNs + LatencyNs, BarQuarters(meter) / timeline.Ratio);
}

void Following::Join(int64_t nowNs) {
    placed_ = false;
    from_ = -std::numeric_limits<double>::infinity();
    fromNs_ = nowNs;
}

bool Following::StepDue(const FollowedTimeline& timeline, int64_t nowNs, const Groove& groove,
                        const Meter& meter, const Meter& nextMeter, Due& due) {
    // A source that is not there (its clocks stopped coming) has no beat to step on.
    if (!timeline.Source.Present) return false;
    const double beat = timeline.BeatAt(nowNs);
    double barBeat = 0;
    int i = 0;
    const auto stepIn = [&](const Meter& m) {
        i = m.Steps - 1;
        while (i > 0 && StepQuarters(groove, m, i) > beat - barBeat + SameBeat) --i;
    };
    const auto locate = [&](const Meter& m) {
        const double q = BarQuarters(m);
        barBeat = std::floor((beat + SameBeat) / q) * q;
        stepIn(m);
    };
    // A beat well before the step taken last: someone put the source's beat back. Less is an
    // estimate mended (a MIDI clock's beat, fitted anew at each clock, may step back by its
    // jitter): the step taken stays taken, and the next comes on.
    const bool back = placed_ && beat < last_ - JumpedBack;
    bool newBar = true;
    if (placed_ && !back) {
        // Each bar begins where the one before it ends, whatever their meters (a song's bars, a
        // meter chosen while playing), so none is cut short; the beat jumping on past the next
        // bar finds its bar line anew.
        const double barEnd = lastBarBeat_ + BarQuarters(meter);
        newBar = beat + SameBeat >= barEnd;
        if (!newBar) {
            barBeat = lastBarBeat_;
            stepIn(meter);
        } else if (beat + SameBeat < barEnd + BarQuarters(nextMeter)) {
            barBeat = barEnd;
            stepIn(nextMeter);
        } else {
            locate(nextMeter);
        }
    } else {
        locate(nextMeter);
    }
    const double stepBeat = barBeat + StepQuarters(groove, newBar ? nextMeter : meter, i);
    const int64_t sendNs = timeline.SendTimeOf(stepBeat);
    // The first step: none before our start, none that began before Play or joining.
    if (placed_ ? !back && stepBeat <= last_ + SameBeat : stepBeat < from_ - SameBeat || sendNs < fromNs_)
        return false;
    placed_ = true;
    last_ = stepBeat;
    lastBarBeat_ = barBeat;
    due.Step = i + 1;
    due.NewBar = newBar;
    due.Beat = stepBeat;
    due.SendNs = sendNs;
    due.LateNs = static_cast<uint32_t>(std::clamp<int64_t>(nowNs - due.SendNs, 0, UINT32_MAX));
    return true;
}
