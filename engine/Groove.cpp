// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Groove.h"

#include "engine/Rhythm.h"

namespace {

// Whole milliseconds, to nearest with ties to even, in integers: the sequencer asks on every
// pass. Both numbers are positive.
int32_t roundedMs(int64_t numerator, int64_t denominator) {
    const int64_t quotient = numerator / denominator;
    const int64_t twiceRest = 2 * (numerator % denominator);
    const bool up = twiceRest > denominator || (twiceRest == denominator && (quotient & 1) != 0);
    return static_cast<int32_t>(quotient + (up ? 1 : 0));
}

}   // namespace

int32_t SwungStepStart(int32_t stepThreshold, const TGroove& groove, int k) {
    const int64_t t = stepThreshold;
    const int64_t p = groove.SwingPercent;   // s = p / 100
    switch (k) {
    case 0:
        return 0;
    case 1:   // 2sT
        return roundedMs(2 * p * t, 100);
    case 2:   // eighths: 4sT; sixteenths: 2T
        return groove.SwingSixteenths ? static_cast<int32_t>(2 * t) : roundedMs(4 * p * t, 100);
    case 3:   // eighths: 4sT + 2(1 - s)T; sixteenths: 2T + 2sT
        return groove.SwingSixteenths ? roundedMs(200 * t + 2 * p * t, 100)
                                      : roundedMs(4 * p * t + 2 * (100 - p) * t, 100);
    default:
        return static_cast<int32_t>(StepsPerBeat * t);
    }
}

int64_t SwungStepTime(int32_t stepThreshold, const TGroove& groove, int64_t s) {
    const int64_t beat = s / StepsPerBeat;
    return beat * SwungStepStart(stepThreshold, groove, StepsPerBeat) +
           SwungStepStart(stepThreshold, groove, static_cast<int>(s % StepsPerBeat));
}

int32_t SwungStepLength(int32_t stepThreshold, const TGroove& groove, int32_t step) {
    const int k = step >= 1 && step <= 16 ? (step - 1) % StepsPerBeat : StepsPerBeat - 1;
    return SwungStepStart(stepThreshold, groove, k + 1) - SwungStepStart(stepThreshold, groove, k);
}

int16_t ClickNoteFor(const TRhythm& rhythm, const TGroove& groove, int32_t step) {
    return groove.AccentOne && step == 1 ? AccentClickNote : rhythm.ClickNote;
}
