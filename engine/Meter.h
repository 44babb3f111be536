// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bar's meter: how many of the sixteen steps the bar plays, what a step is (a sixteenth, or
// an eighth-note triplet), and the time signature and beats that follow from that. The default
// is the plain bar of sixteen sixteenths in 4/4. Steps past the bar keep their bits in the masks
// and stay silent, so a longer meter brings them back as they were.
#include <array>
#include <cstdint>
#include <string>

struct Meter {
    int8_t Steps = 16;       // steps the bar plays, MinBarSteps..MaxBarSteps
    int8_t Unit = 4;         // the signature's note value: 4, 8 or 16 (8 with Triplets)
    bool Triplets = false;   // a step is an eighth-note triplet: three to the beat, swing off

    bool operator==(const Meter&) const = default;
};

constexpr int MinBarSteps = 2;
constexpr int MaxBarSteps = 16;

struct TimeSignature {
    uint8_t Numerator;
    uint8_t Denominator;
};

// A meter that can be played: steps in range, and a unit that divides the bar into whole notes
// of it (x/4 takes whole beats, x/8 whole eighths; triplets are always x/8).
bool IsPlayableMeter(const Meter& meter);
// The meter of `steps` sixteenths with the plainest signature (n/4, else n/8, else n/16), or of
// `steps` triplet eighths (n/8). Steps outside 2..16 are clamped.
Meter MeterOfSteps(int steps, bool triplets = false);
// The meter itself when playable, else MeterOfSteps of its steps: what a file from elsewhere or
// a damaged companion can hold never reaches the sequencer.
Meter PlayableMeter(const Meter& meter);
// The same bar length on the other grid: 4/4 <-> 12/8, 3/4 <-> 9/8, a sixteenths bar that ends
// inside a beat gets the triplets of its whole and begun beats.
Meter WithTripletGrid(const Meter& meter, bool triplets);

// Steps of one beat of the swing and of the MIDI clock's quarter note: 4 sixteenths or 3 triplets.
int QuarterSteps(const Meter& meter);
TimeSignature TimeSignatureOf(const Meter& meter);
// The bar's beats as a step mask (bit n: step n + 1), where the click falls: the quarters of
// x/4 and x/16, the eighths of x/8 grouped in threes with twos at the end (6/8: 3+3, 5/8: 3+2,
// 7/8: 3+2+2), the quarters of the triplet grid (three steps each).
uint16_t BeatMask(const Meter& meter);
// "3/4", "6/8", "12/8".
std::string MeterCaption(const Meter& meter);

// The meters the menu offers, in its order, with their captions.
struct MenuMeter {
    const char* Caption;
    ::Meter Meter;
};
extern const std::array<MenuMeter, 7> MenuMeters;
