// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Practice.h"

#include <gtest/gtest.h>

#include <vector>

// Checks the practice aids bar by bar, without a sequencer: the tempo a trainer gives for a bar,
// the pattern of silent bars, and the Practice object that joins both. BarStarts() is called once
// per bar line; it advances the bar count and returns the tempo to set, or 0 to leave it alone.
// RowsSound(), ClickSounds() and Bar() then answer for the bar just begun.
struct TrainerCase {
    const char* name;
    TempoTrainer trainer;
    std::vector<uint16_t> tempos;   // of bars 1, 2, ...
};

TEST(TempoTrainer, MovesEveryFewBarsTowardsTheTargetThenHolds) {
    // The step is given as a positive amount even when the target is lower; the direction follows
    // from start and target. With +5 every 2 bars, bar 5 has two full groups behind it and gets
    // 110. A step of 7 would reach 121 in bar 4 and is held at 120.
    const TrainerCase cases[] = {
        {"+5 every 2 from 100 to 120",
         {true, 100, 5, 2, 120},
         {100, 100, 105, 105, 110, 110, 115, 115, 120, 120, 120}},
        {"a step past the target stops at it", {true, 100, 7, 1, 120}, {100, 107, 114, 120, 120}},
        {"down towards a lower target", {true, 120, 10, 1, 95}, {120, 110, 100, 95, 95}},
        {"a target at the start holds it", {true, 90, 5, 1, 90}, {90, 90, 90}},
        {"tempos are kept within 45..180", {true, 170, 20, 1, 250}, {170, 180, 180}},
        {"no bars between steps means no steps", {true, 100, 5, 0, 120}, {100, 100}},
    };
    for (const auto& c : cases) {
        for (size_t bar = 1; bar <= c.tempos.size(); ++bar)
            EXPECT_EQ(c.trainer.TempoOfBar(int64_t(bar)), c.tempos[bar - 1]) << c.name << ", bar " << bar;
    }
}

TEST(SilentBars, PlayThenMuteOverAndOver) {
    struct Case {
        SilentBars silent;
        const char* pattern;   // bar 1, 2, ...: '+' plays, '-' silent
    };
    // The cycle is the playing bars plus the silent ones: with 2 and 2, bars 3 and 4 are silent
    // and bar 5 plays again. Zero silent bars means no bar is muted.
    const Case cases[] = {
        {{true, 2, 2, false}, "++--++--++"},
        {{true, 3, 1, false}, "+++-+++-"},
        {{true, 1, 3, false}, "+---+---"},
        {{true, 4, 0, false}, "++++++++"},
    };
    for (const auto& c : cases) {
        std::string got;
        for (int64_t bar = 1; bar <= int64_t(std::char_traits<char>::length(c.pattern)); ++bar)
            got += c.silent.Silent(bar) ? '-' : '+';
        EXPECT_EQ(got, c.pattern);
    }
}

TEST(Practice, CountsBarsAndStopsTheTrainerUntilHome) {
    Practice practice;
    practice.Trainer = {true, 100, 5, 1, 120};
    practice.SilentBars = {true, 1, 1, true};
    EXPECT_EQ(practice.BarStarts(), 100);
    EXPECT_TRUE(practice.RowsSound());
    EXPECT_EQ(practice.BarStarts(), 105);
    // With one bar playing and one silent, bar 2 mutes the rows, while the last flag keeps the
    // click.
    EXPECT_FALSE(practice.RowsSound());
    EXPECT_TRUE(practice.ClickSounds()) << "Klick bleibt";
    // Stop holds the trainer but not the bar count, so the next bar line still makes it bar 3.
    // Restart resets both.
    practice.Stop();
    EXPECT_EQ(practice.BarStarts(), 0) << "a stopped trainer leaves the tempo";
    EXPECT_EQ(practice.Bar(), 3);
    practice.Restart();
    EXPECT_EQ(practice.BarStarts(), 100) << "Home starts from the start tempo";
    EXPECT_EQ(practice.Bar(), 1);
}

TEST(Practice, ATempoSetByTheUserIsWhereTheTrainerGoesOnFrom) {
    Practice practice;
    practice.Trainer = {true, 100, 5, 2, 120};
    practice.SilentBars = {true, 3, 1, false};
    for (uint16_t expected : {100, 100, 105}) EXPECT_EQ(practice.BarStarts(), expected);
    // The new tempo opens a fresh two-bar group at the next bar line: bars 4 and 5 get 90, 6 and 7
    // get 95, and 8 gets 100. The bar count itself runs on, and bar 8 is the fourth of a 3 + 1
    // cycle.
    practice.StartFrom(90);   // in bar 3
    for (uint16_t expected : {90, 90, 95, 95, 100}) EXPECT_EQ(practice.BarStarts(), expected);
    EXPECT_EQ(practice.Bar(), 8);
    EXPECT_FALSE(practice.RowsSound()) << "the silent bars count on: bar 8 is silent";
    practice.Restart();
    EXPECT_EQ(practice.BarStarts(), 90) << "Home: from the user's tempo";
}

TEST(Practice, OffLeavesTempoAndNotesAlone) {
    Practice practice;
    for (int bar = 0; bar < 8; ++bar) {
        EXPECT_EQ(practice.BarStarts(), 0);
        EXPECT_TRUE(practice.RowsSound());
        EXPECT_TRUE(practice.ClickSounds());
    }
}
