// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/MidiClock.h"
#include "engine/Sequencer.h"

#include "DeviceTable.h"
#include "SimulatedCounts.h"

#include <gtest/gtest.h>

#include <ostream>


namespace {

struct Sent {
    int64_t ms;   // the pass that sent it
    uint32_t message;
};

bool isClock(const Sent& s) { return s.message == TimingClockMessage; }
bool isNoteOn(const Sent& s) { return (s.message & 0xF0) == 0x90; }

struct GrooveCase {
    const char* what;
    uint16_t tempo;
    TGroove groove;
};
void PrintTo(const GrooveCase& c, std::ostream* out) { *out << c.what; }

}   // namespace

// The sequencer's pass with simulated counts, one per millisecond, and the clock switched on.
class MidiClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        devices = openRecordingDevices(table, 2);
        midiClock.SetEnabled(true, table.Current());
    }
    void TearDown() override { platform::installMidiOutputPorts({}); }

    // Passes at each millisecond of [from, to] for which `runs` says so; what device 0 got.
    template <typename Runs>
    std::vector<Sent> play(int64_t from, int64_t to, Runs runs) {
        std::vector<Sent> sent;
        for (int64_t ms = from; ms <= to; ++ms) {
            if (!runs(ms)) continue;
            if (SequencerPass(rhythm, clock, countsAt(ms), false, false, table.Current(), groove, &midiClock)
                    .StepTaken)
                stepTimes.push_back(ms);
            for (const auto& m : devices[0]->messages()) sent.push_back({ms, m.message});
            devices[0]->clear();
        }
        return sent;
    }
    std::vector<Sent> play(int64_t from, int64_t to) {
        return play(from, to, [](int64_t) { return true; });
    }

    std::vector<platform::RecordingMidiOutput*> devices;
    TMidiDeviceTable table;
    TRhythm rhythm;
    TClock clock = playingClock();
    TGroove groove;
    TMidiClock midiClock;
    std::vector<int64_t> stepTimes;   // the passes that took a step
};

class MidiClockGrooveTest : public MidiClockTest, public ::testing::WithParamInterface<GrooveCase> {};

// Six clocks per step: the first in the pass that takes the step, before its note-ons, the
// others at the step's sixths, rounded up to the counted millisecond. With swing each step
// spreads its clocks over its own length.
TEST_P(MidiClockGrooveTest, SixClocksPerStepSpreadOverTheStep) {
    rhythm.SetTempo(GetParam().tempo);
    groove = GetParam().groove;
    std::vector<int64_t> steps;   // when each step falls due
    int64_t at = 0;
    for (int n = 0; n < 40; ++n) {
        at += SwungStepLength(StepThreshold(rhythm.StepInterval), groove, n % 16);
        steps.push_back(at);   // step n + 1 is taken when step n has lasted its length
    }
    const auto sent = play(0, steps.back());
    EXPECT_EQ(stepTimes, steps);

    std::vector<int64_t> clocks;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (isClock(sent[i])) clocks.push_back(sent[i].ms);
        // A step's note-ons come right after its first clock.
        if (isNoteOn(sent[i])) {
            EXPECT_TRUE(i > 0 && (isClock(sent[i - 1]) || isNoteOn(sent[i - 1]))) << i;
        }
    }
    ASSERT_EQ(clocks.size(), 6 * (steps.size() - 1) + 1) << "24 to the beat, never one more or less";
    for (std::size_t s = 0; s + 1 < steps.size(); ++s) {
        const int64_t length = steps[s + 1] - steps[s];
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(clocks[6 * s + k], steps[s] + (k * length + 5) / 6)
                << "step " << s + 1 << " clock " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tempos, MidiClockGrooveTest,
    ::testing::Values(GrooveCase{"120 bpm straight", 120, {}}, GrooveCase{"47 bpm straight", 47, {}},
                      GrooveCase{"120 bpm shuffle on the eighths", 120, {67, false, false}},
                      GrooveCase{"47 bpm swing 60 on the sixteenths", 47, {60, true, true}},
                      GrooveCase{"180 bpm straight", 180, {}}));

// A pass that comes late sends the clocks due by then; the step after a stall first sends
// what the last step still owed. No clock is lost or added, and every step still starts with one.
TEST_F(MidiClockTest, LatePassesCatchUpWithoutLosingAClock) {
    struct Gap {
        int64_t from, to;
    };
    const Gap gaps[] = {{130, 240}, {380, 505}, {760, 1300}};
    const auto sent = play(0, 2000, [&](int64_t ms) {
        for (const Gap& g : gaps)
            if (ms >= g.from && ms < g.to) return false;
        return true;
    });
    ASSERT_GE(stepTimes.size(), 8u);
    std::size_t clocks = 0, stepsWithNotes = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (isClock(sent[i]) && sent[i].ms <= stepTimes.back()) ++clocks;
        if (isNoteOn(sent[i]) && !isNoteOn(sent[i - 1])) {
            ++stepsWithNotes;
            EXPECT_TRUE(isClock(sent[i - 1])) << "the note-ons at " << sent[i].ms << " come after a clock";
        }
    }
    EXPECT_EQ(clocks, 6 * (stepTimes.size() - 1) + 1);   // up to the last step's first clock
    EXPECT_GT(stepsWithNotes, 0);
}

TEST_F(MidiClockTest, NoClockWhileTheClockStands) {
    clock.Running = false;
    EXPECT_TRUE(play(0, 1000).empty());
}

// Switched on in the middle of a step, the clock waits for the next step.
TEST_F(MidiClockTest, SwitchedOnWhilePlayingBeginsWithTheNextStep) {
    midiClock.SetEnabled(false, table.Current());
    play(0, 190);
    midiClock.SetEnabled(true, table.Current());
    const auto sent = play(191, 375);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().ms, 250);
    EXPECT_TRUE(isClock(sent.front()));
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), isClock), 6 + 1);
}

// Choosing another device while the receiver runs stops the old one; the clocks go on at the new.
TEST_F(MidiClockTest, AnotherDeviceWhilePlayingStopsTheOldOne) {
    midiClock.Play(table.Current());
    play(0, 300);
    devices[0]->clear();
    midiClock.DeviceChanging(table.Current());
    table.SelectAndReset(1);
    devices[1]->clear();
    SequencerPass(rhythm, clock, countsAt(375), false, false, table.Current(), groove, &midiClock);
    const auto old = devices[0]->messages();
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(old[0].message, StopMessage);
    const auto now = devices[1]->messages();
    ASSERT_FALSE(now.empty());
    EXPECT_EQ(now[0].message, TimingClockMessage);
    // Paused now, the new device is stopped; a change while paused sends nothing.
    midiClock.Pause(table.Current());
    EXPECT_EQ(devices[1]->messages().back().message, StopMessage);
    devices[1]->clear();
    midiClock.DeviceChanging(table.Current());
    EXPECT_TRUE(devices[1]->messages().empty());
}
