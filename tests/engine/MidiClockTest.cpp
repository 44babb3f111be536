// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/MidiClock.h"
#include "engine/Sequencer.h"
#include "platform/core/MonotonicClock.h"

#include "DeviceTable.h"
#include "SimulatedCounts.h"
#include "platform/devices/MidiOut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>


namespace {

constexpr int64_t NsPerMs = 1'000'000;
// How far apart two moments may be and still count as one: the devices' stamps are read off the
// real clock, the passes' counts are simulated.
constexpr int64_t SlackNs = 2'000;

// A message on the counted time line. The device stamps it `late` before the real moment of
// sending, which lies between the real moments before and after its pass: so it belongs between
// `earliest` and `latest`, a few microseconds apart (more only when the test was preempted).
struct Sent {
    int64_t earliest, latest;
    uint32_t message;
    int64_t passNs;   // the pass that sent it
    int64_t ns() const { return (earliest + latest) / 2; }
    bool at(int64_t ns) const { return ns >= earliest - SlackNs && ns <= latest + SlackNs; }
};

bool isClock(const Sent& s) { return s.message == TimingClockMessage; }
bool isNoteOn(const Sent& s) { return (s.message & 0xF0) == 0x90; }

std::vector<Sent> clocksOf(const std::vector<Sent>& sent) {
    std::vector<Sent> clocks;
    std::copy_if(sent.begin(), sent.end(), std::back_inserter(clocks), isClock);
    return clocks;
}

// The clocks in [from, to); none lies near a bound but one on it.
int64_t clocksIn(const std::vector<Sent>& clocks, int64_t from, int64_t to) {
    return std::count_if(clocks.begin(), clocks.end(), [&](const Sent& c) {
        return c.ns() >= from - NsPerMs / 2 && c.ns() < to - NsPerMs / 2;
    });
}

// The closest that two successive clocks may have come, from clock `from` on.
int64_t closestSpacing(const std::vector<Sent>& clocks, std::size_t from = 0) {
    int64_t closest = INT64_MAX;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < clocks.size(); ++i)
        closest = std::min(closest, clocks[i].latest - clocks[i - 1].earliest);
    return closest;
}

// A clock's interval in ns at a step length: a beat of four steps over 24.
int64_t intervalNs(int32_t stepThreshold) { return int64_t{StepsPerBeat} * stepThreshold * NsPerMs / 24; }

// The messages alone; the record is cleared.
std::vector<uint32_t> take(platform::RecordingMidiOutput& device) {
    std::vector<uint32_t> got;
    for (const auto& m : device.messages()) got.push_back(m.message);
    device.clear();
    return got;
}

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
        int64_t previousMs = from - 1;
        for (int64_t ms = from; ms <= to; ++ms) {
            if (!runs(ms)) continue;
            const auto before = int64_t(platform::monotonicNowNs());
            const bool stepTaken = SequencerPass(rhythm, clock, countsAt(ms), false, false, table.Current(),
                                                 groove, &midiClock)
                                       .StepTaken;
            const auto after = int64_t(platform::monotonicNowNs());
            if (stepTaken) stepNs.push_back(ms * NsPerMs);
            for (const auto& m : devices[0]->messages()) {
                const auto stamp = int64_t(m.monotonicNs);
                // Due since the last pass; a moment further back the device could only make
                // good with a burst.
                EXPECT_LE(before - stamp, (ms - previousMs) * NsPerMs + SlackNs) << "sent at " << ms << " ms";
                sent.push_back({ms * NsPerMs - (after - stamp), ms * NsPerMs - (before - stamp), m.message,
                                ms * NsPerMs});
            }
            devices[0]->clear();
            previousMs = ms;
        }
        return sent;
    }
    std::vector<Sent> play(int64_t from, int64_t to) {
        return play(from, to, [](int64_t) { return true; });
    }
    int32_t threshold() const { return StepThreshold(rhythm.StepInterval); }

    // From the second whole beat after `sinceNs` on, every beat as at a steady tempo: 24 clocks,
    // the first on its first step, and as many clocks before it as beats, so that the receiver
    // counts the beats we play.
    void expectBackInStep(const std::vector<Sent>& clocks, int64_t sinceNs) {
        std::size_t s = 0;
        while (s < stepNs.size() && (stepNs[s] < sinceNs || s % StepsPerBeat != 0)) ++s;
        s += 2 * StepsPerBeat;
        ASSERT_LT(s + 2 * StepsPerBeat, stepNs.size());
        for (; s + StepsPerBeat < stepNs.size(); s += StepsPerBeat) {
            const std::size_t beat = s / StepsPerBeat;
            EXPECT_EQ(clocksIn(clocks, stepNs[s], stepNs[s + StepsPerBeat]), 24) << "beat " << beat;
            ASSERT_LT(24 * beat, clocks.size());
            EXPECT_TRUE(clocks[24 * beat].at(stepNs[s])) << "beat " << beat << "'s first clock";
        }
    }

    std::vector<platform::RecordingMidiOutput*> devices;
    MidiDeviceTable table;
    TRhythm rhythm;
    TClock clock = playingClock();
    Groove groove;
    MidiClock midiClock;
    std::vector<int64_t> stepNs;   // the passes that took a step, on the counted time line
};

