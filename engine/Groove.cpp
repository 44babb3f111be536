// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Groove.h"

#include "engine/Rhythm.h"

namespace {

// Whole milliseconds, to nearest with ties to even, in integers: the sequencer asks on every
// pass. Both numbers are positive.
int32_t roundedMs(int64_t numerator, int64_t denominator) {
    // Doubling the rest compares it with half the denominator without fractions. On a tie an odd
    // quotient goes up and an even one stays: 13750 / 100 gives 138, 12650 / 100 gives 126.
    const int64_t quotient = numerator / denominator;
    const int64_t twiceRest = 2 * (numerator % denominator);
    const bool up = twiceRest > denominator || (twiceRest == denominator && (quotient & 1) != 0);
    return static_cast<int32_t>(quotient + (up ? 1 : 0));
}

}   // namespace

int32_t SwungStepStart(int32_t stepThreshold, const Groove& groove, int k) {
    const int64_t t = stepThreshold;
    const int64_t p = groove.SwingPercent;   // s = p / 100
    switch (k) {
    case 0:
        return 0;
    case 1:   // 2sT
        // At 67 percent and T = 125 this is 16750 / 100 = 167.5, so 168; at 50 percent it is
        // exactly T.
        return roundedMs(2 * p * t, 100);
    case 2:   // eighths: 4sT; sixteenths: 2T
        return groove.SwingSixteenths ? static_cast<int32_t>(2 * t) : roundedMs(4 * p * t, 100);
    case 3:   // eighths: 4sT + 2(1 - s)T; sixteenths: 2T + 2sT
        return groove.SwingSixteenths ? roundedMs(200 * t + 2 * p * t, 100)
                                      : roundedMs(4 * p * t + 2 * (100 - p) * t, 100);
    default:
        // The swing cancels out over a beat, so its length is exact and no rounding carries into
        // the next beat.
        return static_cast<int32_t>(StepsPerBeat * t);
    }
}

int32_t BeatStepStart(int32_t stepThreshold, const Groove& groove, const Meter& meter, int k,
                      bool wholeBeat) {
    // With T = 125 the triplets start at 0, 167 and 333, and k = 3 gives 500, the same beat length
    // as four sixteenths.
    if (meter.Triplets) return roundedMs(int64_t{StepsPerBeat} * k * stepThreshold, 3);
    if (!wholeBeat) return k * stepThreshold;
    return SwungStepStart(stepThreshold, groove, k);
}

int64_t BarStepTime(int32_t stepThreshold, const Groove& groove, const Meter& meter, int i) {
    const int perBeat = QuarterSteps(meter);
    const int beat = i / perBeat, wholeBeats = meter.Steps / perBeat;
    const int64_t beatMs = BeatStepStart(stepThreshold, groove, meter, perBeat, true);
    // In a 7/8 bar of 14 steps, i = 14 gives beat 3 and rest 2. Only three beats are whole, so the
    // rest counts straight: 3 x 500 + 250 = 1750 ms at T = 125.
    return beat * beatMs + BeatStepStart(stepThreshold, groove, meter, i % perBeat, beat < wholeBeats);
}

int64_t SwungStepTime(int32_t stepThreshold, const Groove& groove, int64_t s, const Meter& meter) {
    // Needs s at 0 or above and a meter with steps. In 4/4, s = 37 is step 5 (0-based) of bar 2.
    const int64_t bar = s / meter.Steps;
    return bar * BarStepTime(stepThreshold, groove, meter, meter.Steps) +
           BarStepTime(stepThreshold, groove, meter, static_cast<int>(s % meter.Steps));
}

int32_t SwungStepLength(int32_t stepThreshold, const Groove& groove, int32_t step, const Meter& meter) {
    const int i = step >= 1 && step <= meter.Steps ? step - 1 : meter.Steps - 1;
    // Taking the difference of two rounded starts makes the lengths add up to the bar exactly:
    // triplets at T = 125 last 167, 166 and 167 ms.
    return static_cast<int32_t>(BarStepTime(stepThreshold, groove, meter, i + 1) -
                                BarStepTime(stepThreshold, groove, meter, i));
}

uint16_t ClickMaskFor(const TRhythm& rhythm, const Meter& meter) {
    // The comparison covers Unit too, so sixteen steps written as 8/8 take BeatMask, not
    // ClickPattern.
    return meter == Meter{} ? rhythm.ClickPattern : BeatMask(meter);
}

int16_t ClickNoteFor(const TRhythm& rhythm, const Groove& groove, int32_t step) {
    return groove.AccentOne && step == 1 ? AccentClickNote : rhythm.ClickNote;
}
