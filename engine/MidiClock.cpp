// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/MidiClock.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr int64_t NsPerMs = 1'000'000;

int64_t beatNsFor(int32_t stepThreshold) { return int64_t{StepsPerBeat} * stepThreshold * NsPerMs; }

// gap is at least half of the interval beatNs / 24.
bool halfIntervalApart(int64_t gapNs, int64_t beatNs) { return 2 * ClocksPerBeat * gapNs >= beatNs; }

}   // namespace

int ClocksPerStepOf(const Meter& meter) { return ClocksPerBeat / QuarterSteps(meter); }

uint16_t SongPositionOf(int64_t sixteenths, const Meter& meter) {
    const int64_t barClocks = int64_t{meter.Steps} * ClocksPerStepOf(meter);
    // The fewest bars that make whole sixteenths: one bar unless a triplet bar ends inside one.
    const int64_t bars = barClocks % ClocksPerStep == 0
                             ? 1
                             : ClocksPerStep / std::gcd(barClocks, int64_t{ClocksPerStep});
    const int64_t unit = bars * barClocks / ClocksPerStep;
    const int64_t wrap = unit > 0 && unit <= SongPositions ? SongPositions - SongPositions % unit
                                                           : SongPositions;
    return static_cast<uint16_t>(sixteenths % wrap);
}

void MidiClock::SetEnabled(bool on, TMidiDevice* device) {
    if (on == enabled_) return;
    if (!on) stop(device);
    enabled_ = on;
    // Half a step of clocks would put the receiver off the grid: wait for the next step.
    placed_ = false;
}

void MidiClock::Play(TMidiDevice* device) {
    passSincePlay_ = false;
    if (!enabled_ || receiverRunning_) return;
    if (atTop_) {
        if (device) device->RealTime(StartMessage);
    } else {
        // On at the next whole step: what is left of the step playing at the pause is not clocked.
        // A triplet step may begin inside a sixteenth: the receiver starts at the sixteenth before
        // and the clocks between come first.
        const int64_t sixteenths = stepClocks_ / ClocksPerStep;
        next_ = sixteenths * ClocksPerStep;
        if (device) {
            device->SongPosition(SongPositionOf(sixteenths, meter_));
            device->RealTime(ContinueMessage);
        }
    }
    receiverRunning_ = true;
}

void MidiClock::Pause(TMidiDevice* device) { stop(device); }

void MidiClock::Rewind(TMidiDevice* device) {
    stop(device);
    if (enabled_ && device) device->SongPosition(0);
    atTop_ = true;
    stepClocks_ = 0;
    next_ = 0;
    placed_ = false;
}

void MidiClock::DeviceChanging(TMidiDevice* old) {
    if (!enabled_ || !receiverRunning_ || !old) return;
    old->RealTime(StopMessage);
}

void MidiClock::StepTaken(int32_t step, int64_t nowMs, int32_t stepThreshold, TMidiDevice* device,
                          const Meter& meter) {
    pass(nowMs, stepThreshold, step, meter, device);
}

void MidiClock::Between(int64_t nowMs, int32_t stepThreshold, TMidiDevice* device, const Meter& meter) {
    pass(nowMs, stepThreshold, 0, meter, device);
}

void MidiClock::Followed(int32_t step, double stepBeat, const Meter& meter, const FollowedTimeline& timeline,
                         int64_t nowNs, TMidiDevice* device) {
    if (!following_) placed_ = false;
    following_ = true;
    if (step != 0) {
        stepClocks_ += ClocksPerStepOf(meter);
        meter_ = meter;
        atTop_ = false;
    }
    if (!enabled_) return;
    const double beat = timeline.BeatAt(nowNs);
    const auto clockBeat = [](int64_t n) { return double(n) / ClocksPerBeat; };
    // Placed on a step; again on the next one when the beat went back, or far ahead (a stall).
    if (placed_ && (beat < clockBeat(followNext_ - 1) || beat > clockBeat(followNext_ + ClocksPerBeat)))
        placed_ = false;
    if (!placed_) {
        if (step == 0) return;
        placed_ = true;
        followNext_ = static_cast<int64_t>(std::ceil(stepBeat * ClocksPerBeat - 1e-6));
    }
    for (int64_t sendNs; (sendNs = timeline.SendTimeOf(clockBeat(followNext_))) <= nowNs;) {
        sendClock(sendNs, nowNs, device);
        followNext_++;
    }
}

