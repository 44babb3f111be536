// SPDX-License-Identifier: GPL-3.0-or-later
// JACK transport followed and led, against a private dummy server and a client of the test's
// own: as timebase master (start, stop, locate and BBT seen by the program), and as a plain
// client that reads the BBT the program fills as master.
#include "platform/core/Log.h"
#include "platform/core/MonotonicClock.h"
#include "sync/JackTransportSource.h"
#include "sync/LatestValue.h"

#include "tests/support/PrivateJackTest.h"
#include "tests/support/TimelineCaptures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

using namespace privatejack;

using testsupport::captureUntil;

namespace {

constexpr double kRate = 48000;

// The test's own client; with a tempo it is timebase master and fills BBT from the frame at
// that tempo and meter, then lets `spoil` break a field.
class PeerClient {
public:
    struct Master {
        double quarterBpm;
        int beatsPerBar, beatType;
        std::function<void(jack_position_t&)> spoil;
    };
    explicit PeerClient(std::optional<Master> master = std::nullopt) : master_(std::move(master)) {
        client_ = jack_client_open("transport-peer", JackNoStartServer, nullptr);
        if (!client_) return;
        // JACK 1 runs the timebase callback in the master's cycle: it needs one.
        jack_set_process_callback(
            client_, [](jack_nframes_t, void*) { return 0; }, nullptr);
        if (master_) jack_set_timebase_callback(client_, 0, &PeerClient::timebase, this);
        jack_activate(client_);
    }
    ~PeerClient() {
        if (client_) jack_client_close(client_);
    }
    jack_client_t* client() const { return client_; }

private:
    static void timebase(jack_transport_state_t, jack_nframes_t, jack_position_t* pos, int, void* arg) {
        const Master& m = *static_cast<PeerClient*>(arg)->master_;
        const double beats = double(pos->frame) / kRate * m.quarterBpm / 60 * m.beatType / 4;
        const double bar = std::floor(beats / m.beatsPerBar);
        pos->valid = JackPositionBBT;
        pos->bar = int32_t(bar) + 1;
        pos->beat = int32_t(beats - bar * m.beatsPerBar) + 1;
        pos->ticks_per_beat = 960;
        pos->tick = int32_t((beats - std::floor(beats)) * 960);
        pos->beats_per_bar = float(m.beatsPerBar);
        pos->beat_type = float(m.beatType);
        pos->beats_per_minute = m.quarterBpm * m.beatType / 4;
        if (m.spoil) m.spoil(*pos);
    }
    std::optional<Master> master_;
    jack_client_t* client_ = nullptr;
};

// Captures until `done` holds, for at most `limit`; the last capture.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 2000ms) {
    const auto until = Clock::now() + limit;
    while (!done() && Clock::now() < until) std::this_thread::sleep_for(1ms);
    return done();
}

using JackTransportTest = PrivateJackTest;

double now() { return double(platform::monotonicNowNs()); }

