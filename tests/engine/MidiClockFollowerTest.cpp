// SPDX-License-Identifier: GPL-3.0-or-later
// A MIDI clock coming in, scripted: clocks at a tempo (steady with jitter, or changing), and the
// transport's messages between them.
#include "engine/MidiClock.h"
#include "engine/MidiClockFollower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr int64_t NsPerMs = 1'000'000;

// Clocks whose tempo is a function of the beat they fall on, each stamped up to `jitterNs`
// early or late (evenly spread), as a sender that wakes late or a port's reader would.
class ClockScript {
public:
    ClockScript(std::function<double(double beat)> tempoAt, int64_t jitterNs, uint32_t seed = 7)
        : tempoAt_(std::move(tempoAt)), jitter_(-jitterNs, jitterNs), random_(seed) {}

    // The next clock's true time and the stamp it arrives with.
    struct Tick {
        int64_t trueNs, stampNs;
        double trueTempo;   // at that clock
    };
    Tick next() {
        const double tempo = tempoAt_(double(index_) / ClocksPerBeat);
        const Tick tick{std::llround(trueNs_), std::llround(trueNs_) + jitter_(random_), tempo};
        trueNs_ += 60e9 / (tempo * ClocksPerBeat);
        ++index_;
        return tick;
    }
    double tempoAtClock(int64_t index) const { return tempoAt_(double(index) / ClocksPerBeat); }
    int64_t index() const { return index_; }

private:
    std::function<double(double)> tempoAt_;
    std::uniform_int_distribution<int64_t> jitter_;
    std::mt19937 random_;
    double trueNs_ = 1e12;
    int64_t index_ = 0;
};

// A clock with a millisecond of jitter reads as one tempo: never more than 0.5 bpm off after
// its first beat, where the interval between two clocks alone would swing by 10 %. The beat
// where the next clock falls is where it truly falls, within a little of the jitter.
TEST(MidiClockFollower, AJitteryClockReadsSteady) {
    for (const double bpm : {124.0, 60.0, 160.0}) {
        SCOPED_TRACE(bpm);
        double worstTempo = 0, worstPhaseMs = 0;
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            MidiClockFollower follower;
            ClockScript clocks([bpm](double) { return bpm; }, NsPerMs, seed);
            follower.Start();
            for (int i = 0; i < 64 * ClocksPerBeat; ++i) {
                const auto tick = clocks.next();
                if (i > ClocksPerBeat) {
                    // Where the follower expects this clock, from what it had before it came.
                    const Timeline before = follower.At(tick.trueNs);
                    const double offMs = double(before.TimeAtBeat(double(i) / ClocksPerBeat) - tick.trueNs) /
                                         NsPerMs;
                    worstPhaseMs = std::max(worstPhaseMs, std::abs(offMs));
                }
                follower.Clock(tick.stampNs);
                if (i >= ClocksPerBeat) worstTempo = std::max(worstTempo, std::abs(follower.Tempo() - bpm));
            }
        }
        EXPECT_LT(worstTempo, 0.5);
        EXPECT_LT(worstPhaseMs, 1.0);
        std::printf("%.0f bpm, 1 ms jitter: tempo off by %.3f bpm at most, the next clock by %.3f ms\n", bpm,
                    worstTempo, worstPhaseMs);
    }
}

// A ramp from 100 to 140 bpm over 8 beats, and a jump from 100 to 140: the estimate is never
// behind by more than one beat (it lies between the tempo a beat ago and now, give or take the
// jitter's share), and a beat after the change it reads the new tempo.
TEST(MidiClockFollower, ATempoChangeShowsWithinOneBeat) {
    struct Change {
        const char* what;
        std::function<double(double)> tempoAt;
        int endsAt;   // the beat
    };
    const std::vector<Change> changes = {
        {"ramp", [](double beat) { return beat < 8    ? 100.0
                                          : beat < 16 ? 100.0 + 5 * (beat - 8)
                                                      : 140.0; },
         16},
        {"jump", [](double beat) { return beat < 8 ? 100.0 : 140.0; }, 8},
        {"down", [](double beat) { return beat < 8    ? 140.0
                                          : beat < 16 ? 140.0 - 5 * (beat - 8)
                                                      : 100.0; },
         16},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        int settledAfter = 0;   // clocks after the change's end until within 0.5 bpm for good
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            MidiClockFollower follower;
            ClockScript clocks(change.tempoAt, NsPerMs, seed);
            int lastOff = 0;   // the last clock where the estimate was more than 0.5 bpm off
            for (int i = 0; i < 24 * ClocksPerBeat; ++i) {
                const auto tick = clocks.next();
                follower.Clock(tick.stampNs);
                if (i < ClocksPerBeat) continue;
                const double now = change.tempoAt(double(i) / ClocksPerBeat);
                const double beatAgo = change.tempoAt(double(i - ClocksPerBeat) / ClocksPerBeat);
                const double low = std::min(now, beatAgo) - 0.5, high = std::max(now, beatAgo) + 0.5;
                EXPECT_GE(follower.Tempo(), low) << "clock " << i << ", seed " << seed;
                EXPECT_LE(follower.Tempo(), high) << "clock " << i << ", seed " << seed;
                if (std::abs(follower.Tempo() - now) > 0.5) lastOff = i;
            }
            settledAfter = std::max(settledAfter, lastOff + 1 - change.endsAt * ClocksPerBeat);
        }
        EXPECT_LE(settledAfter, ClocksPerBeat);
        std::printf("%s: within 0.5 bpm of the new tempo %d clocks after the change ends, at most\n",
                    change.what, settledAfter);
    }
}