struct GrooveCase {
    const char* what;
    uint16_t tempo;
    Groove groove;
};
void PrintTo(const GrooveCase& c, std::ostream* out) { *out << c.what; }

class MidiClockGrooveTest : public MidiClockTest, public ::testing::WithParamInterface<GrooveCase> {};

// 24 clocks a beat at exact twenty-fourths of it whatever the swing, counted from the first step
// and never drifting; every beat's first clock comes with its first step, before its note-ons.
TEST_P(MidiClockGrooveTest, EvenClocksAtTheTempoWithEachBeatOnItsFirstStep) {
    rhythm.SetTempo(GetParam().tempo);
    groove = GetParam().groove;
    constexpr int Beats = 12;
    const int64_t beatNs = int64_t{StepsPerBeat} * threshold() * NsPerMs;
    const auto sent = play(0, threshold() + Beats * beatNs / NsPerMs);
    ASSERT_GE(stepNs.size(), std::size_t{StepsPerBeat * Beats});
    for (std::size_t s = 0; s < stepNs.size(); ++s)
        EXPECT_EQ(stepNs[s] - stepNs[0], SwungStepTime(threshold(), groove, int64_t(s)) * NsPerMs) << s;

    const std::vector<Sent> clocks = clocksOf(sent);
    ASSERT_GE(clocks.size(), std::size_t{24 * Beats});
    for (std::size_t i = 0; i < clocks.size(); ++i)
        EXPECT_TRUE(clocks[i].at(stepNs[0] + int64_t(i) * beatNs / 24)) << "clock " << i;
    for (int b = 0; b + 1 < Beats; ++b) {
        const int64_t beat = stepNs[std::size_t(StepsPerBeat * b)];
        EXPECT_EQ(clocksIn(clocks, beat, stepNs[std::size_t(StepsPerBeat * (b + 1))]), 24) << "beat " << b;
        EXPECT_TRUE(clocks[std::size_t(24 * b)].at(beat)) << "beat " << b;
    }
    // The pass of a beat's first step: its clock, then the step's note-ons.
    for (std::size_t i = 1; i < sent.size(); ++i) {
        if (isNoteOn(sent[i]) && !isNoteOn(sent[i - 1]) && (sent[i].passNs - stepNs[0]) % beatNs == 0) {
            EXPECT_TRUE(isClock(sent[i - 1]) && sent[i - 1].passNs == sent[i].passNs) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Grooves, MidiClockGrooveTest,
                         ::testing::Values(GrooveCase{"120 bpm straight, 20.833 ms a clock", 120, {}},
                                           GrooveCase{"47 bpm straight, 53.167 ms a clock", 47, {}},
                                           GrooveCase{"180 bpm straight", 180, {}},
                                           GrooveCase{"120 bpm eighths swung 67", 120, {67, false, false}},
                                           GrooveCase{"180 bpm eighths swung 67", 180, {67, false, false}},
                                           GrooveCase{"120 bpm sixteenths swung 60", 120, {60, true, false}},
                                           GrooveCase{
                                               "47 bpm sixteenths swung 60, accent", 47, {60, true, true}}));

// On a straight grid every step still gets six clocks, the first with the step.
TEST_F(MidiClockTest, SixClocksPerStepOnAStraightGrid) {
    rhythm.SetTempo(120);
    const auto clocks = clocksOf(play(0, 2125));
    ASSERT_EQ(stepNs.size(), 17u);
    for (std::size_t s = 0; s + 1 < stepNs.size(); ++s) {
        EXPECT_EQ(clocksIn(clocks, stepNs[s], stepNs[s + 1]), ClocksPerStep) << s;
        EXPECT_TRUE(clocks[ClocksPerStep * s].at(stepNs[s])) << s;
    }
}

struct JumpCase {
    const char* what;
    uint16_t from, to;
    Groove groove;
};
void PrintTo(const JumpCase& c, std::ostream* out) { *out << c.what; }

class MidiClockTempoJumpTest : public MidiClockTest, public ::testing::WithParamInterface<JumpCase> {};

// A tempo change in the middle of a beat (tap tempo): the next clock comes one new interval after
// the last, none closer than half the new interval, and within two beats every beat again has its
// 24 with its first clock on its first step, the receiver's count of them matching our beats.
TEST_P(MidiClockTempoJumpTest, TheNewIntervalFromTheNextClockAndNoBurst) {
    const JumpCase& c = GetParam();
    groove = c.groove;
    rhythm.SetTempo(c.from);
    const int64_t oldBeatMs = int64_t{StepsPerBeat} * threshold();
    const int64_t changeMs = threshold() + 3 * oldBeatMs + oldBeatMs * 2 / 5;   // 40 % into beat 4
    auto sent = play(0, changeMs - 1);
    const std::size_t before = clocksOf(sent).size();
    rhythm.SetTempo(c.to);
    const int64_t newBeatMs = int64_t{StepsPerBeat} * threshold();
    const auto after = play(changeMs, changeMs + 8 * newBeatMs);
    sent.insert(sent.end(), after.begin(), after.end());

    const std::vector<Sent> clocks = clocksOf(sent);
    const int64_t interval = intervalNs(threshold());
    ASSERT_GT(clocks.size(), before + 1);
    // One new interval after the last, or at once when that has passed already.
    const Sent& last = clocks[before - 1];
    EXPECT_GE(clocks[before].latest - last.earliest,
              std::min(interval, (changeMs - 1) * NsPerMs - last.latest) - SlackNs);
    EXPECT_LE(clocks[before].earliest - last.latest,
              std::max(interval, changeMs * NsPerMs - last.earliest) + SlackNs);
    EXPECT_GE(closestSpacing(clocks, before), interval / 2);
    EXPECT_GE(closestSpacing(clocks),
              std::min(interval, intervalNs(StepThreshold(StepIntervalFor(c.from)))) / 2);

    expectBackInStep(clocks, changeMs * NsPerMs);
}

INSTANTIATE_TEST_SUITE_P(
    Jumps, MidiClockTempoJumpTest,
    ::testing::Values(JumpCase{"90 to 150 bpm", 90, 150, {}}, JumpCase{"150 to 90 bpm", 150, 90, {}},
                      JumpCase{"45 to 180 bpm", 45, 180, {}}, JumpCase{"180 to 45 bpm", 180, 45, {}},
                      JumpCase{"90 to 150 bpm, eighths swung 67", 90, 150, {67, false, false}},
                      JumpCase{"120 to 121 bpm", 120, 121, {}}));

struct StallCase {
    const char* what;
    std::vector<std::pair<int64_t, int64_t>> gaps;   // [from, to) without a pass, at 120 bpm
    Groove groove;
};
void PrintTo(const StallCase& c, std::ostream* out) { *out << c.what; }

class MidiClockStallTest : public MidiClockTest, public ::testing::WithParamInterface<StallCase> {};

// Passes that stop for a while (the sequencer then takes one step and goes on from there): no
// burst of the clocks owed, none closer than half an interval, and within two beats each beat has
// its 24 again, the first on its first step, with the receiver's count matching our beats.
TEST_P(MidiClockStallTest, NoBurstAndBackInStepWithinTwoBeats) {
    groove = GetParam().groove;
    const auto& gaps = GetParam().gaps;
    const auto sent = play(0, 6000, [&](int64_t ms) {
        for (const auto& [from, to] : gaps)
            if (ms >= from && ms < to) return false;
        return true;
    });
    const std::vector<Sent> clocks = clocksOf(sent);
    EXPECT_GE(closestSpacing(clocks), intervalNs(threshold()) / 2);
    expectBackInStep(clocks, gaps.back().second * NsPerMs);
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, MidiClockStallTest,
    ::testing::Values(StallCase{"inside a step", {{130, 240}}, {}},
                      StallCase{"over a beat's first step", {{590, 700}}, {}},
                      StallCase{"several beats long", {{760, 2300}}, {}},
                      StallCase{"three in one beat", {{1130, 1160}, {1200, 1260}, {1300, 1350}}, {}},
                      StallCase{"with swing", {{380, 505}, {1700, 1900}}, {67, false, false}}));

struct JitterCase {
    const char* what;
    int every;   // the pass of every `every`th millisecond does not run
    Groove groove;
};
void PrintTo(const JitterCase& c, std::ostream* out) { *out << c.what; }

class MidiClockJitterTest : public MidiClockTest, public ::testing::WithParamInterface<JitterCase> {};

// Passes that miss a millisecond now and then take their steps a tick late, and the beats grow
// by it: each beat's first clock waits for its first step, and the clocks between keep the exact
// interval, a clock due at a missing pass stamped with its moment by the next.
TEST_P(MidiClockJitterTest, TheBeatsFirstClockWaitsForALateStep) {
    groove = GetParam().groove;
    const int every = GetParam().every;
    const auto sent = play(0, 6000, [&](int64_t ms) { return ms % every != every - 1; });
    const std::vector<Sent> clocks = clocksOf(sent);
    const int64_t interval = intervalNs(threshold());
    for (std::size_t i = 1; i < clocks.size(); ++i) {
        EXPECT_GE(clocks[i].latest - clocks[i - 1].earliest, interval - SlackNs) << "clock " << i;
        if (i % 24 != 0) {
            EXPECT_LE(clocks[i].earliest - clocks[i - 1].latest, interval + SlackNs) << "clock " << i;
        }
    }
    expectBackInStep(clocks, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Jitter, MidiClockJitterTest,
    ::testing::Values(JitterCase{"every 7th pass missing", 7, {}},
                      JitterCase{"every other pass missing, swung 67", 2, {67, false, false}},
                      JitterCase{"every 3rd pass missing, sixteenths swung 60", 3, {60, true, false}}));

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
    EXPECT_EQ(sent.front().passNs, 250 * NsPerMs);
    EXPECT_TRUE(isClock(sent.front()));
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), isClock), 6 + 1);
}

