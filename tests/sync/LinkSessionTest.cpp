// SPDX-License-Identifier: GPL-3.0-or-later
// The program's Link session against a second peer in another process (tests/support/LinkPeer):
// peers counted, the tempo both ways, start and stop shared, the beats on the peer's.
#include "sync/LinkSession.h"

#include "engine/Sequencer.h"
#include "platform/core/MonotonicClock.h"

#include "tests/engine/DeviceTable.h"
#include "tests/engine/SimulatedCounts.h"
#include "tests/support/LinkPeerProcess.h"
#include "tests/support/TimeLimit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace std::chrono_literals;
using testsupport::LinkPeerProcess;

namespace {

int64_t nowNs() { return int64_t(platform::monotonicNowNs()); }

// Polls `holds` every millisecond for up to `limit`: how long it took, or -1 when it never held.
template <typename Holds>
double msUntil(Holds holds, std::chrono::milliseconds limit) {
    const int64_t start = nowNs();
    while (nowNs() - start < limit.count() * 1'000'000) {
        if (holds()) return double(nowNs() - start) / 1e6;
        std::this_thread::sleep_for(1ms);
    }
    return -1;
}

// Link carries a tempo through the peers' clocks as measured, so it arrives a few millionths off.
bool sameTempo(double a, double b) { return std::abs(a - b) < 0.005; }

// The phase of `beat` within `quantum`, in -quantum/2..quantum/2 around 0.
double phaseOff(double beat, double quantum) {
    double p = std::fmod(beat, quantum);
    if (p > quantum / 2) p -= quantum;
    if (p < -quantum / 2) p += quantum;
    return p;
}

}   // namespace

class LinkSessionTest : public ::testing::Test {
protected:
    testsupport::TimeLimit limit{60s, "a Link test"};
    LinkSession session;
    LinkPeerProcess peer;

    // The peer's session, older than ours by more than Link's half second, so that ours joins it
    // (sessions closer in age are ordered by their ids).
    void peerSession(double tempo, bool startStopSync) {
        ASSERT_TRUE(peer.start(tempo, startStopSync));
        std::this_thread::sleep_for(700ms);
    }
    void join(double tempo) {
        session.SetEnabled(true, tempo);
        ASSERT_GE(msUntil([&] { return session.Peers() == 1; }, 5s), 0) << "the peer was never seen";
        ASSERT_TRUE(peer.waitFor([](const LinkPeerProcess::State& s) { return s.peers == 1; }, 5s));
    }
};

// The peers as Link counts them, within half a second of one coming or leaving.
TEST_F(LinkSessionTest, PeersAreCountedAsTheyComeAndGo) {
    session.SetEnabled(true, 120);
    EXPECT_EQ(session.Peers(), 0);
    const uint32_t changes = session.Changes();
    ASSERT_TRUE(peer.start(120, false));
    const double came = msUntil([&] { return session.Peers() == 1; }, 5s);
    EXPECT_GE(came, 0);
    EXPECT_LE(came, 500);
    EXPECT_NE(session.Changes(), changes);
    peer.stop();
    const double left = msUntil([&] { return session.Peers() == 0; }, 5s);
    EXPECT_GE(left, 0);
    EXPECT_LE(left, 500);
    // Switched off, the session is left.
    ASSERT_TRUE(peer.start(120, false));
    join(120);
    session.SetEnabled(false, 120);
    EXPECT_EQ(session.Peers(), 0);
    EXPECT_TRUE(peer.waitFor([](const LinkPeerProcess::State& s) { return s.peers == 0; }, 2s));
}

