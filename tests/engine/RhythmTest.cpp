// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Rhythm.h"
#include "engine/Sequencer.h"

#include "DeviceTable.h"
#include "SimulatedCounts.h"

#include <gtest/gtest.h>

#include <vector>

// A fresh rhythm, played with the click from the top: a bar of 16 steps of 125 ms (120 bpm) on
// channel 10 at full velocity, the click (37) on the four beats before closed hi-hat (42) on
// every other step, snare (38) on the backbeats and bass drum (36) on the beats; the
// accompaniment rows are silent.
TEST(Rhythm, DefaultsPlayTheDefaultBar) {
    MidiDeviceTable table;
    const auto devices = openRecordingDevices(table, 1);
    TRhythm rhythm;
    TClock clock = playingClock();
    const std::vector<int> beat = {37, 42, 36}, backbeat = {37, 42, 38, 36}, offbeat = {42}, none = {};
    const std::vector<std::vector<int>> bar = {beat, none, offbeat, none, backbeat, none, offbeat, none,
                                               beat, none, offbeat, none, backbeat, none, offbeat, none};
    int64_t lastStepMs = 0;
    // The loop is bounded by steps taken, not by time. Its 17th step is the next bar's first: step
    // % 16 is 0 again, so Step must have gone from 16 back to 1.
    for (int64_t ms = 0, step = 0; step < 17; ++ms) {
        if (!SequencerPass(rhythm, clock, countsAt(ms), true, false, table.Current()).StepTaken) continue;
        EXPECT_EQ(ms - lastStepMs, 125) << "step " << step + 1;
        lastStepMs = ms;
        std::vector<int> notes;
        // takeNotes clears the record, so each step is compared with its own notes only.
        for (const testsupport::Note& n : testsupport::takeNotes(*devices[0])) {
            EXPECT_EQ(n.channel, 10);
            EXPECT_EQ(n.velocity, 127);
            notes.push_back(n.note);
        }
        EXPECT_EQ(rhythm.Step, step % 16 + 1);
        EXPECT_EQ(notes, bar[std::size_t(step % 16)]) << "step " << step + 1;
        ++step;
    }
    platform::installMidiOutputPorts({});
}

TEST(Rhythm, SetTempoGivesStepIntervalAndRoundedStepLength) {
    struct Case {
        uint16_t tempo;
        double interval;
        int32_t stepMs;
    };
    // The threshold is eight intervals, rounded: 1875 / 120 = 15.625 gives 125 ms. Tempos 48 and
    // 80 land on halves, 312.5 and 187.5, which go to the even neighbours 312 and 188.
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
        // A step is a quarter of a beat, so 60000 / 4 = 15000 ms divided by the tempo. Quotient
        // and remainder find the exact halves without floating point: at 80, q is 187 and rem 40,
        // a tie with q odd, so 188; at 48, q is 312 and rem 24, a tie that stays at 312.
        const int num = 15000, q = num / tempo, rem = num % tempo;
        int expected = q;
        if (2 * rem > tempo || (2 * rem == tempo && q % 2 == 1)) expected = q + 1;
        EXPECT_EQ(StepThreshold(StepIntervalFor(uint16_t(tempo))), expected) << tempo;
    }
}

TEST(Rhythm, WritingTempoDirectlyLeavesStepInterval) {
    TRhythm r;
    r.SetTempo(80);
    // Tempo is a plain field and SetTempo works out StepInterval, which therefore stays at 1875 /
    // 80 until SetTempo runs again.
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
