// SPDX-License-Identifier: GPL-3.0-or-later
// The sequencer following a source of time, in simulated time: a scripted timeline (tempo, beat
// and their changes at given moments), one pass per millisecond at a phase that never meets the
// steps' moments, so every step is found late by a fraction of a millisecond and must be stamped
// back to its exact moment.
#include "engine/Following.h"
#include "engine/MidiClock.h"
#include "engine/Sequencer.h"
#include "engine/Song.h"
#include "platform/core/MonotonicClock.h"

#include "DeviceTable.h"
#include "SimulatedCounts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int64_t NsPerMs = 1'000'000;
// Passes fall 0.377 ms after each whole millisecond.
constexpr int64_t PassPhaseNs = 377'000;
// A device stamps a message `late` before the real moment of sending, which lies within the
// pass: a stamp is read against the pass's start and allowed the pass's own duration (long on a
// loaded machine), and this much more.
constexpr int64_t SlackNs = 20'000;

// A timeline that changes at given moments: each entry holds from its moment on.
class ScriptedSource : public TimeSource {
public:
    struct Change {
        int64_t fromNs;
        Timeline timeline;
    };
    std::vector<Change> script;
    struct Proposal {
        double beat;
        int64_t atNs;
        double quantum;
    };
    std::vector<Proposal> beatProposals;

    Timeline Capture(int64_t nowNs) override {
        Timeline t = script.front().timeline;
        for (const Change& c : script)
            if (c.fromNs <= nowNs) t = c.timeline;
        return t;
    }
    void ProposeTempo(double, int64_t) override {}
    void ProposePlaying(bool, int64_t) override {}
    void ProposeBeatAtTime(double beat, int64_t atNs, double quantum) override {
        beatProposals.push_back({beat, atNs, quantum});
    }
};

Timeline gone() {
    Timeline t;
    t.Present = false;
    return t;
}

Timeline at(double tempo, int64_t anchorNs, double anchorBeat) {
    Timeline t;
    t.Present = t.Playing = true;
    t.Tempo = tempo;
    t.AnchorNs = anchorNs;
    t.AnchorBeat = anchorBeat;
    return t;
}

struct Step {
    int32_t step;
    int64_t sendNs;    // what the pass says
    int64_t stampNs;   // where the device's stamp puts the hi-hat, on the simulated time line
    int64_t slackNs;   // how far off that may be: the pass's real duration and SlackNs
    bool hiHat;
};

int64_t ms(double v) { return std::llround(v * NsPerMs); }

}   // namespace

class FollowingSequencerTest : public ::testing::Test {
protected:
    void SetUp() override {
        devices = openRecordingDevices(table, 1);
        reset();
    }
    // Each case from the start: nothing played, nothing proposed.
    void reset() {
        source = {};
        following = {};
        following.Source = &source;
        following.Join(0);
        rhythm = {};
        rhythm.HiHatPattern = 0xFFFF;   // a hi-hat on every step shows each step's stamp
        rhythm.SnarePattern = rhythm.BassDrumPattern = 0;
        groove = {};
        midiClock = {};
        intro = false;
        clocks = 0;
        clockStamps.clear();
        devices[0]->clear();
    }
    void TearDown() override { platform::installMidiOutputPorts({}); }