// A master at 97 bpm in 3/4: located, started, stopped and sent home there, the program sees
// each, with the master's beat, tempo and meter.
TEST_F(JackTransportTest, FollowsTheMastersTransportAndBbt) {
    PeerClient master(PeerClient::Master{97, 3, 4, {}});
    ASSERT_TRUE(master.client());
    JackTransportSource source;
    ASSERT_TRUE(source.Open());

    jack_transport_locate(master.client(), jack_nframes_t(2 * kRate));
    const double located = 2 * 97 / 60.0;   // quarter notes at frame 2 s
    Timeline t = captureUntil(source,
                              [&](const Timeline& t) { return std::abs(t.AnchorBeat - located) < 1e-3; });
    EXPECT_TRUE(t.Present);
    EXPECT_FALSE(t.Playing);
    EXPECT_NEAR(t.AnchorBeat, located, 1e-3);
    EXPECT_NEAR(t.Tempo, 97, 1e-3);
    EXPECT_EQ(source.MasterBeatsPerBar(), 3);
    EXPECT_EQ(source.MasterBeatType(), 4);
    EXPECT_EQ(source.BbtProblem(), "");

    const double startedAt = now();
    jack_transport_start(master.client());
    t = captureUntil(source, [](const Timeline& t) { return t.Playing; });
    ASSERT_TRUE(t.Playing);
    const double seenAt = now();
    const double latencyMs = (seenAt - startedAt) / 1e6;
    // The rolling cycle's first frame is the anchor: how long after it the window thread knew.
    const double afterFrameMs = (seenAt - double(t.AnchorNs)) / 1e6;
    // The beat runs at the master's tempo, from where it was located.
    std::this_thread::sleep_for(300ms);
    const int64_t at = int64_t(platform::monotonicNowNs());
    const Timeline later = source.Capture(at);
    const double elapsed = double(at - t.AnchorNs) / 1e9;
    EXPECT_NEAR(later.BeatAtTime(at) - t.BeatAtTime(t.AnchorNs), elapsed * 97 / 60, 0.02);
    EXPECT_GT(later.AnchorBeat, located);
    std::printf(
        "the start seen %.2f ms after jack_transport_start, %.2f ms after its first frame "
        "(period 5.33 ms)\n",
        latencyMs, afterFrameMs);
    EXPECT_LT(afterFrameMs, 5.34 + 2) << "more than a period (and a pass) after the start frame";

    jack_transport_stop(master.client());
    EXPECT_FALSE(captureUntil(source, [](const Timeline& t) { return !t.Playing; }).Playing);
    jack_transport_locate(master.client(), 0);
    EXPECT_NEAR(captureUntil(source, [](const Timeline& t) { return t.AnchorBeat < 1e-6; }).AnchorBeat, 0,
                1e-6);
}

// A client that reads, in each of its cycles, the transport's position (frame and BBT) and the
// moment of the cycle's first frame on the program's clock.
class FrameWatch {
public:
    struct Reading {
        bool rolling = false;
        jack_position_t position{};
        int64_t ns = 0;
    };
    FrameWatch() {
        client_ = jack_client_open("frame-watch", JackNoStartServer, nullptr);
        if (!client_) return;
        jack_set_process_callback(client_, &FrameWatch::process, this);
        jack_activate(client_);
    }
    ~FrameWatch() {
        if (client_) jack_client_close(client_);
    }
    bool ok() const { return client_; }
    bool take(Reading& r) { return readings_.take(r); }

private:
    static int process(jack_nframes_t, void* arg) {
        auto* self = static_cast<FrameWatch*>(arg);
        Reading r;
        r.rolling = jack_transport_query(self->client_, &r.position) == JackTransportRolling;
        jack_nframes_t first;
        jack_time_t startUs, nextUs;
        float periodUs;
        if (jack_get_cycle_times(self->client_, &first, &startUs, &nextUs, &periodUs) != 0) return 0;
        const double monotonicMinusJackUs = now() / 1000 - double(jack_get_time());
        r.ns = std::llround((double(startUs) + monotonicMinusJackUs) * 1000);
        self->readings_.publish(r);
        return 0;
    }
    jack_client_t* client_ = nullptr;
    LatestValue<Reading> readings_;
};

// Rolling at 97 bpm: at the first frame of each cycle another client sees, the program's
// timeline has the master's beat of the transport's frame there, within two of its ticks (the
// master's truncated tick, and at times PipeWire's own again).
TEST_F(JackTransportTest, TheTimelineHasTheMastersBeatAtEachFrame) {
    PeerClient master(PeerClient::Master{97, 3, 4, {}});
    ASSERT_TRUE(master.client());
    FrameWatch watch;
    ASSERT_TRUE(watch.ok());
    JackTransportSource source;
    ASSERT_TRUE(source.Open());
    jack_transport_locate(master.client(), 0);
    jack_transport_start(master.client());
    ASSERT_TRUE(captureUntil(source, [](const Timeline& t) { return t.Playing; }).Playing);
    double worst = 0;
    int compared = 0;
    for (const auto until = Clock::now() + 1s; Clock::now() < until;) {
        std::this_thread::sleep_for(1ms);
        FrameWatch::Reading r;
        const Timeline t = source.Capture(int64_t(platform::monotonicNowNs()));
        // Rolling at one tempo, every cycle's timeline is the same line.
        if (!watch.take(r) || !r.rolling || r.position.frame < kRate / 10 || !t.Playing || t.AnchorBeat < 0.1)
            continue;
        const double masters = double(r.position.frame) / kRate * 97 / 60;
        worst = std::max(worst, std::abs(t.BeatAtTime(r.ns) - masters));
        ++compared;
    }
    jack_transport_stop(master.client());
    std::printf("the timeline off the master's beat by %.2f ticks at most over %d cycles\n", worst * 960,
                compared);
    EXPECT_GT(compared, 50);
    EXPECT_LE(worst * 960, 2.0);
}

