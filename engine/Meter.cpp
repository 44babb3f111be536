// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Meter.h"

#include <algorithm>

// Decides which bars can be played and derives their signature, caption and click beats.
// WithTripletGrid, TimeSignatureOf and BeatMask first pass their meter through PlayableMeter,
// which falls back on MeterOfSteps, so their arithmetic can rely on steps in range and a unit that
// divides the bar. MeterCaption gets the same through TimeSignatureOf.
const std::array<MenuMeter, 7> MenuMeters = {{
    {"2/4", {8, 4, false}},
    {"3/4", {12, 4, false}},
    {"4/4", {16, 4, false}},
    {"5/8", {10, 8, false}},
    {"6/8", {12, 8, false}},
    {"7/8", {14, 8, false}},
    {"12/8", {12, 8, true}},
}};

bool IsPlayableMeter(const Meter& m) {
    if (m.Steps < MinBarSteps || m.Steps > MaxBarSteps) return false;
    if (m.Triplets) return m.Unit == 8;
    switch (m.Unit) {
    case 4:
        return m.Steps % 4 == 0;
    case 8:
        return m.Steps % 2 == 0;
    case 16:
        return true;
    default:
        return false;
    }
}

Meter MeterOfSteps(int steps, bool triplets) {
    // Clamped while still an int: 300 becomes 16 before the narrowing to int8_t.
    const auto n = static_cast<int8_t>(std::clamp(steps, MinBarSteps, MaxBarSteps));
    if (triplets) return {n, 8, true};
    // Twelve steps become 3/4, never 6/8; 14 become 7/8 and 15 become 15/16.
    return {n, static_cast<int8_t>(n % 4 == 0 ? 4 : n % 2 == 0 ? 8 : 16), false};
}

Meter PlayableMeter(const Meter& m) { return IsPlayableMeter(m) ? m : MeterOfSteps(m.Steps, m.Triplets); }

Meter WithTripletGrid(const Meter& meter, bool triplets) {
    const Meter m = PlayableMeter(meter);
    if (m.Triplets == triplets) return m;
    // Rounds up to begun beats: 14 sixteenths touch four beats and give 12 triplets.
    if (triplets) return MeterOfSteps((m.Steps + 3) / 4 * 3, true);
    // The division drops a fraction, 7 triplets giving 9 sixteenths; above 12 triplets the result
    // passes 16 and is clamped.
    return MeterOfSteps(m.Steps * 4 / 3, false);
}

int QuarterSteps(const Meter& m) { return m.Triplets ? 3 : 4; }

TimeSignature TimeSignatureOf(const Meter& meter) {
    const Meter m = PlayableMeter(meter);
    // Exact for a playable meter: 14 steps in eighths give 14 x 8 / 16 = 7.
    const int numerator = m.Triplets ? m.Steps : m.Steps * m.Unit / 16;
    return {static_cast<uint8_t>(numerator), static_cast<uint8_t>(m.Unit)};
}

uint16_t BeatMask(const Meter& meter) {
    const Meter m = PlayableMeter(meter);
    uint32_t mask = 0;
    if (m.Unit == 8 && !m.Triplets) {
        // Eighths of two steps, in groups of three; a remainder of one makes the last two twos.
        int eighths = m.Steps / 2;
        int step = 0;
        while (eighths > 0) {
            mask |= 1u << step;
            // Seven eighths go 3, then 4 left takes 2, then 2: clicks on bits 0, 6 and 10. A
            // single eighth left takes a group of 3, which just ends the loop.
            const int group = eighths == 4 || eighths == 2 ? 2 : 3;
            step += 2 * group;
            eighths -= group;
        }
    } else {
        for (int step = 0; step < m.Steps; step += QuarterSteps(m)) mask |= 1u << step;
    }
    return static_cast<uint16_t>(mask);
}

std::string MeterCaption(const Meter& meter) {
    const TimeSignature t = TimeSignatureOf(meter);
    return std::to_string(t.Numerator) + "/" + std::to_string(t.Denominator);
}
