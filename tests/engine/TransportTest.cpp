// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Sequencer.h"
#include "engine/Transport.h"
#include "platform/core/Timer.h"

#include "DeviceTable.h"
#include "platform/devices/MidiOut.h"

#include <gtest/gtest.h>

#include <ctime>

using testsupport::Note;
using testsupport::takeNotes;

// The transport against the real tick library. The library timer is made and ended at once
// (its delay stays 1 ms); the test then counts ticks itself through the library's callback.
class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        devices = openRecordingDevices(table, 1);
        RESETTICKNUM();
        transport.StartTimer(0);
        transport.Stop();
        RESETTICKNUM();
    }
    void TearDown() override {
        SETACTIVE(0);
        RESETTICKNUM();
        platform::installMidiOutputPorts({});
    }
    void tick(int count) {
        for (int i = 0; i < count; ++i) TICKWELL_TimerCallback(1, 0, 0, 0, 0);
    }
    // count milliseconds, each counted tick followed by the window's pass.
    void play(int count) {
        for (int i = 0; i < count; ++i) {
            tick(1);
            pass();
        }
    }
    SequencerPassResult pass() {
        last = AppMessagePass(rhythm, transport.Clock, false, intro, table.Current(), {},
                              &transport.MidiClock);
        if (last.UncheckIntro) intro = transport.IntroToggled(false);
        return last;
    }
    int64_t countedMs() {
        TickPair p{};
        GETTICKPAIR(&p);
        return int64_t(p.totalSeconds) * 1000 + p.ticks;
    }

    std::vector<platform::RecordingMidiOutput*> devices;
    MidiDeviceTable table;
    TRhythm rhythm;
    Transport transport{rhythm};
    bool intro = false;
    SequencerPassResult last;
};

TEST_F(TransportTest, PlayCountsPauseFreezesPlayResumes) {
    tick(50);
    EXPECT_EQ(countedMs(), 0);   // not counting before Play
    transport.Play();
    EXPECT_TRUE(transport.Clock.Running);
    play(1300);
    EXPECT_EQ(countedMs(), 1300);
    EXPECT_EQ(rhythm.Step, 10);
    transport.Pause();
    EXPECT_FALSE(transport.Clock.Running);
    play(500);
    EXPECT_EQ(countedMs(), 1300);
    EXPECT_EQ(rhythm.Step, 10);
    EXPECT_EQ(last.CountText, "Count: 10");
    transport.Play();
    play(74);
    EXPECT_EQ(rhythm.Step, 10);
    play(1);   // 1375: step 11 keeps the time that was left before the pause
    EXPECT_EQ(rhythm.Step, 11);
}

TEST_F(TransportTest, PlayingSendsTheDefaultBar) {
    transport.Play();
    play(2000);
    EXPECT_EQ(takeNotes(*devices[0]).size(), 8u + 2 + 4u);   // hi-hats, snares, bass drums
}

TEST_F(TransportTest, RewindWhilePlayingStopsClearsAndStartsAFreshBar) {
    transport.Play();
    play(700);
    ASSERT_EQ(rhythm.Step, 5);
    transport.Rewind();
    EXPECT_FALSE(transport.Clock.Running);
    EXPECT_EQ(rhythm.Step, 0);
    EXPECT_EQ(rhythm.LastStepTime, 0);
    EXPECT_EQ(countedMs(), 0);
    pass();
    EXPECT_EQ(last.TimeText, "00:00:00");
    EXPECT_EQ(last.CountText, "Count: 00");
    takeNotes(*devices[0]);
    transport.Play();
    play(124);
    EXPECT_EQ(rhythm.Step, 0);
    play(1);
    EXPECT_EQ(rhythm.Step, 1);
    EXPECT_EQ(takeNotes(*devices[0]), (std::vector<Note>{{10, 42, 127}, {10, 36, 127}}));
}

// A meter chosen while playing waits for the bar line; a rewind starts the fresh bar in it, the
// wait before its first step included (a triplet of 167 ms at 120 bpm).
TEST_F(TransportTest, RewindStartsTheFreshBarInTheMeterChosen) {
    transport.Play();
    play(700);
    rhythm.SetMeter({12, 8, true});
    EXPECT_EQ(rhythm.BarMeter, Meter{});
    transport.Rewind();
    EXPECT_EQ(rhythm.BarMeter, (Meter{12, 8, true}));
    intro = transport.IntroToggled(true);
    takeNotes(*devices[0]);
    transport.Play();
    play(166);
    EXPECT_EQ(rhythm.Step, 0);
    play(1);
    EXPECT_EQ(rhythm.Step, 1);
    play(2000 - 167);   // the count-in: one bar of twelve triplets, the click on four beats
    EXPECT_EQ(rhythm.Step, 12);
    EXPECT_FALSE(intro);
    EXPECT_EQ(takeNotes(*devices[0]), std::vector<Note>(4, Note{10, 37, 127}));
}

TEST_F(TransportTest, IntroCannotBeCheckedWhilePlaying) {
    transport.Play();
    play(300);
    EXPECT_FALSE(transport.IntroToggled(true));
    EXPECT_TRUE(transport.Clock.Running);
    EXPECT_EQ(rhythm.Step, 2);
    EXPECT_EQ(countedMs(), 300);
}