// The timebase master closed while the transport rolls: the server's position keeps the frame
// and loses the BBT (jackd keeps the fields and clears the flag, PipeWire clears both). That is
// the source gone until a master gives BBT again, or the transport stops.
TEST_F(JackTransportTest, AMasterQuittingWhileRollingIsTheSourceGone) {
    PeerClient peer;
    ASSERT_TRUE(peer.client());
    auto master = std::make_unique<PeerClient>(PeerClient::Master{97, 3, 4, {}});
    ASSERT_TRUE(master->client());
    JackTransportSource source;
    ASSERT_TRUE(source.Open());
    source.ProposeTempo(120, 0);
    jack_transport_start(peer.client());
    ASSERT_TRUE(captureUntil(source, [](const Timeline& t) { return t.Playing && t.Tempo == 97; }).Present);

    master.reset();
    Timeline t = captureUntil(source, [](const Timeline& t) { return !t.Present; });
    EXPECT_FALSE(t.Present);
    EXPECT_TRUE(t.Playing) << "the transport rolls on";
    EXPECT_TRUE(source.MasterGone());
    captureUntil(
        source, [](const Timeline&) { return false; }, 700ms);
    EXPECT_FALSE(source.Capture(int64_t(now())).Present) << "gone for good, not for a while";

    // Another master, whose first cycles give a BBT that stands still (as PipeWire shows a new
    // master's first cycle): back once its beat moves on, on its beat.
    auto stillFor = std::make_shared<std::atomic<int>>(10);
    PeerClient again(PeerClient::Master{97, 3, 4, [stillFor](jack_position_t& p) {
                                            if (stillFor->fetch_sub(1) <= 0) return;
                                            p.bar = 1;
                                            p.beat = 2;
                                            p.tick = 0;
                                        }});
    ASSERT_TRUE(again.client());
    t = captureUntil(source, [](const Timeline& t) { return t.Present; });
    EXPECT_TRUE(t.Present);
    EXPECT_LE(stillFor->load(), 0) << "taken while its BBT stood still";
    EXPECT_NEAR(t.Tempo, 97, 1e-9);
    jack_position_t pos{};
    jack_transport_query(peer.client(), &pos);
    EXPECT_NEAR(t.BeatAtTime(int64_t(now())), double(pos.frame) / kRate * 97 / 60, 0.05);
    EXPECT_FALSE(source.MasterGone());
}

// A transport that stands without a master, or never had one, is a plain transport: Present,
// its beat the frame at our tempo.
TEST_F(JackTransportTest, ATransportWithoutAMasterIsFollowedByItsFrames) {
    PeerClient peer;
    ASSERT_TRUE(peer.client());
    JackTransportSource source;
    ASSERT_TRUE(source.Open());
    source.ProposeTempo(120, 0);
    {
        // Gone while rolling, then stopped: no longer missed.
        PeerClient master(PeerClient::Master{97, 3, 4, {}});
        ASSERT_TRUE(master.client());
        jack_transport_start(peer.client());
        ASSERT_TRUE(
            captureUntil(source, [](const Timeline& t) { return t.Playing && t.Tempo == 97; }).Present);
    }
    ASSERT_FALSE(captureUntil(source, [](const Timeline& t) { return !t.Present; }).Present);
    jack_transport_stop(peer.client());
    EXPECT_TRUE(captureUntil(source, [](const Timeline& t) { return !t.Playing; }).Present);
    EXPECT_FALSE(source.MasterGone());

    // Started again without one (as one that never had a master): followed, at our tempo.
    jack_transport_locate(peer.client(), jack_nframes_t(kRate));
    jack_transport_start(peer.client());
    const Timeline t = captureUntil(source, [](const Timeline& t) { return t.Playing; });
    EXPECT_TRUE(t.Playing);
    EXPECT_TRUE(t.Present);
    EXPECT_EQ(t.Tempo, 120);
    EXPECT_FALSE(source.MasterGone());
    EXPECT_NEAR(t.BeatAtTime(int64_t(now())), (now() - double(t.AnchorNs)) / 1e9 * 2 + t.AnchorBeat, 1e-6);
}

