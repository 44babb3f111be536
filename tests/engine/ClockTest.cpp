// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Clock.h"

#include "timerlib/tickwell.h"

#include <gtest/gtest.h>

namespace {
TClock runningClock() {
    TClock c;
    c.Period = 1;
    return c;
}

// Pause, then Play: the clock's own Start clears the display and switches counting on, and the
// library's counts stay. (Counting goes off again after, as the tests feed the counts by hand.)
void startAgain(TClock& c) {
    RESETTICKNUM();
    SETACTIVE(1);
    for (int i = 0; i < 5; ++i) TICKWELL_TimerCallback(1, 0, 0, 0, 0);
    c.Pause();
    TICKWELL_TimerCallback(1, 0, 0, 0, 0);   // paused: not counted
    c.Start();
    EXPECT_TRUE(c.Running);
    EXPECT_EQ(c.TimeText(), "00:00:00");
    TICKWELL_TimerCallback(1, 0, 0, 0, 0);
    EXPECT_EQ(GETTICKNUM(), 6);
    SETACTIVE(0);
    RESETTICKNUM();
}
}   // namespace

TEST(Clock, AtRestReadsZero) { EXPECT_EQ(TClock{}.TimeText(), "00:00:00"); }

TEST(Clock, UpdateAfterAMinuteGivesMinutesSecondsTenthsHundredths) {
    TClock c = runningClock();
    c.Update(0, 60);   // 60 seconds shown once
    c.Update(0, 60);   // then the minute
    c.Update(420, 67);
    EXPECT_EQ(c.Tenths, 4);
    EXPECT_EQ(c.Hundredths, 2);
    EXPECT_EQ(c.Seconds, 7);
    EXPECT_EQ(c.Minutes, 1u);
    EXPECT_EQ(c.TimeText(), "01:07:42");
}

TEST(Clock, MinuteCarriesOneUpdateLate) {
    TClock c = runningClock();
    struct Step {
        uint32_t seconds;
        const char* text;
    };
    for (const Step& s : {Step{59, "00:59:00"}, Step{60, "00:60:00"}, Step{60, "01:00:00"},
                          Step{60, "01:00:00"}, Step{61, "01:01:00"}}) {
        c.Update(0, s.seconds);
        EXPECT_EQ(c.TimeText(), s.text) << s.seconds;
    }
}

TEST(Clock, PlayAfterPauseAtNinetySecondsCatchesUp) {
    TClock c = runningClock();
    c.Update(0, 60);
    c.Update(0, 60);
    c.Update(0, 90);
    ASSERT_EQ(c.TimeText(), "01:30:00");
    // Start clears the display fields; the library's counts go on from 90 s.
    startAgain(c);
    const char* expected[] = {"00:90:00", "01:00:00", "01:30:00", "01:30:00"};
    for (const char* text : expected) {
        c.Update(0, 90);
        EXPECT_EQ(c.TimeText(), text);
    }
    c.Update(500, 91);
    EXPECT_EQ(c.TimeText(), "01:31:50");
}

TEST(Clock, MinutesBeyondNinetyNinePrintWhole) {
    TClock c = runningClock();
    c.Minutes = 100;
    EXPECT_EQ(c.TimeText(), "100:00:00");
}

TEST(Clock, ShowsTheRightTimePastTheLibrarysSixteenBitSeconds) {
    TClock c = runningClock();
    // 65535 s = 1092 min 15 s, then past the point where the 16-bit count wraps.
    for (int i = 0; i < 2 * 1093; ++i) c.Update(0, 65535);
    EXPECT_EQ(c.TimeText(), "1092:15:00");
    c.Update(0, 65536);
    EXPECT_EQ(c.TimeText(), "1092:16:00");
    const char* expected[] = {"1092:80:25", "1093:00:25", "1093:20:25"};
    for (const char* text : expected) {
        c.Update(250, 65600);
        EXPECT_EQ(c.TimeText(), text);
    }
}

// Play after a pause past 65535 s: Start clears the minutes, and the seconds to be carried no
// longer fit the 16-bit field. The display must still catch up with the counted time.
TEST(Clock, PlayAfterPausePastTheSixteenBitSecondsCatchesUp) {
    TClock c = runningClock();
    const uint32_t counted = 65600;   // 1093 min 20 s
    for (int i = 0; i < 2 * 1094; ++i) c.Update(250, counted);
    ASSERT_EQ(c.TimeText(), "1093:20:25");
    startAgain(c);
    for (int i = 0; i < 2 * 1094; ++i) c.Update(250, counted);
    EXPECT_EQ(c.TimeText(), "1093:20:25");
    c.Update(0, counted + 1);
    EXPECT_EQ(c.TimeText(), "1093:21:00");
}
