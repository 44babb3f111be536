// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Sequencer.h"

#include "DeviceTable.h"
#include "SimulatedCounts.h"
#include "platform/devices/MidiOut.h"

#include <gtest/gtest.h>

#include <algorithm>

using testsupport::Note;
using testsupport::takeNotes;

namespace {

// A step as a test sees it: the counted time of the pass that took it, the step number and the
// notes in the order sent. The defaulted comparison covers all three, so comparing two lists
// checks timing, numbering and send order at once.
struct TakenStep {
    int64_t nowMs;
    int32_t step;
    std::vector<int> notes;
    bool operator==(const TakenStep&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TakenStep& s) {
    os << "{" << s.nowMs << " step " << s.step << ":";
    for (int n : s.notes) os << " " << n;
    return os << "}";
}

}   // namespace

// The window's side of the pass with simulated counts: one pass per counted millisecond.
class SequencerTest : public ::testing::Test {
protected:
    void SetUp() override { devices = openRecordingDevices(table, 1); }
    void TearDown() override { platform::installMidiOutputPorts({}); }

    // One pass with the click and count-in boxes as the test set them. UncheckIntro is carried
    // back into intro, so the next pass already sees the count-in as over. The result stays in
    // last for tests that read its texts after play().
    SequencerPassResult pass(int64_t ms) {
        last = SequencerPass(rhythm, clock, countsAt(ms), click, intro, table.Current());
        if (last.UncheckIntro) intro = false;
        return last;
    }
    // Passes at every millisecond of [from, to]; the steps taken with their notes.
    std::vector<TakenStep> play(int64_t from, int64_t to) {
        // The record is emptied only when a step is taken, so a note sent between steps would turn
        // up among the next step's notes and fail the comparison. A second call should go on at
        // the next millisecond; a gap acts as a stall.
        std::vector<TakenStep> taken;
        for (int64_t ms = from; ms <= to; ++ms) {
            if (!pass(ms).StepTaken) continue;
            TakenStep s{ms, rhythm.Step, {}};
            for (const Note& n : takeNotes(*devices[0])) {
                EXPECT_EQ(n.channel, rhythm.Channel);
                s.notes.push_back(n.note);
            }
            taken.push_back(s);
        }
        return taken;
    }