// BBT that some masters give: each broken field leaves the program at its own tempo, the beat
// from the frame at that tempo, and says which field it was.
struct Spoiled {
    const char* what;
    std::function<void(jack_position_t&)> spoil;
    const char* field;
};
void PrintTo(const Spoiled& s, std::ostream* out) { *out << s.what; }

class JackTransportSpoiledTest : public JackTransportTest, public ::testing::WithParamInterface<Spoiled> {};

TEST_P(JackTransportSpoiledTest, BadBbtIsIgnoredAndTold) {
    PeerClient master(PeerClient::Master{97, 3, 4, GetParam().spoil});
    ASSERT_TRUE(master.client());
    JackTransportSource source;
    ASSERT_TRUE(source.Open());
    source.ProposeTempo(120, 0);
    jack_transport_locate(master.client(), jack_nframes_t(kRate));
    jack_position_t given{};
    ASSERT_TRUE(waitFor([&] {
        jack_transport_query(master.client(), &given);
        return (given.valid & JackPositionBBT) && given.frame == jack_nframes_t(kRate);
    }));
    // PipeWire shows the located frame first with the BBT of the place before: the BBT of the
    // frame is the one a few cycles on.
    std::this_thread::sleep_for(50ms);
    jack_transport_query(master.client(), &given);
    jack_position_t spoiled = given;
    GetParam().spoil(spoiled);
    if (std::memcmp(&spoiled, &given, sizeof given) != 0)
        GTEST_SKIP() << "the server mends this field (PipeWire keeps BBT in a form of its own)";
    const Timeline t = captureUntil(source,
                                    [](const Timeline& t) { return std::abs(t.AnchorBeat - 2) < 1e-3; });
    EXPECT_NEAR(t.AnchorBeat, 2, 1e-3);   // one second at 120
    EXPECT_EQ(t.Tempo, 120);
    EXPECT_EQ(source.MasterBeatsPerBar(), 0);
    EXPECT_NE(source.BbtProblem().find(GetParam().field), std::string::npos) << source.BbtProblem();
}

INSTANTIATE_TEST_SUITE_P(
    Fields, JackTransportSpoiledTest,
    ::testing::Values(Spoiled{"nan_tempo", [](jack_position_t& p) { p.beats_per_minute = NAN; }, "tempo"},
                      Spoiled{"zero_tempo", [](jack_position_t& p) { p.beats_per_minute = 0; }, "tempo"},
                      Spoiled{"zero_beats_per_bar", [](jack_position_t& p) { p.beats_per_bar = 0; },
                              "beats per bar"},
                      Spoiled{"beat_zero", [](jack_position_t& p) { p.beat = 0; }, "beat"},
                      Spoiled{"tick_past_the_beat",
                              [](jack_position_t& p) { p.tick = int32_t(p.ticks_per_beat); }, "tick"}),
    [](const auto& info) { return std::string(info.param.what); });