struct PauseCase {
    const char* what;
    int64_t pauseMs;   // the first millisecond without a pass, at 120 bpm
    Groove groove;
    uint16_t position;   // the Song Position Pointer that Play sends
};
void PrintTo(const PauseCase& c, std::ostream* out) { *out << c.what; }

class MidiClockPauseTest : public MidiClockTest, public ::testing::WithParamInterface<PauseCase> {};

// Play after a pause: Song Position Pointer at the next whole step, then Continue, and the next
// clock is that step's first, coming with it; the receiver's count then matches our beats.
TEST_P(MidiClockPauseTest, PlayContinuesAtTheNextWholeStep) {
    const PauseCase& c = GetParam();
    groove = c.groove;
    midiClock.Play(table.Current());
    play(0, c.pauseMs - 1);
    const std::size_t stepsBefore = stepNs.size();
    midiClock.Pause(table.Current());
    EXPECT_EQ(take(*devices[0]), std::vector<uint32_t>{StopMessage});
    // Paused: the counts stand still, and Play goes on from the same count.
    midiClock.Play(table.Current());
    EXPECT_EQ(take(*devices[0]), (std::vector<uint32_t>{SongPositionMessage(c.position), ContinueMessage}));
    EXPECT_EQ(midiClock.StepsSinceTop(), c.position);

    const auto sent = play(c.pauseMs, c.pauseMs + 3000);
    ASSERT_GT(stepNs.size(), stepsBefore + 12);
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(isClock(sent.front()));
    EXPECT_TRUE(sent.front().at(stepNs[c.position])) << "the first clock of the step after the pause";
    // Clocks received after Continue, counted from position x 6, at each later beat's first step.
    const std::vector<Sent> clocks = clocksOf(sent);
    for (std::size_t s = c.position; s < stepNs.size(); ++s) {
        if (s % StepsPerBeat != 0) continue;
        const std::size_t index = ClocksPerStep * (s - c.position);
        ASSERT_LT(index, clocks.size());
        EXPECT_TRUE(clocks[index].at(stepNs[s])) << "step " << s;
    }
    EXPECT_GE(closestSpacing(clocks), intervalNs(threshold()) - SlackNs);
}

