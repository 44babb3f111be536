// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI clock against a real receiver: the sequencer's pass, run every millisecond of real
// time, plays into a JACK port of a dummy server the test starts, and a peer client's MIDI
// input keeps what arrives at its frames.
#include "engine/MidiClock.h"
#include "platform/core/Log.h"

#include "tests/support/JackPlayback.h"

#include <gtest/gtest.h>

using namespace privatejack;

namespace {

struct ReceiverCase {
    const char* what;
    uint16_t tempo;
    Groove groove;
};
void PrintTo(const ReceiverCase& c, std::ostream* out) { *out << c.what; }

class MidiClockJackTest : public ::testing::TestWithParam<ReceiverCase> {};

// The receiver counts 24 clocks from one beat's first step to the next, and they come evenly at
// the tempo: the swing, which moves the hi-hats, does not move them (a clock that followed it
// would be a third of an interval off at 67 %).
TEST_P(MidiClockJackTest, TheReceiverHearsTwentyFourEvenClocksABeat) {
    if (const std::string why = whyNoServer(); !why.empty()) GTEST_SKIP() << why;
    Watchdog watchdog(60s);
    std::signal(SIGPIPE, SIG_IGN);
    platform::quietSoundLibraries();
    JackServer server;
    ASSERT_TRUE(server.haveName());
    ASSERT_TRUE(server.start()) << server.log();
    MidiPeer peer;
    ASSERT_TRUE(peer.ok());
    const ReceiverCase& c = GetParam();
    const Playback p = playIntoPeer(peer, c.tempo, c.groove, true, 3);

    ASSERT_FALSE(p.heard.empty());
    EXPECT_EQ(p.heard.front().status, StartMessage);
    EXPECT_EQ(p.heard.back().status, StopMessage);
    // The default rhythm sounds on every other step: every second sounding step is a beat's first.
    std::vector<int> perBeat;
    int sounding = 0, clocks = -1;   // no beat begun yet
    uint8_t previous = 0;
    for (const HeardEvent& e : p.heard) {
        if (e.status == 0x90 && previous != 0x90 && sounding++ % 2 == 0) {
            if (clocks >= 0) perBeat.push_back(clocks);
            clocks = 0;
        } else if (e.status == TimingClockMessage && clocks >= 0) {
            ++clocks;
        }
        previous = e.status;
    }
    ASSERT_GE(perBeat.size(), 4u);
    for (std::size_t b = 0; b < perBeat.size(); ++b) EXPECT_EQ(perBeat[b], 24) << "beat " << b;

    const std::vector<double> heard = heardClocksMs(p);
    const double interval = StepsPerBeat * p.stepThreshold / 24.0;
    std::vector<double> off;
    for (std::size_t i = 1; i < heard.size(); ++i)
        off.push_back(std::abs(heard[i] - heard[i - 1] - interval));
    ASSERT_GE(off.size(), 24u * 4);
    // A clock due between two passes may come up to a pass late where the port does not place it
    // earlier; the real-time loop adds its own wake-up delays now and then.
    EXPECT_LT(percentile(off, 0.9), 1.5) << "interval " << interval << " ms";
    server.stop(SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(Grooves, MidiClockJackTest,
                         ::testing::Values(ReceiverCase{"straight_180", 180, {}},
                                           ReceiverCase{"eighths_swung_67_at_180", 180, {67, false, false}},
                                           ReceiverCase{
                                               "sixteenths_swung_60_at_120", 120, {60, true, false}}),
                         [](const auto& info) { return std::string(info.param.what); });

}   // namespace
