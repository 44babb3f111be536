// SPDX-License-Identifier: GPL-3.0-or-later
// The tempo trainer and the silent bars as the sequencer's pass plays them, in simulated time:
// one pass per counted millisecond, the MIDI clock on.
#include "engine/MidiClock.h"
#include "engine/Sequencer.h"

#include "DeviceTable.h"
#include "SimulatedCounts.h"
#include "platform/devices/MidiOut.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// One step as the receiver got it.
struct Step {
    int64_t nowMs;
    int32_t step;
    uint16_t tempo;          // the rhythm's after the pass
    uint16_t trainerTempo;   // the pass's result
    std::vector<int> notes;
    int clocks;   // timing clocks from this step's pass up to the next step's
};

class PracticeSequencerTest : public ::testing::Test {
protected:
    void SetUp() override {
        devices = openRecordingDevices(table, 1);
        midiClock.SetEnabled(true, table.Current());
        midiClock.Play(table.Current());
        devices[0]->clear();
    }
    void TearDown() override { platform::installMidiOutputPorts({}); }

    // Passes every millisecond until `steps` steps are taken.
    std::vector<Step> play(int steps) {
        std::vector<Step> taken;
        for (int64_t ms = 0; static_cast<int>(taken.size()) <= steps; ++ms) {
            const SequencerPassResult r = SequencerPass(rhythm, clock, countsAt(ms), click, intro,
                                                        table.Current(), {}, &midiClock, &practice);
            if (r.UncheckIntro) intro = false;
            std::vector<int> notes;
            int clocks = 0;
            for (const auto& m : devices[0]->messages()) {
                if (m.message == TimingClockMessage) ++clocks;
                if ((m.message & 0xF0) == 0x90) notes.push_back(int((m.message >> 8) & 0xFF));
            }
            devices[0]->clear();
            if (r.StepTaken) {
                taken.push_back({ms, rhythm.Step, rhythm.Tempo, r.TrainerTempo, notes, clocks});
            } else if (!taken.empty()) {
                taken.back().clocks += clocks;
                EXPECT_TRUE(notes.empty()) << ms;
            }
        }
        taken.pop_back();   // its clocks are not all in
        return taken;
    }

    std::vector<platform::RecordingMidiOutput*> devices;
    MidiDeviceTable table;
    TRhythm rhythm;
    TClock clock = playingClock();
    MidiClock midiClock;
    Practice practice;
    bool click = false, intro = false;
};

}   // namespace

// In 4/4 and in 3/4: the bar line is the meter's.
TEST_F(PracticeSequencerTest, TheTrainerMovesTheTempoOnTheBarLinesAndTheStepsFollow) {
    for (const int barSteps : {16, 12}) {
        SCOPED_TRACE(barSteps);
        rhythm = TRhythm();
        rhythm.SetMeter(MeterOfSteps(barSteps));
        rhythm.SetTempo(100);
        clock = playingClock();
        practice = Practice();
        practice.Trainer = {true, 100, 5, 2, 120};
        intro = true;   // the count-in bar is not counted
        midiClock.Rewind(table.Current());
        midiClock.Play(table.Current());
        devices[0]->clear();
        const auto bars = static_cast<std::size_t>(barSteps);
        const std::vector<Step> taken = play(barSteps * 11);
        ASSERT_EQ(taken.size(), bars * 11);
        const std::map<int, uint16_t> changes = {{3, 105}, {5, 110}, {7, 115}, {9, 120}};
        for (std::size_t i = 0; i < taken.size(); ++i) {
            const Step& s = taken[i];
            const int bar = static_cast<int>(i / bars);                   // 0: the count-in
            ASSERT_EQ(s.step, static_cast<int32_t>(i % bars + 1)) << i;   // none lost or doubled
            const uint16_t expected = bar == 0
                                          ? 100
                                          : static_cast<uint16_t>(std::min(100 + (bar - 1) / 2 * 5, 120));
            EXPECT_EQ(s.tempo, expected) << "bar " << bar;
            const auto change = changes.find(bar);
            EXPECT_EQ(s.trainerTempo, s.step == 1 && change != changes.end() ? change->second : 0)
                << "bar " << bar;
            EXPECT_EQ(s.clocks, ClocksPerStep) << "bar " << bar << " step " << s.step;
            // Each step lasts as long as the tempo it was taken at says.
            if (i > 0) {
                EXPECT_EQ(s.nowMs - taken[i - 1].nowMs, StepThreshold(StepIntervalFor(taken[i - 1].tempo)))
                    << i;
            }
        }
    }
}

TEST_F(PracticeSequencerTest, TheTrainerLowersTheTempoTooAndHoldsItAtTheTarget) {
    rhythm.SetTempo(60);
    practice.Trainer = {true, 60, 4, 1, 50};
    const std::vector<Step> taken = play(16 * 5);
    const uint16_t expected[] = {60, 56, 52, 50, 50};
    for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i].tempo, expected[i / 16]) << i;
}

TEST_F(PracticeSequencerTest, StoppedTheTrainerHoldsUntilRestartFromItsStartTempo) {
    rhythm.SetTempo(100);
    practice.Trainer = {true, 100, 10, 1, 150};
    play(16 * 3 - 1);   // bars 1..3: 100, 110, 120
    EXPECT_EQ(rhythm.Tempo, 120);
    practice.Stop();
    play(16 * 2);
    EXPECT_EQ(rhythm.Tempo, 120);
    practice.Restart();
    rhythm.Step = 0;   // as Home leaves it
    const std::vector<Step> taken = play(16 * 2);
    EXPECT_EQ(taken.front().trainerTempo, 100);
    EXPECT_EQ(taken.back().tempo, 110);
}

// Silent bars 2 + 2 with and without the click kept: notes in bars 1, 2, 5, 6, ...; the clock
// runs through every bar alike.
TEST_F(PracticeSequencerTest, SilentBarsMuteTheRowsButNotTheClockNorAKeptClick) {
    for (bool keepClick : {false, true}) {
        SCOPED_TRACE(keepClick);
        rhythm = TRhythm();
        clock = playingClock();
        practice = Practice();
        practice.SilentBars = {true, 2, 2, keepClick};
        click = true;
        midiClock.Rewind(table.Current());
        midiClock.Play(table.Current());
        devices[0]->clear();
        const std::vector<Step> taken = play(16 * 8);
        ASSERT_EQ(taken.size(), 16u * 8);
        for (std::size_t i = 0; i < taken.size(); ++i) {
            const Step& s = taken[i];
            const int bar = static_cast<int>(i / 16) + 1;
            const bool silent = (bar - 1) % 4 >= 2;
            std::vector<int> expected;
            const bool beat = (s.step - 1) % 4 == 0;
            if (beat && (!silent || keepClick)) expected.push_back(37);
            if (!silent) {
                if (s.step % 2 == 1) expected.push_back(42);
                if (s.step == 5 || s.step == 13) expected.push_back(38);
                if (beat) expected.push_back(36);
            }
            EXPECT_EQ(s.notes, expected) << "bar " << bar << " step " << s.step;
            EXPECT_EQ(s.clocks, ClocksPerStep) << "bar " << bar << " step " << s.step;
        }
    }
}