// Play, pause and home in the program move everyone's transport.
TEST_F(JackTransportTest, PlayPauseAndHomeDriveTheTransport) {
    PeerClient peer;
    ASSERT_TRUE(peer.client());
    JackTransportSource source;
    ASSERT_TRUE(source.Open());
    jack_position_t pos{};
    source.ProposeTempo(120, 0);
    source.ProposeBeatAtTime(4, 0, 4);   // two seconds at 120
    EXPECT_TRUE(waitFor([&] {
        return jack_transport_query(peer.client(), &pos) == JackTransportStopped &&
               pos.frame == jack_nframes_t(2 * kRate);
    }));
    source.ProposePlaying(true, 0);
    EXPECT_TRUE(waitFor([&] { return jack_transport_query(peer.client(), &pos) == JackTransportRolling; }));
    source.ProposePlaying(false, 0);
    EXPECT_TRUE(waitFor([&] { return jack_transport_query(peer.client(), &pos) == JackTransportStopped; }));
    source.ProposeBeatAtTime(0, 0, 4);
    EXPECT_TRUE(waitFor(
        [&] { return jack_transport_query(peer.client(), &pos) == JackTransportStopped && pos.frame == 0; }));
}

// Leading: a client reads our BBT at a located frame, in the meter and tempo given.
struct LeadCase {
    const char* what;
    int beatsPerBar, beatType;
    double tempo;
    double seconds;   // where the transport is located
    int bar, beat;
    double tick;
};
void PrintTo(const LeadCase& c, std::ostream* out) { *out << c.what; }

class JackTransportLeadTest : public JackTransportTest, public ::testing::WithParamInterface<LeadCase> {
protected:
    // The source open and leading in the case's meter and tempo.
    static void lead(JackTransportSource& source, const LeadCase& c) {
        ASSERT_TRUE(source.Open());
        source.SetLeadMeter(c.beatsPerBar, c.beatType);
        source.ProposeTempo(c.tempo, 0);
        ASSERT_EQ(source.SetLeading(true), JackTransportSource::Lead::Leading);
    }
};

TEST_P(JackTransportLeadTest, AClientReadsOurBbt) {
    const LeadCase& c = GetParam();
    PeerClient reader;
    ASSERT_TRUE(reader.client());
    JackTransportSource source;
    ASSERT_NO_FATAL_FAILURE(lead(source, c));
    jack_transport_locate(reader.client(), jack_nframes_t(c.seconds * kRate));
    jack_position_t pos{};
    // PipeWire may show the located frame with the BBT of a cycle before ours filled it in: the
    // bar and beat are awaited, within the time limit.
    ASSERT_TRUE(waitFor([&] {
        jack_transport_query(reader.client(), &pos);
        return (pos.valid & JackPositionBBT) && pos.frame == jack_nframes_t(c.seconds * kRate) &&
               pos.bar == c.bar && pos.beat == c.beat;
    })) << "bar "
        << pos.bar << " beat " << pos.beat;
    // PipeWire keeps the beat as a number of its own and gives back its ticks within a few.
    EXPECT_NEAR(pos.tick, c.tick, 3);
    EXPECT_EQ(pos.beats_per_bar, c.beatsPerBar);
    EXPECT_EQ(pos.beat_type, c.beatType);
    EXPECT_EQ(pos.ticks_per_beat, 1920);
    EXPECT_NEAR(pos.beats_per_minute, c.tempo * c.beatType / 4, 1e-9);
    EXPECT_NEAR(pos.bar_start_tick, (c.bar - 1) * c.beatsPerBar * 1920.0, 1e-6);

    // Switched off, the timebase is free for another master.
    EXPECT_EQ(source.SetLeading(false), JackTransportSource::Lead::Off);
    EXPECT_TRUE(waitFor([&] {
        return jack_set_timebase_callback(
                   reader.client(), 1,
                   [](jack_transport_state_t, jack_nframes_t, jack_position_t*, int, void*) {}, nullptr) == 0;
    }));
}