// Joining a session at 97 keeps it at 97 (ours, 120, is not proposed); the peer's tempo
// arrives here and ours there within 100 ms.
TEST_F(LinkSessionTest, TheTempoGoesBothWaysAndJoiningKeepsTheSessions) {
    peerSession(97, false);
    join(120);
    EXPECT_GE(msUntil([&] { return sameTempo(session.Capture(nowNs()).Tempo, 97); }, 1s), 0);
    EXPECT_NEAR(session.Capture(nowNs()).Tempo, 97, 0.005);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(peer.state().tempo, 0.0) << "the peer's tempo changed on our joining";

    for (const double tempo : {133.0, 61.5, 200.0}) {
        SCOPED_TRACE(tempo);
        peer.send("tempo " + std::to_string(tempo));
        const double arrived = msUntil([&] { return sameTempo(session.Capture(nowNs()).Tempo, tempo); }, 2s);
        EXPECT_GE(arrived, 0);
        EXPECT_LE(arrived, 100);
    }
    for (const double tempo : {111.0, 45.0}) {
        SCOPED_TRACE(tempo);
        const int64_t sent = nowNs();
        session.ProposeTempo(tempo, sent);
        ASSERT_TRUE(
            peer.waitFor([&](const LinkPeerProcess::State& s) { return sameTempo(s.tempo, tempo); }, 2s));
        EXPECT_LE(double(peer.state().tempoAtNs - sent) / 1e6, 100);
    }
}

// Play and Stop go both ways between peers that share them; without the sharing, neither.
TEST_F(LinkSessionTest, StartAndStopAreSharedBothWays) {
    ASSERT_TRUE(peer.start(120, true));
    session.SetStartStopSync(true);
    join(120);
    peer.send("play");
    EXPECT_GE(msUntil([&] { return session.Capture(nowNs()).Playing; }, 1s), 0);
    session.ProposePlaying(false, nowNs());
    EXPECT_TRUE(
        peer.waitFor([](const LinkPeerProcess::State& s) { return !s.playing && s.playingAtNs != 0; }, 1s));
    session.ProposePlaying(true, nowNs());
    EXPECT_TRUE(peer.waitFor([](const LinkPeerProcess::State& s) { return s.playing; }, 1s));

    session.SetStartStopSync(false);
    session.ProposePlaying(false, nowNs());
    peer.send("stop");
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(session.Capture(nowNs()).Playing) << "a stop came through without the sharing";
}

// The beat captured here is the peer's, within a bar's phase, to well under a millisecond; so
// are the steps the sequencer takes from it (a session at 200 plays at 100, its bar of 8 of
// the session's beats starting on a bar line there), and Play waits for the next bar line.
TEST_F(LinkSessionTest, StepsFallOnThePeersBeatsFromItsNextBarLine) {
    peerSession(200, false);
    join(120);
    ASSERT_GE(msUntil([&] { return sameTempo(session.Capture(nowNs()).Tempo, 200); }, 1s), 0);
    session.SetQuantum(4);
    const auto [peerBeat, at] = peer.beat(4);
    EXPECT_NEAR(phaseOff(session.Capture(nowNs()).BeatAtTime(at) - peerBeat, 4), 0, 200.0 / 60 * 0.0002);

    MidiDeviceTable table;
    openRecordingDevices(table, 1);
    TRhythm rhythm;
    TClock clock = playingClock();
    Following following;
    following.Source = &session;
    const int64_t start = nowNs();
    following.Start(rhythm.Meter, false, start);
    std::vector<std::pair<int32_t, int64_t>> steps;
    for (int64_t ms = 0; ms < 3000; ++ms) {
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(start)) +
                                      std::chrono::milliseconds(ms));
        const SequencerPassResult r = SequencerPass(rhythm, clock, countsAt(ms), false, false,
                                                    table.Current(), {}, nullptr, nullptr, &following,
                                                    nowNs());
        EXPECT_NEAR(r.FollowedTempo, 100, 0.005);
        if (r.StepTaken) steps.push_back({rhythm.Step, r.StepSendNs});
    }
    ASSERT_GT(steps.size(), 8u);
    // The first step is the bar's first, on the session's next bar line of 8 beats (2.4 s).
    EXPECT_EQ(steps.front().first, 1);
    EXPECT_LE(steps.front().second - start, 2'400'000'000);
    const double beatsPerNs = 200.0 / 60e9;
    for (const auto& [step, sendNs] : steps) {
        const auto [b, t] = peer.beat(8);
        const double beatThere = b - double(t - sendNs) * beatsPerNs;
        SCOPED_TRACE(step);
        // Each step on its sixteenth of our quarter (two of the session's beats), within 0.2 ms.
        EXPECT_NEAR(phaseOff(beatThere - (step - 1) * 0.5, 8), 0, beatsPerNs * 200'000);
    }
    platform::installMidiOutputPorts({});
}
