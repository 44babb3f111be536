// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Rhythm.h"

#include <gtest/gtest.h>

TEST(Rhythm, DefaultsPlayTheDefaultBar) {
    TRhythm r;
    EXPECT_EQ(r.HiHatPattern, 0x5555);
    EXPECT_EQ(r.SnarePattern, 0x1010);
    EXPECT_EQ(r.BassDrumPattern, 0x1111);
    EXPECT_EQ(r.Accomp1Pattern, 0);
    EXPECT_EQ(r.Accomp2Pattern, 0);
    EXPECT_EQ(r.ClickPattern, 0x1111);
    EXPECT_EQ(r.HiHatNote, 42);
    EXPECT_EQ(r.SnareNote, 38);
    EXPECT_EQ(r.BassDrumNote, 36);
    EXPECT_EQ(r.Accomp1Note, 999);
    EXPECT_EQ(r.Accomp2Note, 999);
    EXPECT_EQ(r.ClickNote, 37);
    for (int16_t v : {r.HiHatVelocity, r.SnareVelocity, r.BassDrumVelocity, r.Accomp1Velocity,
                      r.Accomp2Velocity, r.ClickVelocity})
        EXPECT_EQ(v, 127);
    EXPECT_EQ(r.Tempo, 120);
    EXPECT_EQ(r.StepInterval, 15.625);
    EXPECT_EQ(StepThreshold(r.StepInterval), 125);
    EXPECT_EQ(r.LastStepTime, 0);
    EXPECT_EQ(r.Step, 0);
    EXPECT_EQ(r.Channel, 10);
}

TEST(Rhythm, SetTempoGivesStepIntervalAndRoundedStepLength) {
    struct Case {
        uint16_t tempo;
        double interval;
        int32_t stepMs;
    };
    for (const Case& c : {Case{45, 1875.0 / 45, 333}, Case{48, 39.0625, 312}, Case{80, 23.4375, 188},
                          Case{120, 15.625, 125}, Case{180, 1875.0 / 180, 83}}) {
        TRhythm r;
        r.SetTempo(c.tempo);
        EXPECT_EQ(r.Tempo, c.tempo);
        EXPECT_DOUBLE_EQ(r.StepInterval, c.interval) << c.tempo;
        EXPECT_EQ(StepThreshold(r.StepInterval), c.stepMs) << c.tempo;
    }
}

TEST(Rhythm, StepLengthIsRoundedHalfToEvenOverTheWholeTempoRange) {
    for (int tempo = 45; tempo <= 180; ++tempo) {
        const int num = 15000, q = num / tempo, rem = num % tempo;
        int expected = q;
        if (2 * rem > tempo || (2 * rem == tempo && q % 2 == 1)) expected = q + 1;
        EXPECT_EQ(StepThreshold(StepIntervalFor(uint16_t(tempo))), expected) << tempo;
    }
}

TEST(Rhythm, WritingTempoDirectlyLeavesStepInterval) {
    TRhythm r;
    r.SetTempo(80);
    r.Tempo = 160;
    EXPECT_EQ(r.StepInterval, 23.4375);
    r.SetTempo(r.Tempo);
    EXPECT_DOUBLE_EQ(r.StepInterval, 1875.0 / 160);
}

TEST(Rhythm, SetChannelStoresOnlyTheChannel) {
    TRhythm r;
    r.SetChannel(3);
    EXPECT_EQ(r.Channel, 3);
    EXPECT_EQ(r.StepInterval, 15.625);
    EXPECT_EQ(r.Tempo, 120);
}