    // Passes at each millisecond of [fromMs, toMs) but those `skip` says; the steps taken.
    template <typename Skip>
    std::vector<Step> play(int64_t fromMs, int64_t toMs, Skip skip) {
        std::vector<Step> taken;
        for (int64_t m = fromMs; m < toMs; ++m) {
            if (skip(m)) continue;
            const int64_t nowNs = m * NsPerMs + PassPhaseNs;
            const auto before = int64_t(platform::monotonicNowNs());
            const SequencerPassResult r = SequencerPass(rhythm, clock, countsAt(m), false, intro,
                                                        table.Current(), groove, &midiClock, nullptr,
                                                        &following, nowNs, songPlayer);
            const int64_t slack = int64_t(platform::monotonicNowNs()) - before + SlackNs;
            if (r.UncheckIntro) intro = false;
            clocks += collect(nowNs, before, slack, r.StepTaken ? &taken : nullptr, r);
        }
        return taken;
    }
    std::vector<Step> play(int64_t fromMs, int64_t toMs) {
        return play(fromMs, toMs, [](int64_t) { return false; });
    }
    // What the device got in the pass at nowNs: notes become the step's, clocks are checked.
    int collect(int64_t nowNs, int64_t before, int64_t slack, std::vector<Step>* taken,
                const SequencerPassResult& r) {
        int clockCount = 0;
        std::optional<int64_t> hiHat;
        for (const auto& m : devices[0]->messages()) {
            const int64_t simulated = nowNs - (before - int64_t(m.monotonicNs));
            if (m.message == TimingClockMessage) {
                clockStamps.push_back({simulated, slack});
                ++clockCount;
            } else if ((m.message & 0xFF00) >> 8 == uint32_t(rhythm.HiHatNote)) {
                hiHat = simulated;
            }
        }
        devices[0]->clear();
        if (taken)
            taken->push_back({rhythm.Step, r.StepSendNs, hiHat.value_or(-1), slack, hiHat.has_value()});
        return clockCount;
    }

    ScriptedSource source;
    Following following;
    std::vector<platform::RecordingMidiOutput*> devices;
    MidiDeviceTable table;
    TRhythm rhythm;
    TClock clock = playingClock();
    Groove groove;
    MidiClock midiClock;
    SongPlayer* songPlayer = nullptr;
    bool intro = false;
    int clocks = 0;
    struct Stamp {
        int64_t ns;
        int64_t slackNs;
    };
    std::vector<Stamp> clockStamps;
};