// Rolling while we lead, and on from a place located to while rolling: the BBT another client
// sees in its cycle is our beat at the frame it sees with it, within two whole ticks (our
// truncated tick, and PipeWire's own again).
TEST_P(JackTransportLeadTest, AClientSeesOurBeatAtItsFrame) {
    const LeadCase& c = GetParam();
    FrameWatch watch;
    ASSERT_TRUE(watch.ok());
    JackTransportSource source;
    ASSERT_NO_FATAL_FAILURE(lead(source, c));
    source.ProposeBeatAtTime(0, 0, 4);
    source.ProposePlaying(true, 0);
    double worst = 0, sum = 0;
    int compared = 0;
    const auto located = Clock::now() + 500ms;
    bool locating = true;
    for (const auto until = located + 500ms; Clock::now() < until;) {
        std::this_thread::sleep_for(1ms);
        if (locating && Clock::now() > located) {
            locating = false;
            source.ProposeBeatAtTime(c.seconds * c.tempo / 60, 0, 4);
        }
        FrameWatch::Reading r;
        const jack_position_t& p = r.position;
        if (!watch.take(r) || !r.rolling || !(p.valid & JackPositionBBT) || p.frame < kRate / 10) continue;
        const double seen = (p.bar - 1) * double(p.beats_per_bar) + (p.beat - 1) + p.tick / p.ticks_per_beat;
        const double ours = double(p.frame) / kRate * c.tempo / 60 * c.beatType / 4;   // in the meter's beats
        const double off = (seen - ours) * 1920;
        worst = std::max(worst, std::abs(off));
        sum += off;
        ++compared;
    }
    const double ticksPerFrame = 1920 * c.tempo / 60 * c.beatType / 4 / kRate;
    std::printf(
        "our BBT off the frame it is seen at by %.3f ticks at most, %.3f on average (%.1f frames), "
        "over %d cycles\n",
        worst, compared ? sum / compared : 0, compared ? sum / compared / ticksPerFrame : 0, compared);
    EXPECT_GT(compared, 50);
    EXPECT_LE(worst, 2.0 + 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Meters, JackTransportLeadTest,
    ::testing::Values(
        // 120 bpm: 2 quarters a second; 5.25 s = 10.5 quarters = bar 4 (9 quarters in), beat 2, half.
        LeadCase{"three_four", 3, 4, 120, 5.25, 4, 2, 960},
        // 97 bpm in eighths: 3 s = 4.85 quarters = 9.7 eighths = bar 2 (7 in), beat 3, 0.7.
        LeadCase{"seven_eight", 7, 8, 97, 3, 2, 3, 0.7 * 1920}),
    [](const auto& info) { return std::string(info.param.what); });

// Another client taking the timebase from us (unconditionally) while the transport rolls is
// noticed within a second.
TEST_F(JackTransportTest, AMasterTakingOverIsNoticed) {
    JackTransportSource source;
    ASSERT_TRUE(source.Open());
    ASSERT_EQ(source.SetLeading(true), JackTransportSource::Lead::Leading);
    source.ProposePlaying(true, 0);
    ASSERT_TRUE(captureUntil(source, [](const Timeline& t) { return t.Playing; }).Playing);
    captureUntil(
        source, [](const Timeline&) { return false; }, 700ms);
    EXPECT_EQ(source.Leading(), JackTransportSource::Lead::Leading);

    PeerClient master(PeerClient::Master{97, 3, 4, {}});
    ASSERT_TRUE(master.client());
    captureUntil(
        source, [&](const Timeline&) { return source.Leading() != JackTransportSource::Lead::Leading; },
        1500ms);
    EXPECT_EQ(source.Leading(), JackTransportSource::Lead::OtherMaster);
    EXPECT_NEAR(captureUntil(source, [](const Timeline& t) { return t.Tempo == 97; }).Tempo, 97, 1e-9);
}

// A master already there stays; we are told so.
TEST_F(JackTransportTest, AMasterAlreadyThereStays) {
    PeerClient master(PeerClient::Master{97, 3, 4, {}});
    ASSERT_TRUE(master.client());
    JackTransportSource source;
    ASSERT_TRUE(source.Open());
    jack_transport_locate(master.client(), jack_nframes_t(kRate));
    captureUntil(source, [&](const Timeline&) { return source.MasterBeatsPerBar() == 3; });
    EXPECT_EQ(source.SetLeading(true), JackTransportSource::Lead::OtherMaster);
    jack_transport_locate(master.client(), jack_nframes_t(2 * kRate));
    const Timeline t = captureUntil(source, [](const Timeline& t) { return t.AnchorBeat > 2; });
    EXPECT_NEAR(t.AnchorBeat, 2 * 97 / 60.0, 1e-3);
    EXPECT_EQ(source.MasterBeatsPerBar(), 3);
}

}   // namespace
