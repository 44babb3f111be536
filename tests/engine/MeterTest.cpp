// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Groove.h"
#include "engine/Meter.h"
#include "engine/MidiClock.h"
#include "engine/Rhythm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<int> stepsOf(uint16_t mask) {
    std::vector<int> steps;
    for (int n = 0; n < 16; ++n)
        if ((mask >> n) & 1u) steps.push_back(n + 1);
    return steps;
}

}   // namespace

// What each meter of the menu plays: its steps, signature and the steps of its beats.
TEST(Meter, EachMenuMeterHasItsStepsSignatureAndBeats) {
    struct Case {
        const char* caption;
        int steps;
        TimeSignature signature;
        std::vector<int> beats;
    };
    const Case cases[] = {
        {"2/4", 8, {2, 4}, {1, 5}},           {"3/4", 12, {3, 4}, {1, 5, 9}},
        {"4/4", 16, {4, 4}, {1, 5, 9, 13}},   {"5/8", 10, {5, 8}, {1, 7}},   // 3 + 2 eighths
        {"6/8", 12, {6, 8}, {1, 7}},                                         // 3 + 3
        {"7/8", 14, {7, 8}, {1, 7, 11}},                                     // 3 + 2 + 2
        {"12/8", 12, {12, 8}, {1, 4, 7, 10}},   // triplet eighths, three to the beat
    };
    ASSERT_EQ(MenuMeters.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Meter& m = MenuMeters[i].Meter;
        SCOPED_TRACE(c.caption);
        EXPECT_STREQ(MenuMeters[i].Caption, c.caption);
        EXPECT_EQ(MeterCaption(m), c.caption);
        EXPECT_TRUE(IsPlayableMeter(m));
        EXPECT_EQ(m.Steps, c.steps);
        EXPECT_EQ(TimeSignatureOf(m).Numerator, c.signature.Numerator);
        EXPECT_EQ(TimeSignatureOf(m).Denominator, c.signature.Denominator);
        EXPECT_EQ(stepsOf(BeatMask(m)), c.beats);
    }
    EXPECT_EQ(MenuMeters[2].Meter, Meter{});   // 4/4 is the default bar
    EXPECT_TRUE(MenuMeters[6].Meter.Triplets);
}

TEST(Meter, AnyBarLengthGetsThePlainestSignature) {
    struct Case {
        int steps;
        bool triplets;
        const char* caption;
        std::vector<int> beats;
    };
    const Case cases[] = {
        {2, false, "1/8", {1}},
        {4, false, "1/4", {1}},
        {6, false, "3/8", {1}},
        {9, false, "9/16", {1, 5, 9}},
        {11, false, "11/16", {1, 5, 9}},
        {16, false, "4/4", {1, 5, 9, 13}},
        {8, false, "2/4", {1, 5}},
        {9, true, "9/8", {1, 4, 7}},
        {16, true, "16/8", {1, 4, 7, 10, 13, 16}},
        {1, false, "1/8", {1}},
        {40, false, "4/4", {1, 5, 9, 13}},   // clamped to 2..16
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.steps) + (c.triplets ? " triplets" : ""));
        const Meter m = MeterOfSteps(c.steps, c.triplets);
        EXPECT_TRUE(IsPlayableMeter(m));
        EXPECT_EQ(MeterCaption(m), c.caption);
        EXPECT_EQ(stepsOf(BeatMask(m)), c.beats);
    }
}