// Each step at the moment its beat has on the timeline, to the nanosecond the timeline gives,
// and the device's stamp there within the pass's duration.
TEST_F(FollowingSequencerTest, StepsFallOnTheirBeatsForEveryBarAndTempo) {
    struct Case {
        const char* name;
        double tempo;
        Meter meter;
        int swing;
        // The expected moment of the n-th step taken (0-based, from a bar line at 0), in ms.
        double (*expectedMs)(int n);
        std::vector<std::pair<int, int32_t>> someSteps;   // the n-th step taken is step ...
    };
    const std::vector<Case> cases = {
        // 130 bpm: steps of 115.3846 ms, not the free-running 115.
        {"4/4 at 130",
         130,
         {},
         50,
         [](int n) { return n * 60000.0 / 130 / 4; },
         {{0, 1}, {1, 2}, {15, 16}, {16, 1}}},
        // Swung eighths at 60 %: the beat's steps at 0, 1.2, 2.4, 3.2 sixteenths.
        {"swing 60",
         120,
         {},
         60,
         [](int n) {
             const double in[] = {0, 150, 300, 400};
             return (n / 4) * 500.0 + in[n % 4];
         },
         {{0, 1}, {1, 2}, {15, 16}, {16, 1}}},
        // 7/8: the bar of 3.5 quarters ends inside a beat; the next bar's first step there.
        {"7/8 at 100",
         100,
         MeterOfSteps(14),
         50,
         [](int n) { return n * 150.0; },
         {{0, 1}, {13, 14}, {14, 1}, {15, 2}}},
        // 12/8 triplets at 130: three steps to the quarter.
        {"12/8 at 130",
         130,
         WithTripletGrid({}, true),
         50,
         [](int n) { return n * 60000.0 / 130 / 3; },
         {{0, 1}, {11, 12}, {12, 1}}},
        // Folded by octaves: 200 plays at 100 (a step of 150 ms), 30 at 60 (250 ms).
        {"200 folds to 100", 200, {}, 50, [](int n) { return n * 150.0; }, {{0, 1}, {15, 16}, {16, 1}}},
        {"30 folds to 60", 30, {}, 50, [](int n) { return n * 250.0; }, {{0, 1}, {15, 16}, {16, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        source.script = {{0, at(c.tempo, 0, 0)}};
        rhythm.SetMeter(c.meter);
        groove.SwingPercent = c.swing;
        following.Start(rhythm.Meter, false, 0);
        const std::vector<Step> steps = play(0, 4500);
        ASSERT_GT(steps.size(), 10u);
        for (std::size_t n = 0; n < steps.size(); ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(steps[n].sendNs, std::llround(c.expectedMs(int(n)) * NsPerMs));
            EXPECT_NEAR(double(steps[n].stampNs), double(steps[n].sendNs), double(steps[n].slackNs));
        }
        for (const auto& [n, step] : c.someSteps) EXPECT_EQ(steps[std::size_t(n)].step, step) << n;
    }
}

// What a peer does to the timeline while we play: the next step follows at once.
TEST_F(FollowingSequencerTest, TempoChangesPhaseJumpsAndStalls) {
    struct Case {
        const char* name;
        std::vector<ScriptedSource::Change> script;
        std::function<bool(int64_t)> skip;   // passes that do not run
        std::vector<double> expectedMs;      // the steps' moments, in order
        std::vector<int32_t> expectedSteps;
    };
    const std::vector<Case> cases = {
        // At 1 s (beat 2, step 9's moment) the tempo goes to 140: from there 107.142857 ms.
        {"tempo change at a step",
         {{0, at(120, 0, 0)}, {ms(1000), at(140, ms(1000), 2)}},
         [](int64_t) { return false; },
         {875, 1000, 1000 + 60000.0 / 140 / 4, 1000 + 2 * 60000.0 / 140 / 4},
         {8, 9, 10, 11}},
        // At 1030 ms a peer forces beat 3 (step 13): it is taken at once, the rest from there.
        {"phase jump ahead",
         {{0, at(120, 0, 0)}, {ms(1030), at(120, ms(1030), 3)}},
         [](int64_t) { return false; },
         {875, 1000, 1030, 1155, 1280},
         {8, 9, 13, 14, 15}},
        // ... or back to beat 1 (step 5).
        {"phase jump back",
         {{0, at(120, 0, 0)}, {ms(1030), at(120, ms(1030), 1)}},
         [](int64_t) { return false; },
         {875, 1000, 1030, 1155},
         {8, 9, 5, 6}},
        // An estimate mended just after step 9: beat 2 is now 1.5 ms later than it was. Step 9
        // is not taken again; step 10 comes at its new moment.
        {"beat pulled back a little",
         {{0, at(120, 0, 0)}, {ms(1001), at(120, ms(1001.5), 2)}},
         [](int64_t) { return false; },
         {875, 1000, 1126.5, 1251.5},
         {8, 9, 10, 11}},
        // No pass from 300 to 719 ms: the pass at 720 takes the one step due (625 ms, step 6),
        // the next is on time at 750.
        {"stalled pass",
         {{0, at(120, 0, 0)}},
         [](int64_t m) { return m > 300 && m < 720; },
         {250, 625, 750, 875},
         {3, 6, 7, 8}},
        // The source is not there from 300 to 700 ms (clocks stopped coming): no step, then on
        // from the step due when it is back.
        {"source gone a while",
         {{0, at(120, 0, 0)}, {ms(300), gone()}, {ms(700), at(120, 0, 0)}},
         [](int64_t) { return false; },
         {250, 625, 750},
         {3, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        source.script = c.script;
        following.Start(rhythm.Meter, false, 0);
        const std::vector<Step> steps = play(0, 1300, c.skip);
        // The steps around the change: find the first expected one.
        std::size_t first = 0;
        while (first < steps.size() && steps[first].sendNs < ms(c.expectedMs.front())) ++first;
        ASSERT_LE(first + c.expectedMs.size(), steps.size());
        for (std::size_t i = 0; i < c.expectedMs.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(steps[first + i].sendNs, ms(c.expectedMs[i]));
            EXPECT_EQ(steps[first + i].step, c.expectedSteps[i]);
        }
    }
}

// Play while the source's beat is before our start (a peer's bar line still to come, as Link
// maps our beat 0 there): nothing until the bar line, then the bar from its first step; with
// the count-in the bar before it counts in.
TEST_F(FollowingSequencerTest, PlayStartsOnTheBarLineWithTheCountInBeforeIt) {
    for (const bool countIn : {false, true}) {
        SCOPED_TRACE(countIn ? "count-in" : "straight in");
        reset();
        // Our beat 0 lies 1.3 beats ahead: the session's next bar line.
        source.script = {{0, at(120, ms(650), 0)}};
        following.Start(rhythm.Meter, countIn, 0);
        ASSERT_EQ(source.beatProposals.size(), 1u);
        EXPECT_EQ(source.beatProposals[0].beat, countIn ? -4.0 : 0.0);
        EXPECT_EQ(source.beatProposals[0].quantum, 4.0);
        intro = countIn;
        rhythm.ClickNote = rhythm.HiHatNote;   // the count-in's click shows as a hi-hat
        const std::vector<Step> steps = play(0, 4000);
        ASSERT_FALSE(steps.empty());
        const int64_t firstNs = countIn ? ms(650 - 2000) : ms(650);
        if (countIn) {
            // The count-in bar's beginning has passed: its steps from the next one due.
            EXPECT_EQ(steps.front().step, 2 + (-firstNs) / ms(125));
            EXPECT_FALSE(intro);
        } else {
            EXPECT_EQ(steps.front().step, 1);
            EXPECT_EQ(steps.front().sendNs, ms(650));
        }
        // The first step of the pattern's own bar, on our beat 0.
        const auto one = std::find_if(steps.begin(), steps.end(),
                                      [&](const Step& s) { return s.sendNs == ms(650); });
        ASSERT_NE(one, steps.end());
        EXPECT_EQ(one->step, 1);
    }
}

// The device's latency: every step and clock sent that much before its beat.
TEST_F(FollowingSequencerTest, LatencySendsEachStepThatMuchEarlier) {
    source.script = {{0, at(130, ms(100), 0)}};
    following.LatencyNs = ms(6.3);
    midiClock.SetEnabled(true, table.Current());
    following.Start(rhythm.Meter, false, 0);
    const std::vector<Step> steps = play(0, 3000);
    ASSERT_GT(steps.size(), 20u);
    for (std::size_t n = 0; n < steps.size(); ++n)
        EXPECT_EQ(steps[n].sendNs, ms(100) + std::llround(n * 15e9 / 130) - ms(6.3)) << n;
    // 24 clocks a quarter from the first step on, each on its exact twenty-fourth.
    ASSERT_GT(clockStamps.size(), 100u);
    for (std::size_t n = 0; n < clockStamps.size(); ++n)
        EXPECT_NEAR(double(clockStamps[n].ns), double(ms(100) + std::llround(n * 60e9 / 130 / 24) - ms(6.3)),
                    double(clockStamps[n].slackNs))
            << n;
}

// Bars of other meters follow one another on the source's beat, each whole: a song of a 4/4 and
// a 3/4 bar at 120 (a step of 125 ms) plays every step of both, with no gap, no step lost or
// doubled, also where the 3/4 bar ends off the session's four-beat bar line.
TEST_F(FollowingSequencerTest, BarsOfOtherMetersFollowOneAnotherWhole) {
    SongPart four, three;
    four.Masks = three.Masks = {0xFFFF, 0, 0, 0, 0};
    four.Meter = {16, 4, false};
    three.Meter = {12, 4, false};
    Song song;
    song.Entries = {{1, 1, 0}, {2, 1, 0}};
    SongPlayer player;
    player.SetSong(song, {four, three});
    player.On = true;
    songPlayer = &player;
    source.script = {{0, at(120, 0, 0)}};
    following.Start(rhythm.Meter, false, 0);
    const std::vector<Step> steps = play(0, 7000);
    ASSERT_EQ(steps.size(), 56u);
    const int barSteps[] = {16, 12, 16, 12};
    std::size_t n = 0;
    for (int bar = 0; bar < 4; ++bar)
        for (int step = 1; step <= barSteps[bar]; ++step, ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(steps[n].step, step);
            EXPECT_EQ(steps[n].sendNs, int64_t(n) * 125 * NsPerMs);
        }
}