// The transport's messages between clocks of 120 bpm (20.8 ms apart, no jitter).
struct Step {
    enum Kind { Clocks, Start, Stop, Continue, Position, Silence } kind;
    int count = 0;   // clocks; the sixteenths of a position; ms of silence
    // Expected after the step, at the time of its last clock (or the end of the silence).
    bool playing = false;
    double beat = 0;   // the timeline's beat then
    bool present = true;
};

struct TransportCase {
    const char* what;
    std::vector<Step> steps;
};
void PrintTo(const TransportCase& c, std::ostream* out) { *out << c.what; }

class MidiClockTransport : public ::testing::TestWithParam<TransportCase> {};

TEST_P(MidiClockTransport, FollowsTheSender) {
    constexpr int64_t intervalNs = 60'000'000'000 / (120 * ClocksPerBeat);
    MidiClockFollower follower;
    int64_t now = 1'000'000'000'000;
    int n = 0;
    for (const Step& s : GetParam().steps) {
        ++n;
        switch (s.kind) {
        case Step::Clocks:
            for (int i = 0; i < s.count; ++i) {
                now += intervalNs;
                follower.Clock(now);
            }
            break;
        case Step::Start:
            follower.Receive(StartMessage, now + intervalNs / 2);
            break;
        case Step::Stop:
            follower.Receive(StopMessage, now + intervalNs / 2);
            break;
        case Step::Continue:
            follower.Receive(ContinueMessage, now + intervalNs / 2);
            break;
        case Step::Position:
            follower.Receive(SongPositionMessage(uint16_t(s.count)), now);
            break;
        case Step::Silence:
            now += int64_t(s.count) * NsPerMs;
            break;
        }
        const Timeline t = follower.At(now);
        EXPECT_EQ(t.Playing, s.playing) << "after step " << n;
        EXPECT_EQ(t.Present, s.present) << "after step " << n;
        EXPECT_NEAR(t.BeatAtTime(now), s.beat, 1e-5) << "after step " << n;
        EXPECT_NEAR(t.Tempo, 120, 1e-3) << "after step " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Messages, MidiClockTransport,
    ::testing::Values(
        // Clocks before Start only give the tempo; beat 0 is the clock after Start, not Start.
        TransportCase{"start_on_the_next_clock",
                      {{Step::Clocks, 30, false, 0},
                       {Step::Start, 0, false, 0},
                       {Step::Clocks, 1, true, 0},
                       {Step::Clocks, 24, true, 1},
                       {Step::Clocks, 6, true, 1.25}}},
        TransportCase{"stop_holds_the_place_continue_goes_on",
                      {{Step::Clocks, 3},
                       {Step::Start},
                       {Step::Clocks, 49, true, 2},
                       {Step::Stop, 0, false, 2 + 1.0 / 24},
                       {Step::Clocks, 48, false, 2 + 1.0 / 24},
                       {Step::Continue, 0, false, 2 + 1.0 / 24},
                       {Step::Clocks, 1, true, 2 + 1.0 / 24},
                       {Step::Clocks, 23, true, 3}}},
        // SPP in sixteenths: 130 = 0x02 | 0x01 << 7, beat 32.5.
        TransportCase{"continue_from_the_song_position",
                      {{Step::Clocks, 3},
                       {Step::Start},
                       {Step::Clocks, 10, true, 9.0 / 24},
                       {Step::Stop, 0, false, 10.0 / 24},
                       {Step::Position, 130, false, 32.5},
                       {Step::Clocks, 5, false, 32.5},
                       {Step::Continue, 0, false, 32.5},
                       {Step::Clocks, 1, true, 32.5},
                       {Step::Clocks, 12, true, 33}}},
        TransportCase{"start_again_goes_to_the_top",
                      {{Step::Clocks, 3},
                       {Step::Start},
                       {Step::Clocks, 40, true, 39.0 / 24},
                       {Step::Start, 0, false, 0},
                       {Step::Clocks, 1, true, 0}}},
        // No Stop, the clock just ends: playing still (free-running is the follower's user's
        // choice), gone after half a second; the clocks coming back are there again.
        TransportCase{"clocks_that_stop_without_stop",
                      {{Step::Clocks, 3},
                       {Step::Start},
                       {Step::Clocks, 25, true, 1},
                       {Step::Silence, 400, true, 1 + 0.4 * 2},
                       {Step::Silence, 101, true, 1 + 0.501 * 2, false},
                       {Step::Clocks, 1, true, 1 + 1.0 / 24},
                       {Step::Clocks, 1, true, 1 + 2.0 / 24}}}),
    [](const auto& info) { return std::string(info.param.what); });

}   // namespace
