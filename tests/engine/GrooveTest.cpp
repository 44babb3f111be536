// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Groove.h"
#include "engine/Rhythm.h"
#include "engine/TapTempo.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

// ---- Swung step times ---------------------------------------------------------------------------

struct StartsCase {
    // The straight step in ms. Four of them make the beat, so the last entry of `starts` is 4 *
    // stepThreshold whatever the swing.
    int32_t stepThreshold;
    Groove groove;
    int32_t starts[5];   // steps 1..4 of a beat and the next beat's first
};

// With eighths swung, the third step starts at SwingPercent of the beat, and the second and fourth
// halve the two parts: at 125 and 55 % that is 275 of 500, then 137.5 and 387.5. With
// SwingSixteenths each pair of steps is split instead: at 175 and 67 %, 234.5 of 350. Ties go to
// the even number, so 137.5 gives 138 but 234.5 gives 234.
TEST(Groove, StepStartsOfABeatRoundToWholeMillisecondsTiesToEven) {
    const StartsCase cases[] = {
        {125, {}, {0, 125, 250, 375, 500}},
        {125, {50, true, false}, {0, 125, 250, 375, 500}},    // s = 50 %: straight either way
        {125, {55, false, false}, {0, 138, 275, 388, 500}},   // 137.5 -> 138, 387.5 -> 388
        {125, {60, false, false}, {0, 150, 300, 400, 500}},
        {125, {67, false, false}, {0, 168, 335, 418, 500}},
        {125, {67, true, false}, {0, 168, 250, 418, 500}},
        {175, {67, true, false}, {0, 234, 350, 584, 700}},     // 234.5 -> 234, 584.5 -> 584
        {312, {55, false, false}, {0, 343, 686, 967, 1248}},   // 48 bpm
        {83, {60, true, false}, {0, 100, 166, 266, 332}},      // 180 bpm: 99.6, 265.6
        {333, {67, false, false}, {0, 446, 892, 1112, 1332}},
    };
    for (const StartsCase& c : cases) {
        for (int k = 0; k <= 4; ++k) {
            EXPECT_EQ(SwungStepStart(c.stepThreshold, c.groove, k), c.starts[k])
                << "T " << c.stepThreshold << " s " << c.groove.SwingPercent << " sixteenths "
                << c.groove.SwingSixteenths << " k " << k;
        }
    }
}

// Rounding must not add up over a bar: at 125 and 55 % the starts 0, 138, 275, 388, 500 give
// lengths of 138, 137, 113 and 112, which still make 500. Steps count from 1; 0 and 17 lie outside
// the bar and get step 16's length.
TEST(Groove, StepLengthsFillTheBarAndStepZeroWaitsLikeStepSixteen) {
    for (int percent : {50, 55, 60, 67}) {
        for (bool sixteenths : {false, true}) {
            const Groove g{percent, sixteenths, false};
            for (int32_t t : {83, 125, 188, 312, 333}) {
                int32_t bar = 0;
                for (int32_t step = 1; step <= 16; ++step) bar += SwungStepLength(t, g, step);
                EXPECT_EQ(bar, 16 * t) << percent << " " << sixteenths << " " << t;
                EXPECT_EQ(SwungStepLength(t, g, 0), SwungStepLength(t, g, 16));
                EXPECT_EQ(SwungStepLength(t, g, 17), SwungStepLength(t, g, 16));
            }
        }
    }
    // The beat's starts are 0, 150, 300, 400, 500 here: step 16 is a beat's fourth (500 - 400),
    // step 13 a beat's first.
    EXPECT_EQ(SwungStepLength(125, {60, false, false}, 16), 100);
    EXPECT_EQ(SwungStepLength(125, {60, false, false}, 13), 150);
}

// The audio export places its notes by step time: it must be where the sequencer's waits put it.
TEST(Groove, StepTimeIsTheSequencersWaitsAddedUpOverBars) {
    for (int percent : {50, 60, 67}) {
        for (bool sixteenths : {false, true}) {
            const Groove g{percent, sixteenths, false};
            for (int32_t t : {83, 125, 333}) {
                int64_t waited = 0;
                // `s` counts from 0 across bars, while SwungStepLength takes steps from 1: 15
                // becomes step 16, and 16 becomes step 1 again. The check comes before the
                // addition, so time 0 is covered, and 48 is the fourth bar's start.
                for (int64_t s = 0; s <= 3 * 16; ++s) {
                    ASSERT_EQ(SwungStepTime(t, g, s), waited)
                        << percent << " " << sixteenths << " " << t << " " << s;
                    waited += SwungStepLength(t, g, int32_t(s % 16 + 1));
                }
            }
        }
    }
}

TEST(Groove, OnlyStepOneOfTheClickIsAccentedAndOnlyWithTheBox) {
    TRhythm rhythm;
    const Groove accent{StraightSwingPercent, false, true};
    EXPECT_EQ(ClickNoteFor(rhythm, accent, 1), 76);
    EXPECT_EQ(ClickNoteFor(rhythm, {}, 1), 37);
    // The first steps of the other beats stay plain even with the accent on.
    for (int32_t step : {5, 9, 13}) EXPECT_EQ(ClickNoteFor(rhythm, accent, step), 37);
}

// ---- Tap tempo ----------------------------------------------------------------------------------

struct TapCase {
    const char* name;
    std::vector<int64_t> taps;
    // One entry for each tap, as the loop indexes both by the same number; nullopt where no
    // interval counts yet.
    std::vector<std::optional<uint16_t>> tempos;   // after each tap
};

// The tempo is 60000 over the mean interval in ms, rounded and held to 45..180: 2000 ms would be
// 30 and gives 45.
TEST(TapTempo, TempoFromTheLastTaps) {
    const TapCase cases[] = {
        {"500 ms apart", {1000, 1500, 2000, 2500}, {std::nullopt, 120, 120, 120}},
        {"2.5 s apart start again", {1000, 3500, 6000}, {std::nullopt, std::nullopt, std::nullopt}},
        {"a pause starts a new count", {0, 500, 3000, 3400}, {std::nullopt, 120, std::nullopt, 150}},
        {"2 s is no pause yet", {0, 2000}, {std::nullopt, 45}},
        {"faster than 180", {0, 200, 400}, {std::nullopt, 180, 180}},
        {"slower than 45", {0, 1500}, {std::nullopt, 45}},
        // the mean interval of the last four taps: 1100 ms / 3 -> 163.6 -> 164, then the
        // first tap drops out: 1500 ms / 3 -> 120
        {"up to four taps", {0, 100, 600, 1100, 1600}, {std::nullopt, 180, 180, 164, 120}},
        {"rounded", {0, 700}, {std::nullopt, 86}},   // 85.71
        {"the same millisecond", {0, 0}, {std::nullopt, 180}},
        {"a clock going back starts again", {5000, 4000, 4500}, {std::nullopt, std::nullopt, 120}},
    };
    for (const TapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new one for each case, as taps kept from the case before would enter the mean.
        TapTempo tap;
        for (std::size_t i = 0; i < c.taps.size(); ++i) EXPECT_EQ(tap.Tap(c.taps[i]), c.tempos[i]) << i;
    }
}
