// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Rhythm.h"

#include <cmath>

// Converts between a tempo in beats per minute and the length of 1/32 beat in milliseconds, and
// recomputes StepInterval whenever SetTempo stores a tempo. At 120 a beat lasts 500 ms and the
// interval is 15.625 ms.
double StepIntervalFor(uint16_t tempo) {
    const double beatsPerSecond = tempo / 60.0;
    const double msPerBeat = 1000.0 / beatsPerSecond;
    return msPerBeat / 32.0;
}

uint16_t TempoFor(double stepInterval) {
    // 1875 is 60000 / 32, so 15.625 gives 120; an interval of 0 gives infinity, which the range
    // test turns into 0.
    const double tempo = std::nearbyint(1875.0 / stepInterval);
    return std::isfinite(tempo) && tempo >= 1 && tempo <= 65535 ? static_cast<uint16_t>(tempo) : 0;
}

int32_t StepThreshold(double stepInterval) {
    // nearbyint rounds in the default mode, to nearest with ties to even (312.5 -> 312).
    return static_cast<int32_t>(std::nearbyint(stepInterval * 8.0));
}

TRhythm::TRhythm() : StepInterval(StepIntervalFor(Tempo)) {}

void TRhythm::SetTempo(uint16_t tempo) {
    Tempo = tempo;
    StepInterval = StepIntervalFor(Tempo);
}

void TRhythm::SetChannel(int16_t channel) { Channel = channel; }

void TRhythm::SetMeter(const ::Meter& meter) {
    Meter = PlayableMeter(meter);
    if (Step == 0) BarMeter = Meter;
}