// At 120 bpm the steps fall at 125, 250, 375, ... (with sixteenths swung 60 the third of each
// beat still starts on the beat's half).
INSTANTIATE_TEST_SUITE_P(
    Pauses, MidiClockPauseTest,
    ::testing::Values(PauseCase{"in the middle of the fifth step", 700, {}, 5},
                      PauseCase{"right after the fifth step", 626, {}, 5},
                      PauseCase{"just before the sixth step", 750, {}, 5},
                      PauseCase{"in the last step of a beat", 1110, {}, 8},
                      PauseCase{"in the second step, sixteenths swung 60", 800, {60, true, false}, 6}));

// Home: Stop to a receiver that runs, then Song Position Pointer 0, also when it was stopped; Play
// then starts from the top. Switched off, Home sends nothing.
TEST_F(MidiClockTest, RewindSendsSongPositionZero) {
    struct Case {
        const char* what;
        bool playing;   // the receiver runs when Home comes
        bool enabled;
        std::vector<uint32_t> sent;
    };
    for (const Case& c :
         {Case{"playing", true, true, {StopMessage, SongPositionMessage(0)}},
          Case{"paused", false, true, {SongPositionMessage(0)}}, Case{"switched off", true, false, {}}}) {
        SCOPED_TRACE(c.what);
        midiClock.SetEnabled(c.enabled, table.Current());
        midiClock.Play(table.Current());
        play(0, 700);
        if (!c.playing) midiClock.Pause(table.Current());
        devices[0]->clear();
        midiClock.Rewind(table.Current());
        EXPECT_EQ(take(*devices[0]), c.sent);
        // Home once more while stopped: the receiver is sent to the top again.
        midiClock.Rewind(table.Current());
        EXPECT_EQ(take(*devices[0]),
                  c.enabled ? std::vector<uint32_t>{SongPositionMessage(0)} : std::vector<uint32_t>{});
        rhythm.Step = 0;
        rhythm.LastStepTime = 0;
        midiClock.Play(table.Current());
        EXPECT_EQ(take(*devices[0]),
                  c.enabled ? std::vector<uint32_t>{StartMessage} : std::vector<uint32_t>{});
        midiClock.Rewind(table.Current());
        devices[0]->clear();
    }
}

