// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI clock against a real receiver: the sequencer's pass, run every millisecond of real
// time, plays into a JACK port of a dummy server the test starts, and a peer client's MIDI
// input counts what arrives.
#include "engine/MidiClock.h"
#include "engine/Sequencer.h"
#include "platform/JackMidiPorts.h"
#include "platform/Log.h"

#include "DeviceTable.h"
#include "SimulatedCounts.h"
#include "tests/support/PrivateJack.h"

#include <gtest/gtest.h>

using namespace privatejack;

TEST(MidiClockJackTest, TheReceiverCountsSixClocksPerStepBetweenTheNotes) {
    if (!jackdInstalled()) GTEST_SKIP() << "jackd is not installed (Debian package jackd1 or jackd2)";
    Watchdog watchdog(60s);
    std::signal(SIGPIPE, SIG_IGN);
    platform::quietSoundLibraries();
    JackServer server;
    ASSERT_TRUE(server.haveName());
    ASSERT_TRUE(server.start()) << server.log();
    MidiPeer peer;
    ASSERT_TRUE(peer.ok());
    {
        std::vector<std::unique_ptr<platform::MidiOutputPort>> ports;
        ports.push_back(platform::jackMidiApi().makePort(peer.portName()));
        platform::installMidiOutputPorts(std::move(ports));
    }
    TMidiDeviceTable table;
    openAll(table);
    ASSERT_EQ(table.DeviceCount, 1);

    TRhythm rhythm;
    rhythm.SetTempo(180);   // 83 ms steps; the hi-hat on every other one
    TClock clock;
    clock.Period = 1;
    clock.Running = true;
    TMidiClock midiClock;
    midiClock.SetEnabled(true, table.Current());
    midiClock.Play(table.Current());
    const auto begin = Clock::now();
    for (int64_t ms = 0; ms <= 1400; ++ms) {
        std::this_thread::sleep_until(begin + std::chrono::milliseconds(ms));
        SequencerPass(rhythm, clock, countsAt(ms), false, false, table.Current(), {}, &midiClock);
    }
    midiClock.Pause(table.Current());
    // Eight steps with note-ons have been sent; wait for the Stop behind them.
    ASSERT_TRUE(peer.waitForNoteOns(8));
    const auto deadline = Clock::now() + 2s;
    while (peer.statuses().back() != StopMessage && Clock::now() < deadline) std::this_thread::sleep_for(2ms);

    const std::vector<uint8_t> got = peer.statuses();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), StartMessage);
    // Runs of clocks between the steps that sound: 12 each, two steps' worth.
    std::vector<int> runs;
    bool noteSeen = false;
    int clocks = 0;
    for (const uint8_t status : got) {
        if (status == 0x90) {
            if (noteSeen && clocks > 0) runs.push_back(clocks);
            noteSeen = true;
            clocks = 0;
        } else if (status == TimingClockMessage && noteSeen) {
            ++clocks;
        }
    }
    ASSERT_GE(runs.size(), 6u);
    for (const int n : runs) EXPECT_EQ(n, 12);
    table.CloseAll();
    platform::closeAllMidiOutputPorts();
}