    std::vector<platform::RecordingMidiOutput*> devices;
    MidiDeviceTable table;
    TRhythm rhythm;
    TClock clock = playingClock();
    bool click = false, intro = false;
    SequencerPassResult last;
};

// clang-format off
const std::vector<TakenStep> defaultBar = {
    {125, 1, {42, 36}},      {250, 2, {}},   {375, 3, {42}},  {500, 4, {}},
    {625, 5, {42, 38, 36}},  {750, 6, {}},   {875, 7, {42}},  {1000, 8, {}},
    {1125, 9, {42, 36}},     {1250, 10, {}}, {1375, 11, {42}}, {1500, 12, {}},
    {1625, 13, {42, 38, 36}}, {1750, 14, {}}, {1875, 15, {42}}, {2000, 16, {}},
    {2125, 1, {42, 36}},
};
// clang-format on

TEST_F(SequencerTest, DefaultRhythmPlaysTheWorkedExample) { EXPECT_EQ(play(0, 2125), defaultBar); }

TEST_F(SequencerTest, ClickCheckedSendsTheClickFirstOnTheBeats) {
    click = true;
    auto expected = defaultBar;
    for (auto& s : expected)
        if ((s.step - 1) % 4 == 0) s.notes.insert(s.notes.begin(), 37);
    EXPECT_EQ(play(0, 2125), expected);
}

TEST_F(SequencerTest, IntroBarClicksOnlyThenTheRowsPlay) {
    intro = true;
    std::vector<TakenStep> expected;
    // click is off here: the count-in sounds 37 by itself on steps 1, 5, 9 and 13, and the other
    // steps send nothing. The bar after it is the default one moved by 16 * 125 = 2000 ms, so its
    // first step falls at 2125.
    for (int step = 1; step <= 16; ++step)
        expected.push_back(
            {125 * step, step, (step - 1) % 4 == 0 ? std::vector<int>{37} : std::vector<int>{}});
    for (auto s : defaultBar) {
        s.nowMs += 2000;
        expected.push_back(s);
    }
    const auto taken = play(0, 4125);
    EXPECT_EQ(taken, expected);
    EXPECT_FALSE(intro);
}

TEST_F(SequencerTest, IntroIsUncheckedExactlyOnStepSixteen) {
    intro = true;
    // The flag is compared on each pass, so it must be absent between steps as well as on steps 1
    // to 15. The last pass, at 2000 ms, takes step 16, which CountText then shows.
    for (int64_t ms = 0; ms <= 2000; ++ms) {
        pass(ms);
        EXPECT_EQ(last.UncheckIntro, last.StepTaken && rhythm.Step == 16) << ms;
    }
    EXPECT_EQ(last.CountText, "Count: 16");
}

TEST_F(SequencerTest, StepFallsDueAtTheThresholdNotOneBefore) {
    rhythm.LastStepTime = 1000;
    rhythm.Step = 4;
    // At 120 bpm the threshold is 125 ms: 1124 - 1000 = 124 is one short, 1125 is due. The step is
    // stamped with the time of the pass that took it, and the next wait runs from there.
    EXPECT_FALSE(pass(1124).StepTaken);
    EXPECT_EQ(rhythm.Step, 4);
    EXPECT_TRUE(pass(1125).StepTaken);
    EXPECT_EQ(rhythm.Step, 5);
    EXPECT_EQ(rhythm.LastStepTime, 1125);
}

TEST_F(SequencerTest, AfterSixteenComesOne) {
    rhythm.Step = 16;
    rhythm.LastStepTime = 2000;
    pass(2125);
    EXPECT_EQ(rhythm.Step, 1);
    EXPECT_EQ(last.CountText, "Count: 01");
}

TEST_F(SequencerTest, AStallGivesOneStepThenRegularStepsFromThatPass) {
    // Step 1 is taken here and its notes are discarded, or they would be read together with those
    // of step 2.
    pass(125);
    takeNotes(*devices[0]);
    // No pass for 900 ms: one step when passes resume, timed from that pass.
    const std::vector<TakenStep> expected = {
        {1025, 2, {}}, {1150, 3, {42}}, {1275, 4, {}}, {1400, 5, {42, 38, 36}}};
    EXPECT_EQ(play(1025, 1400), expected);
}

TEST_F(SequencerTest, TempoChangeTakesEffectOnTheNextPass) {
    pass(125);
    rhythm.SetTempo(80);   // steps of 188 ms
    // The new length counts from the step already taken: 125 + 188 = 313. The range ends at 500
    // because the step after that is due at 501.
    const auto taken = play(126, 500);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].nowMs, 125 + 188);
}

TEST_F(SequencerTest, StoppedClockTakesNoStepButLabelsShowState) {
    clock.Running = false;
    for (int64_t ms : {0, 125, 5000, 100000}) {
        pass(ms);
        EXPECT_FALSE(last.StepTaken);
        EXPECT_EQ(last.TimeText, "00:00:00");
        EXPECT_EQ(last.CountText, "Count: 00");
    }
    EXPECT_TRUE(devices[0]->messages().empty());
    EXPECT_EQ(rhythm.Step, 0);
}

TEST_F(SequencerTest, CountReadsZeroBeforeTheFirstStep) {
    pass(124);
    EXPECT_EQ(last.CountText, "Count: 00");
    EXPECT_EQ(last.TimeText, "00:00:12");
}

TEST_F(SequencerTest, NoInstrumentRowsNeverSound) {
    rhythm.Accomp1Pattern = 0;        // empty mask, note 999
    rhythm.Accomp2Pattern = 0xFFFF;   // sounding mask, still "no Instrument"
    EXPECT_EQ(play(0, 2125), defaultBar);
    rhythm.Accomp2Note = 56;
    // The step at 2250 is step 2, silent in the default rhythm, so the 56 can only come from the
    // row that has just been given an instrument.
    const auto taken = play(2126, 2250);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].notes, std::vector<int>{56});
}