void MidiClock::pass(int64_t nowMs, int32_t stepThreshold, int32_t step, const Meter& meter,
                     TMidiDevice* device) {
    const int64_t nowNs = nowMs * NsPerMs;
    if (following_) placed_ = false;
    following_ = false;
    // A clock due since the previous pass is stamped with its moment; none reaches back beyond
    // that pass (nothing was due then) nor beyond Play.
    const int64_t floorNs = passSincePlay_ ? prevPassNs_ : nowNs;
    passSincePlay_ = true;
    prevPassNs_ = nowNs;
    const int64_t first = stepClocks_;   // the first clock of the step taken, if one is
    if (step != 0) {
        stepClocks_ += ClocksPerStepOf(meter);
        meter_ = meter;
        atTop_ = false;
    }
    if (!enabled_) return;
    const int64_t beatNs = beatNsFor(stepThreshold);
    if (!placed_) {
        if (step == 0) return;
        placed_ = true;
        stepThreshold_ = stepThreshold;
        next_ = first;
        sendClock(nowNs, nowNs, device);
        plain(nowNs, first, beatNs);
        return;
    }
    if (stepThreshold != stepThreshold_) {
        // A new tempo takes effect from the next clock: one new interval after the last.
        stepThreshold_ = stepThreshold;
        plain(lastNs_, next_ - 1, beatNs);
    }
    if (step != 0 && first % ClocksPerBeat == 0) beatStarts(nowNs, first, beatNs, device);

    // A beat's first clock waits for its first step: the receiver's beat falls with ours, also
    // when the step comes a pass late.
    const int64_t nextBeatsFirst = ClocksPerBeat * ((stepClocks_ + ClocksPerBeat - 1) / ClocksPerBeat);
    const int64_t due = dueNs(next_);
    if (due > nowNs || next_ >= nextBeatsFirst) return;
    // Owed from before the previous pass, or with the next one owed too (after a stall, or a tempo
    // that became faster): this one goes now, and the ones after keep their distance from it, so
    // that two never go out together.
    const bool owed = due < floorNs || dueNs(next_ + 1) <= nowNs;
    sendClock(owed ? nowNs : due, nowNs, device);
    if (!owed) return;
    if (aimed_)
        aim(nowNs, next_ - 1, targetNs_, targetIndex_, beatNs);
    else
        plain(nowNs, next_ - 1, beatNs);
}

void MidiClock::beatStarts(int64_t nowNs, int64_t firstIndex, int64_t beatNs, TMidiDevice* device) {
    if (next_ == firstIndex && halfIntervalApart(nowNs - lastNs_, beatNs)) {
        // In step with the beat: its first clock with its first step, the others from here.
        sendClock(nowNs, nowNs, device);
        plain(nowNs, firstIndex, beatNs);
        return;
    }
    // Behind the beat (clocks owed): evenly from the last clock to the next beat's first, which
    // then comes with that beat's first step again.
    aim(lastNs_, next_ - 1, nowNs + beatNs, firstIndex + ClocksPerBeat, beatNs);
}

void MidiClock::plain(int64_t atNs, int64_t index, int64_t beatNs) {
    anchorNs_ = atNs;
    anchorIndex_ = index;
    spanNs_ = beatNs;
    count_ = ClocksPerBeat;
    aimed_ = false;
}

void MidiClock::aim(int64_t atNs, int64_t index, int64_t targetNs, int64_t targetIndex, int64_t beatNs) {
    const int64_t span = targetNs - atNs;
    // The spacing span / count held between half the interval (beat / 48) and twice it (beat / 12);
    // what that leaves owed is made good over the beats after.
    const int64_t most = span > 0 ? 2 * ClocksPerBeat * span / beatNs : 0;
    if (most < 1) {
        plain(atNs, index, beatNs);
        return;
    }
    const int64_t least = std::min(most,
                                   std::max<int64_t>(1, (ClocksPerBeat / 2 * span + beatNs - 1) / beatNs));
    anchorNs_ = atNs;
    anchorIndex_ = index;
    spanNs_ = span;
    count_ = std::clamp(targetIndex - index, least, most);
    aimed_ = true;
    targetNs_ = targetNs;
    targetIndex_ = targetIndex;
}

void MidiClock::sendClock(int64_t stampNs, int64_t nowNs, TMidiDevice* device) {
    if (device) device->RealTime(TimingClockMessage, static_cast<uint32_t>(nowNs - stampNs));
    lastNs_ = stampNs;
    ++next_;
}

void MidiClock::stop(TMidiDevice* device) {
    if (!enabled_ || !receiverRunning_) return;
    if (device) device->RealTime(StopMessage);
    receiverRunning_ = false;
}
