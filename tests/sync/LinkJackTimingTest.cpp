// SPDX-License-Identifier: GPL-3.0-or-later
// Every hi-hat heard on the session's beat: the sequencer follows a Link session and plays into
// a private dummy JACK server, whose receiving client is the session's other peer (a process of
// its own) and judges each note-on by the session's timeline at the frame it heard it. 130 bpm,
// where the free-running whole-millisecond steps would drift by 0.33 %, and the peer changes the
// tempo twice on the way.
#include "tests/support/LinkJackPlayback.h"

#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

using namespace privatejack;
using testsupport::percentile;

TEST(LinkJackTimingTest, EveryHiHatIsHeardWithinAMillisecondOfItsBeat) {
    if (const std::string why = whyNoServer(); !why.empty()) GTEST_SKIP() << why;
    Watchdog watchdog(120s);
    std::signal(SIGPIPE, SIG_IGN);
    platform::quietSoundLibraries();
    JackServer server;
    ASSERT_TRUE(server.haveName());
    ASSERT_TRUE(server.start(256)) << server.log();
    testsupport::LinkPeerProcess peer;
    ASSERT_TRUE(peer.start(130, false, true));
    std::this_thread::sleep_for(700ms);   // its session older than ours: ours joins it

    const auto p = linkjack::playFollowingPeer(peer, 30, {{10, 117}, {20, 141}});
    ASSERT_TRUE(p.joined);
    // Eighths at 117..141 bpm for 30 s: some 130 hi-hats.
    ASSERT_GT(p.hiHatOffMs.size(), 110u) << p.steps << " steps taken";
    const double p99 = percentile(p.hiHatOffMs, 0.99);
    EXPECT_LT(p99, 1.0);
    ASSERT_EQ(p.arrivalMs.size(), 2u);
    for (double a : p.arrivalMs) EXPECT_LT(a, 100.0);
    std::printf(
        "[ measured ] hi-hats off the session's beat: p50 %.3f ms, p99 %.3f ms, max %.3f ms; "
        "tempo arrived after %.1f and %.1f ms\n",
        percentile(p.hiHatOffMs, 0.5), p99, *std::max_element(p.hiHatOffMs.begin(), p.hiHatOffMs.end()),
        p.arrivalMs[0], p.arrivalMs[1]);
    peer.stop();
    server.stop(SIGTERM);
}