// What a foreign file or a damaged companion may hold never plays as it stands.
TEST(Meter, UnplayableMetersFallBackToTheirSteps) {
    struct Case {
        Meter given, played;
    };
    const Case cases[] = {
        {{12, 8, false}, {12, 8, false}},   // playable: kept
        {{10, 4, false}, {10, 8, false}},   // 10 sixteenths are no whole quarters
        {{9, 8, false}, {9, 16, false}},  {{12, 4, true}, {12, 8, true}},   // triplets are always eighths
        {{0, 4, false}, {2, 8, false}},   {{17, 4, false}, {16, 4, false}}, {{16, 3, false}, {16, 4, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(PlayableMeter(c.given), c.played) << int(c.given.Steps);
}

TEST(Meter, TheTripletGridKeepsTheBarsBeats) {
    struct Case {
        const char* from;
        Meter meter;
        bool triplets;
        const char* to;
    };
    const Case cases[] = {
        {"4/4", {16, 4, false}, true, "12/8"}, {"3/4", {12, 4, false}, true, "9/8"},
        {"2/4", {8, 4, false}, true, "6/8"},   {"5/8", {10, 8, false}, true, "9/8"},   // 2.5 beats: 3
        {"12/8", {12, 8, true}, false, "4/4"}, {"9/8", {9, 8, true}, false, "3/4"},
        {"6/8", {12, 8, false}, false, "6/8"},   // already on that grid
    };
    for (const Case& c : cases) {
        const Meter m = WithTripletGrid(c.meter, c.triplets);
        EXPECT_EQ(m.Triplets, c.triplets) << c.from;
        EXPECT_EQ(MeterCaption(m), c.to) << c.from;
    }
}

// ---- Step times in the bar of a meter -----------------------------------------------------------

// Steps of a bar at 120 bpm (T = 125 ms): the swing on whole beats, the cut beat straight.
TEST(Meter, BarStepTimesSwingOnlyWholeBeats) {
    struct Case {
        const char* what;
        Meter meter;
        Groove groove;
        std::vector<int64_t> times;   // steps 1..N and the next bar's first
    };
    const Case cases[] = {
        {"3/4 straight",
         {12, 4, false},
         {},
         {0, 125, 250, 375, 500, 625, 750, 875, 1000, 1125, 1250, 1375, 1500}},
        {"5/8 eighths at 60: the fifth eighth straight",
         {10, 8, false},
         {60, false, false},
         {0, 150, 300, 400, 500, 650, 800, 900, 1000, 1125, 1250}},
        {"5/8 sixteenths at 60: the cut beat straight",
         {10, 8, false},
         {60, true, false},
         {0, 150, 250, 400, 500, 650, 750, 900, 1000, 1125, 1250}},
        {"12/8 triplets: 4/3 steps, swing off",
         {12, 8, true},
         {67, false, false},
         {0, 167, 333, 500, 667, 833, 1000, 1167, 1333, 1500, 1667, 1833, 2000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.times.size(), std::size_t(c.meter.Steps + 1));
        int64_t waited = 0;
        for (int i = 0; i <= c.meter.Steps; ++i) {
            EXPECT_EQ(BarStepTime(125, c.groove, c.meter, i), c.times[std::size_t(i)]) << i;
            EXPECT_EQ(SwungStepTime(125, c.groove, 3 * c.meter.Steps + i, c.meter),
                      3 * c.times.back() + c.times[std::size_t(i)]);
            if (i < c.meter.Steps) waited += SwungStepLength(125, c.groove, i + 1, c.meter);
        }
        EXPECT_EQ(waited, c.times.back());
        // Before the first step (Step 0) the sequencer waits as long as the bar's last step lasts.
        EXPECT_EQ(SwungStepLength(125, c.groove, 0, c.meter),
                  SwungStepLength(125, c.groove, c.meter.Steps, c.meter));
    }
}

// The click of the plain bar is the rhythm's ClickPattern; in any other it is the meter's beats.
TEST(Meter, TheClickFallsOnTheMetersBeats) {
    TRhythm rhythm;
    EXPECT_EQ(ClickMaskFor(rhythm, {}), rhythm.ClickPattern);
    EXPECT_EQ(ClickMaskFor(rhythm, {12, 8, false}), 0x0041);
    EXPECT_EQ(ClickMaskFor(rhythm, {12, 8, true}), 0x0249);
}

// Song Position Pointer wraps on a bar line of the meter.
TEST(Meter, SongPositionsWrapOnABarLine) {
    struct Case {
        Meter meter;
        int64_t sixteenths;
        uint16_t position;
    };
    const Case cases[] = {
        {{16, 4, false}, 16384 + 5, 5},  {{12, 4, false}, 16380, 0},   // 1365 bars of 12
        {{12, 4, false}, 16383, 3},      {{10, 8, false}, 16380, 0},   // 1638 bars of 10
        {{12, 8, true}, 16384 + 16, 16},                               // a 12/8 bar is 16 sixteenths
        {{9, 8, true}, 16380, 0},                                      // 9 triplets are 12 sixteenths
        {{5, 8, true}, 16380, 0},   // 5 triplets: three bars make 20 sixteenths
        {{5, 8, true}, 16379, 16379},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SongPositionOf(c.sixteenths, c.meter), c.position)
            << MeterCaption(c.meter) << " " << c.sixteenths;
    EXPECT_EQ(ClocksPerStepOf({16, 4, false}), 6);
    EXPECT_EQ(ClocksPerStepOf({12, 8, true}), 8);
}