// Choosing another device while the receiver runs stops the old one; the clocks go on at the new.
TEST_F(MidiClockTest, AnotherDeviceWhilePlayingStopsTheOldOne) {
    midiClock.Play(table.Current());
    play(0, 300);
    midiClock.DeviceChanging(table.Current());
    EXPECT_EQ(take(*devices[0]), std::vector<uint32_t>{StopMessage});
    table.SelectAndReset(1);
    devices[1]->clear();
    EXPECT_TRUE(play(301, 375).empty());
    const auto now = take(*devices[1]);
    ASSERT_FALSE(now.empty());
    EXPECT_EQ(now[0], TimingClockMessage);
    // Paused now, the new device is stopped; a change while paused sends nothing.
    midiClock.Pause(table.Current());
    EXPECT_EQ(take(*devices[1]), std::vector<uint32_t>{StopMessage});
    midiClock.DeviceChanging(table.Current());
    EXPECT_TRUE(take(*devices[1]).empty());
}

// ---- Meters ---------------------------------------------------------------------------------------

struct MeterClockCase {
    const char* what;
    Meter meter;
};
void PrintTo(const MeterClockCase& c, std::ostream* out) { *out << c.what; }

class MidiClockMeterTest : public MidiClockTest, public ::testing::WithParamInterface<MeterClockCase> {};