TEST_F(SequencerTest, AccompanimentRowsFollowTheDrumsInRowOrder) {
    // Bit 0 is step 1. The expected list shows the send order: click, hi-hat, bass drum, then the
    // two accompaniment rows; on a backbeat the snare comes between hi-hat and bass drum.
    rhythm.Accomp1Pattern = 0x0001;
    rhythm.Accomp1Note = 75;
    rhythm.Accomp2Pattern = 0x0001;
    rhythm.Accomp2Note = 56;
    click = true;
    const auto taken = play(0, 125);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].notes, (std::vector<int>{37, 42, 36, 75, 56}));
}

TEST_F(SequencerTest, ChannelAndVelocitiesOfEveryRowIncludingTheClick) {
    rhythm.SetChannel(3);
    rhythm.HiHatVelocity = 50;
    click = true;
    pass(125);
    const auto notes = takeNotes(*devices[0]);
    EXPECT_EQ(notes, (std::vector<Note>{{3, 37, 127}, {3, 42, 50}, {3, 36, 127}}));
}

TEST_F(SequencerTest, WithoutDeviceStepsGoOnAndNothingIsSent) {
    for (int64_t ms = 0; ms <= 625; ++ms)
        last = SequencerPass(rhythm, clock, countsAt(ms), click, intro, nullptr);
    EXPECT_EQ(rhythm.Step, 5);
    EXPECT_EQ(last.CountText, "Count: 05");
    EXPECT_TRUE(devices[0]->messages().empty());
}

TEST_F(SequencerTest, PlaybackKeepsTimePastTheSixteenBitSecondCount) {
    // Counted time just before the library's 16-bit second count wraps.
    const int64_t start = 65535LL * 1000 + 900;
    // The first step is due on the very first pass, at 65535.9 s, and goes from 16 to 1. The wrap
    // comes at start + 100, between steps 1 and 2, so a jump in counted time would show in the
    // time of step 2.
    rhythm.LastStepTime = start - 125;
    rhythm.Step = 16;
    const auto taken = play(start, start + 500);
    ASSERT_EQ(taken.size(), 5u);
    for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i].nowMs, start + 125 * int64_t(i));
    EXPECT_EQ(taken[1].notes, (std::vector<int>{}));
    EXPECT_EQ(taken[2].notes, (std::vector<int>{42}));
    // The display has caught up with the minutes (two updates per carried minute).
    for (int i = 0; i < 2200; ++i) pass(start + 500);
    // start + 500 is 65536.4 s, that is 1092 minutes, 16 seconds and 40 hundredths. Catching up
    // takes 2 * 1092 = 2184 updates, which the 2200 passes cover.
    EXPECT_EQ(last.TimeText, "1092:16:40");
}

// ---- Groove: swing and the accent on one ------------------------------------------------------

struct SwingCase {
    const char* name;
    Groove groove;
    std::vector<int64_t> stepTimes;   // NowMs of steps 1..16 and the next bar's 1, after Play
};

void PrintTo(const SwingCase& c, std::ostream* os) { *os << c.name; }

class SequencerSwingTest : public SequencerTest, public ::testing::WithParamInterface<SwingCase> {};

// One bar at 120 bpm (T = 125 ms). After a rewind the first step waits as long as step 16 lasts.
const SwingCase swingCases[] = {
    {"Gerade",
     {},
     {125, 250, 375, 500, 625, 750, 875, 1000, 1125, 1250, 1375, 1500, 1625, 1750, 1875, 2000, 2125}},
    // eighths at 60 %: steps of 150, 150, 100, 100 ms
    {"Swing60Achteln",
     {60, false, false},
     {100, 250, 400, 500, 600, 750, 900, 1000, 1100, 1250, 1400, 1500, 1600, 1750, 1900, 2000, 2100}},
    // sixteenths at 67 %: 167.5 -> 168 and 417.5 -> 418 (ties to even), steps of 168, 82, 168, 82
    {"Shuffle67Sechzehnteln",
     {67, true, false},
     {82, 250, 332, 500, 582, 750, 832, 1000, 1082, 1250, 1332, 1500, 1582, 1750, 1832, 2000, 2082}},
};

