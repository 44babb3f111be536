// SPDX-License-Identifier: GPL-3.0-or-later
// What a JACK receiver hears when the sequencer's pass plays into it every millisecond of real
// time, at the frames the peer reads off each event: the intervals the sender sent, frame-exact
// whatever the period, straight and swung, and the MIDI clock evenly spaced through the swing.
#include "platform/core/Log.h"

#include "tests/support/JackPlayback.h"

#include <gtest/gtest.h>

using namespace privatejack;

namespace {

struct TimingCase {
    const char* what;
    int periodFrames;
    int swingPercent;
};
void PrintTo(const TimingCase& c, std::ostream* out) { *out << c.what; }

class JackTimingTest : public ::testing::TestWithParam<TimingCase> {};

TEST_P(JackTimingTest, EveryStepIsHeardAtTheFrameOfItsMoment) {
    if (const std::string why = whyNoServer(); !why.empty()) GTEST_SKIP() << why;
    Watchdog watchdog(90s);
    std::signal(SIGPIPE, SIG_IGN);
    platform::quietSoundLibraries();
    JackServer server;
    ASSERT_TRUE(server.haveName());
    ASSERT_TRUE(server.start(GetParam().periodFrames)) << server.log();
    MidiPeer peer;
    ASSERT_TRUE(peer.ok());
    Groove groove;
    groove.SwingPercent = GetParam().swingPercent;
    // The MIDI clock plays along: the swing moves the notes, never the clocks.
    const Playback p = playIntoPeer(peer, 120, groove, true, 4);

    const TRhythm defaults;
    const uint32_t sounding = defaults.HiHatPattern | defaults.SnarePattern | defaults.BassDrumPattern |
                              defaults.Accomp1Pattern | defaults.Accomp2Pattern;
    auto sounds = [sounding](int k) { return (sounding >> k) & 1u; };
    const auto heard = heardStepOnsetsMs(p);
    const auto sent = sentStepOnsetsMs(p, sounds);
    const auto grid = gridStepOnsetsMs(p, groove, sounds);
    ASSERT_GE(heard.size(), 14u) << "steps heard in 4 s at 120 bpm";
    ASSERT_EQ(heard.size(), sent.size());
    // The receiver hears the intervals the sender sent: a frame is 0.02 ms.
    const auto follow = gridErrorsMs(heard, sent);
    const auto slack = sentStepSlackMs(p, sounds);
    for (std::size_t i = 0; i < follow.size(); ++i)
        EXPECT_LT(follow[i], 0.1 + slack[i] + slack[i + 1]) << "interval " << i;
    // On the grid, but for the sender's own lateness, which the timer keeps small.
    const auto late = gridErrorsMs(sent, grid);
    const auto off = gridErrorsMs(heard, grid);
    for (std::size_t i = 0; i < off.size(); ++i)
        EXPECT_LT(off[i], 0.1 + late[i] + slack[i] + slack[i + 1])
            << "interval " << i << ": wanted " << grid[i + 1] - grid[i] << " ms";
    // 24 clocks to the quarter, evenly spaced: each a sixth of a straight step after the last,
    // but for the lateness of the passes that sent them, which they told.
    const double interval = p.stepThreshold / double(ClocksPerStep);
    const auto clocks = heardClocksMs(p);
    EXPECT_NEAR(double(clocks.size()), (4000.0 - p.firstStepMs) / interval, 2.0);
    const auto spacing = clockSpacingErrorsMs(p, clocks, interval);
    ASSERT_FALSE(spacing.empty());
    EXPECT_LT(*std::max_element(spacing.begin(), spacing.end()), 0.1);
    std::printf(
        "[ measured ] %s: heard vs sent p99 %.3f ms, heard vs grid p99 %.3f ms, sent vs grid p99 %.3f ms, "
        "clock spacing p99 %.3f ms (%.3f ms as heard)\n",
        GetParam().what, percentile(follow, 0.99), percentile(off, 0.99), percentile(late, 0.99),
        percentile(spacing, 0.99), percentile(clockErrorsMs(clocks, interval), 0.99));
    server.stop(SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(Periods, JackTimingTest,
                         ::testing::Values(TimingCase{"straight_256", 256, 50},
                                           TimingCase{"straight_1024", 1024, 50},
                                           TimingCase{"swung_256", 256, 60},
                                           TimingCase{"swung_1024", 1024, 60}),
                         [](const auto& info) { return std::string(info.param.what); });

}   // namespace