// Whatever the meter, 24 even clocks a quarter note from the first step on, each quarter's first
// with the step that begins it, and a step's clocks as many as it is long: a bar that ends inside
// a quarter (5/8) does not break the count.
TEST_P(MidiClockMeterTest, EvenClocksOverBarsOfTheMeter) {
    const Meter meter = GetParam().meter;
    rhythm.SetMeter(meter);
    const int quarter = QuarterSteps(meter);
    const int64_t beatNs = int64_t{StepsPerBeat} * threshold() * NsPerMs;
    const auto clocks = clocksOf(play(0, 3 * 2000 + 200));
    ASSERT_GE(stepNs.size(), std::size_t(3 * meter.Steps));
    for (std::size_t i = 0; i < clocks.size(); ++i)
        EXPECT_TRUE(clocks[i].at(stepNs[0] + int64_t(i) * beatNs / 24)) << "clock " << i;
    for (std::size_t s = 0; s + quarter < stepNs.size(); s += std::size_t(quarter)) {
        EXPECT_EQ(clocksIn(clocks, stepNs[s], stepNs[s + std::size_t(quarter)]), 24) << "step " << s;
        EXPECT_TRUE(clocks[s / std::size_t(quarter) * 24].at(stepNs[s])) << "step " << s;
    }
    // In sixteenths: a triplet is four thirds of one, counted down to the sixteenth.
    EXPECT_EQ(midiClock.StepsSinceTop(), int64_t(stepNs.size()) * ClocksPerStepOf(meter) / ClocksPerStep);
}

INSTANTIATE_TEST_SUITE_P(Meters, MidiClockMeterTest,
                         ::testing::Values(MeterClockCase{"3/4", {12, 4, false}},
                                           MeterClockCase{"5/8", {10, 8, false}},
                                           MeterClockCase{"7/8", {14, 8, false}},
                                           MeterClockCase{"12/8 triplets", {12, 8, true}}));

// Paused after the second triplet of a beat (16 clocks): the receiver goes on from the sixteenth
// before (position 2, clock 12), and the next beat's first clock still comes with its step.
TEST_F(MidiClockTest, PlayInTheTripletGridContinuesFromTheSixteenthBefore) {
    rhythm.SetMeter({12, 8, true});
    midiClock.Play(table.Current());
    play(0, 400);   // triplets at 167 and 334
    ASSERT_EQ(stepNs.size(), 2u);
    midiClock.Pause(table.Current());
    devices[0]->clear();
    midiClock.Play(table.Current());
    EXPECT_EQ(take(*devices[0]), (std::vector<uint32_t>{SongPositionMessage(2), ContinueMessage}));
    const auto clocks = clocksOf(play(401, 3000));
    // Clock 24 of the top is the receiver's 12th after Continue.
    for (std::size_t s = 3; s + 3 < stepNs.size(); s += 3) {
        const std::size_t index = 24 * (s / 3) - 12;
        ASSERT_LT(index, clocks.size());
        EXPECT_TRUE(clocks[index].at(stepNs[s])) << "step " << s;
    }
    EXPECT_GE(closestSpacing(clocks), intervalNs(threshold()) / 2 - SlackNs);
}

// Song Position Pointer after a pause counts the bars of the meter.
TEST_F(MidiClockTest, PlayAfterAPauseInThreeFourSendsTheSixteenthsPlayed) {
    rhythm.SetMeter({12, 4, false});
    midiClock.Play(table.Current());
    play(0, 1625 + 125 * 2);   // a bar of 12 and three steps
    midiClock.Pause(table.Current());
    devices[0]->clear();
    midiClock.Play(table.Current());
    EXPECT_EQ(take(*devices[0]), (std::vector<uint32_t>{SongPositionMessage(15), ContinueMessage}));
}