TEST_P(SequencerSwingTest, StepsFallAtTheSwungTimesWithTheirNotes) {
    const SwingCase& c = GetParam();
    std::vector<TakenStep> expected = defaultBar;
    // Each case needs 17 times, one for each step of defaultBar. Swing moves times within a beat
    // and leaves numbers and notes alone: at 60 % the first four steps fall at 100, 250, 400 and
    // 500, where step 4 is back on its straight time.
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i].nowMs = c.stepTimes[i];
    std::vector<TakenStep> taken;
    for (int64_t ms = 0; ms <= 2125; ++ms) {
        // The groove is a further argument, which pass() leaves at its default. The loop can end
        // at 2125 because in all three cases the next bar's step 2 is due at 2250.
        last = SequencerPass(rhythm, clock, countsAt(ms), click, intro, table.Current(), c.groove);
        if (!last.StepTaken) continue;
        TakenStep s{ms, rhythm.Step, {}};
        for (const Note& n : takeNotes(*devices[0])) s.notes.push_back(n.note);
        taken.push_back(s);
    }
    EXPECT_EQ(taken, expected);
}

INSTANTIATE_TEST_SUITE_P(Bar, SequencerSwingTest, ::testing::ValuesIn(swingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SequencerTest, SwungStepStillWaitsFromThePassThatTookTheLastStep) {
    // Lateness is not made good: a late step 2 moves the rest of the beat with it.
    const Groove swing{60, false, false};
    rhythm.Step = 1;
    rhythm.LastStepTime = 1000;
    // Step 1 lasts 150 ms here, so step 2 is due at 1150 but is taken 20 ms late, at 1170. Step 3
    // then waits its full 150 ms from there, to 1320 and not 1300.
    EXPECT_FALSE(SequencerPass(rhythm, clock, countsAt(1149), click, intro, nullptr, swing).StepTaken);
    EXPECT_TRUE(SequencerPass(rhythm, clock, countsAt(1170), click, intro, nullptr, swing).StepTaken);
    EXPECT_FALSE(SequencerPass(rhythm, clock, countsAt(1319), click, intro, nullptr, swing).StepTaken);
    EXPECT_TRUE(SequencerPass(rhythm, clock, countsAt(1320), click, intro, nullptr, swing).StepTaken);
    EXPECT_EQ(rhythm.Step, 3);
}

struct AccentCase {
    const char* name;
    bool accent, click, intro;
    std::vector<int> step1Notes, step5Notes;
};

void PrintTo(const AccentCase& c, std::ostream* os) { *os << c.name; }

class SequencerAccentTest : public SequencerTest, public ::testing::WithParamInterface<AccentCase> {};

TEST_P(SequencerAccentTest, TheClickOnStepOneIsTheWoodBlockOnlyWithTheBox) {
    const AccentCase& c = GetParam();
    click = c.click;
    intro = c.intro;
    const Groove groove{StraightSwingPercent, false, c.accent};
    // Runs the passes of the range and returns what they sent, emptying the record. intro is not
    // fed back as in pass(), which makes no difference before step 16.
    auto notesAt = [&](int64_t from, int64_t to) {
        for (int64_t ms = from; ms <= to; ++ms)
            SequencerPass(rhythm, clock, countsAt(ms), click, intro, table.Current(), groove);
        std::vector<int> notes;
        for (const Note& n : takeNotes(*devices[0])) notes.push_back(n.note);
        return notes;
    };
    EXPECT_EQ(notesAt(0, 125), c.step1Notes);
    notesAt(126, 624);
    EXPECT_EQ(notesAt(625, 625), c.step5Notes);
    EXPECT_EQ(rhythm.Step, 5);
    EXPECT_EQ(rhythm.ClickNote, 37);   // the accent leaves ClickNote alone
}

INSTANTIATE_TEST_SUITE_P(
    ClickAndCountIn, SequencerAccentTest,
    ::testing::Values(AccentCase{"ClickPlain", false, true, false, {37, 42, 36}, {37, 42, 38, 36}},
                      AccentCase{"ClickAccented", true, true, false, {76, 42, 36}, {37, 42, 38, 36}},
                      AccentCase{"CountInPlain", false, false, true, {37}, {37}},
                      AccentCase{"CountInAccented", true, false, true, {76}, {37}},
                      AccentCase{"NoClickNoAccent", true, false, false, {42, 36}, {42, 38, 36}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Meters: the bar plays its first N steps ----------------------------------------------------

struct MeterCase {
    const char* name;
    Meter meter;
    std::vector<int> beats;         // the count-in's click steps
    std::vector<int64_t> offsets;   // NowMs of steps 1..N after Play at 120 bpm; the bar's length last
};

void PrintTo(const MeterCase& c, std::ostream* os) { *os << c.name; }

class SequencerMeterTest : public SequencerTest, public ::testing::WithParamInterface<MeterCase> {};

std::vector<int64_t> sixteenths(int steps) {
    // One time per step, with the bar's length behind them. The first step waits a whole step, so
    // step N falls at 125 * N, the same as the length: for 8 steps the list ends 875, 1000, 1000.
    std::vector<int64_t> offsets;
    for (int k = 1; k <= steps + 1; ++k) offsets.push_back(125 * k);
    offsets.back() = 125 * steps;
    return offsets;
}

// A count-in bar of the meter, its click on the meter's beats, then bars of steps 1..N only: every
// step's hi-hat sounds, the steps past N never (their bits are set too).
TEST_P(SequencerMeterTest, CountInAndBarsPlayTheMetersStepsOnly) {
    const MeterCase& c = GetParam();
    const int n = c.meter.Steps;
    // All sixteen bits are set, so a step past N would be heard if it were played. With the hi-hat
    // as the only sounding row, each step after the count-in has one note.
    rhythm.HiHatPattern = 0xFFFF;
    rhythm.SnarePattern = rhythm.BassDrumPattern = 0;
    rhythm.SetMeter(c.meter);
    intro = true;
    const int64_t bar = c.offsets.back();
    std::vector<TakenStep> expected;
    // Bar 0 is the count-in, bars 1 and 2 play the row. In 3/4, step 1 of bar 1 falls at 1500 +
    // 125 = 1625.
    for (int b = 0; b < 3; ++b) {
        for (int step = 1; step <= n; ++step) {
            const bool beat = std::find(c.beats.begin(), c.beats.end(), step) != c.beats.end();
            std::vector<int> notes = b == 0 ? (beat ? std::vector<int>{37} : std::vector<int>{})
                                            : std::vector<int>{42};
            expected.push_back({b * bar + c.offsets[std::size_t(step - 1)], step, notes});
        }
    }
    std::vector<TakenStep> taken;
    for (int64_t ms = 0; ms <= 3 * bar; ++ms) {
        if (!pass(ms).StepTaken) continue;
        // The flag comes with step N of each bar, also in bars 1 and 2 where intro is already off;
        // clearing intro again changes nothing.
        EXPECT_EQ(last.UncheckIntro, rhythm.Step == n) << ms;
        TakenStep s{ms, rhythm.Step, {}};
        for (const Note& note : takeNotes(*devices[0])) s.notes.push_back(note.note);
        taken.push_back(s);
    }
    EXPECT_EQ(taken, expected);
    EXPECT_FALSE(intro);
}

INSTANTIATE_TEST_SUITE_P(
    Meters, SequencerMeterTest,
    ::testing::Values(MeterCase{"TwoFour", {8, 4, false}, {1, 5}, sixteenths(8)},
                      MeterCase{
                          "ThreeFourBarIsOneAndAHalfSeconds", {12, 4, false}, {1, 5, 9}, sixteenths(12)},
                      MeterCase{"FiveEight", {10, 8, false}, {1, 7}, sixteenths(10)},
                      MeterCase{"SixEight", {12, 8, false}, {1, 7}, sixteenths(12)},
                      MeterCase{"SevenEight", {14, 8, false}, {1, 7, 11}, sixteenths(14)},
                      MeterCase{"NineSixteenths", {9, 16, false}, {1, 5, 9}, sixteenths(9)},
                      // triplets of 167, 166, 167 ms; the first waits as the bar's last step
                      MeterCase{"TwelveEightTriplets",
                                {12, 8, true},
                                {1, 4, 7, 10},
                                {167, 334, 500, 667, 834, 1000, 1167, 1334, 1500, 1667, 1834, 2000, 2000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SequencerTest, ThreeFourAtOneHundredTwentyIsABarOfOneAndAHalfSeconds) {
    rhythm.SetMeter({12, 4, false});
    const auto taken = play(0, 3200);
    std::vector<int64_t> bars;
    for (const TakenStep& s : taken)
        if (s.step == 1) bars.push_back(s.nowMs);
    EXPECT_EQ(bars, (std::vector<int64_t>{125, 1625, 3125}));
}

// A meter chosen while playing waits for the bar line: the bar in progress ends as it began.
TEST_F(SequencerTest, AMeterChangeWhilePlayingTakesEffectAtTheNextBarLine) {
    // Step 16 is silent in the default rhythm. With its bit set it can show at the end that the
    // pattern outlasted the 3/4 bars.
    rhythm.HiHatPattern = 0xFFFF;
    play(0, 125 * 5);   // steps 1..5 of 4/4
    rhythm.SetMeter({12, 4, false});
    EXPECT_EQ(rhythm.BarMeter, Meter{});
    // Steps 6 to 16 are eleven; the twelfth is the next bar's step 1, at 125 * 17 = 2125. BarMeter
    // has changed by the time that step is taken.
    auto taken = play(125 * 5 + 1, 125 * 17);
    ASSERT_EQ(taken.size(), 12u);
    EXPECT_EQ(taken[10].step, 16);   // the 4/4 bar runs out
    EXPECT_EQ(taken[11].step, 1);
    EXPECT_EQ(rhythm.BarMeter, (Meter{12, 4, false}));
    taken = play(125 * 17 + 1, 125 * 29);
    ASSERT_EQ(taken.size(), 12u);
    EXPECT_EQ(taken[10].step, 12);   // the 3/4 bar: 12 steps, then 1
    EXPECT_EQ(taken[11].step, 1);
    // Changed back on the bar's first step: that bar is 3/4 still, then the steps past twelve
    // sound again as they were.
    rhythm.SetMeter({});
    // These are steps 2 to 12 of the 3/4 bar and then a full 4/4 bar: 11 + 16 = 27.
    taken = play(125 * 29 + 1, 125 * 56);
    ASSERT_EQ(taken.size(), 27u);
    EXPECT_EQ(taken[10].step, 12);
    EXPECT_EQ(taken[11].step, 1);
    EXPECT_EQ(taken[26].step, 16);
    EXPECT_EQ(taken[26].notes, std::vector<int>{42});
}

// Stopped or rewound, a new meter holds from the next step on, the wait before it included.
TEST_F(SequencerTest, AMeterChosenBeforePlayHoldsFromTheFirstStep) {
    // Nothing has been played yet, so BarMeter takes the meter at once and step 1 already waits a
    // triplet step of 167 ms in place of 125.
    rhythm.SetMeter({12, 8, true});
    EXPECT_EQ(rhythm.BarMeter, (Meter{12, 8, true}));
    const auto taken = play(0, 500);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].nowMs, 167);
    EXPECT_EQ(taken[2].nowMs, 500);
    // An unplayable meter is made playable before it reaches the bar.
    rhythm.SetMeter({10, 4, false});
    // Ten sixteenths are two and a half quarters but five whole eighths, so the step count is kept
    // and the 4 becomes 8. The check reads Meter, the chosen one, because a bar is in progress and
    // BarMeter waits for the bar line.
    EXPECT_EQ(rhythm.Meter, (Meter{10, 8, false}));
}