TEST_F(TransportTest, IntroCheckedWhileStoppedRewindsAndCountsIn) {
    transport.Play();
    play(300);
    transport.Pause();
    intro = transport.IntroToggled(true);
    EXPECT_TRUE(intro);
    EXPECT_EQ(rhythm.Step, 0);
    EXPECT_EQ(countedMs(), 0);
    takeNotes(*devices[0]);
    transport.Play();
    play(2000);
    EXPECT_FALSE(intro);
    EXPECT_EQ(takeNotes(*devices[0]), std::vector<Note>(4, Note{10, 37, 127}));
    play(125);
    EXPECT_EQ(takeNotes(*devices[0]), (std::vector<Note>{{10, 42, 127}, {10, 36, 127}}));
}

TEST_F(TransportTest, PlayWhilePlayingOnlyClearsTheDisplay) {
    transport.Play();
    play(1500);
    transport.Play();
    EXPECT_EQ(transport.Clock.TimeText(), "00:00:00");
    EXPECT_EQ(countedMs(), 1500);
    EXPECT_EQ(rhythm.Step, 12);
}

// StartTimer makes the library's periodic 1 ms timer: it counts while playing, tick by tick
// past a single one, and a thousand of its ticks are a second. Stop ends that very timer.
TEST(TransportTimer, StartTimerMakesThePeriodicOneMillisecondTimerThatStopEnds) {
    TRhythm rhythm;
    Transport transport{rhythm};
    RESETTICKNUM();
    transport.StartTimer(0);
    const uint16_t id = transport.TimerId;
    ASSERT_NE(id, 0);
    EXPECT_EQ(transport.Clock.Period, 1);
    EXPECT_FALSE(transport.Clock.Running);
    transport.Play();
    TickPair p{};
    for (int i = 0; i < 2000 && p.ticks < 50; ++i) {
        GETTICKPAIR(&p);
        struct timespec ts {
            0, 1000000
        };
        nanosleep(&ts, nullptr);
    }
    EXPECT_GE(p.ticks, 50) << "a one-shot timer counts one tick";
    transport.Rewind();
    transport.Stop();
    EXPECT_EQ(transport.TimerId, 0);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO) << "the timer still ran";
    GETTICKPAIR(&p);
    EXPECT_EQ(p.ticks, 0);
    EXPECT_EQ(p.totalSeconds, 0u);
    // The library keeps the delay the timer was made with: 1 ms, a thousand ticks a second.
    SETACTIVE(1);
    for (int i = 0; i < 1001; ++i) TICKWELL_TimerCallback(id, 0, 0, 1, 0);
    SETACTIVE(0);
    GETTICKPAIR(&p);
    EXPECT_EQ(p.totalSeconds, 1u);
    EXPECT_EQ(p.ticks, 1);
    RESETTICKNUM();
}

// The MIDI clock's real-time and Song Position Pointer messages the device got since the last
// call, runs of Timing Clocks as one 0xF8 each; the record is cleared.
std::vector<int> takeClockOutline(platform::RecordingMidiOutput& device) {
    std::vector<int> outline;
    for (const auto& m : device.messages()) {
        const int status = int(m.message & 0xFF);
        if (status == 0xF2) outline.push_back(int(m.message));
        if (status < 0xF8) continue;
        if (status == TimingClockMessage && !outline.empty() && outline.back() == status) continue;
        outline.push_back(status);
    }
    device.clear();
    return outline;
}

TEST_F(TransportTest, MidiClockStartsStopsAndContinuesWithTheButtons) {
    transport.MidiClock.SetEnabled(true, table.Current());
    transport.Play(table.Current());
    play(300);
    transport.Pause(table.Current());
    transport.Pause(table.Current());   // Pause again: the receiver has stopped already
    play(300);                          // paused: no clock
    transport.Play(table.Current());
    transport.Play(table.Current());   // Play while playing: nothing new
    play(300);
    transport.Rewind(table.Current());
    play(300);   // stopped: no clock
    transport.Rewind(table.Current());
    transport.Play(table.Current());
    play(300);
    // Paused after two steps, the receiver goes on at the third; Home sends it to the top, also
    // when it stands there already.
    const int atThird = int(SongPositionMessage(2)), atTop = int(SongPositionMessage(0));
    EXPECT_EQ(
        takeClockOutline(*devices[0]),
        (std::vector<int>{StartMessage, TimingClockMessage, StopMessage, atThird, ContinueMessage,
                          TimingClockMessage, StopMessage, atTop, atTop, StartMessage, TimingClockMessage}));
}

TEST_F(TransportTest, MidiClockAfterStartBeginsWithTheFirstStep) {
    transport.MidiClock.SetEnabled(true, table.Current());
    transport.Play(table.Current());
    play(124);
    EXPECT_EQ(takeClockOutline(*devices[0]), std::vector<int>{StartMessage});
    play(1);
    const auto messages = devices[0]->messages();
    ASSERT_EQ(messages.size(), 3u);   // the clock, then the hi-hat and the bass drum
    EXPECT_EQ(messages[0].message, TimingClockMessage);
    EXPECT_EQ(messages[1].message & 0xF0, 0x90u);
}

TEST_F(TransportTest, MidiClockSwitchedOffSendsNothing) {
    transport.Play(table.Current());
    play(600);
    transport.Pause(table.Current());
    transport.Play(table.Current());
    play(300);
    transport.Rewind(table.Current());
    EXPECT_EQ(takeClockOutline(*devices[0]), std::vector<int>{});
    // Switched off while playing: the receiver is stopped, and then hears nothing more.
    transport.MidiClock.SetEnabled(true, table.Current());
    transport.Play(table.Current());
    play(300);
    transport.MidiClock.SetEnabled(false, table.Current());
    play(300);
    transport.Pause(table.Current());
    EXPECT_EQ(takeClockOutline(*devices[0]),
              (std::vector<int>{StartMessage, TimingClockMessage, StopMessage}));
}
