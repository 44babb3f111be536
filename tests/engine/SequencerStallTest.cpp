// SPDX-License-Identifier: GPL-3.0-or-later
// The road of a tick end to end (platform timer, TICKWELL, the posted message, the sequencer's
// pass on the window's thread) through a stop of the whole process: the stall arrives as one
// message whose pass sees the counts advanced by the stall and takes one step, and the steps
// after it keep their regular distance.
#include "engine/Clock.h"
#include "engine/Sequencer.h"
#include "platform/core/MonotonicClock.h"
#include "platform/core/Timer.h"
#include "platform/core/WindowRegistry.h"
#include "timerlib/tickwell.h"

#include "DeviceTable.h"
#include "platform/devices/MidiOut.h"
#include "tests/support/Application.h"
#include "tests/support/ProcessStall.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;

double nowMs() { return double(platform::monotonicNowNs()) / 1e6; }

// One pass of the sequencer as the main window's hook runs it on each message.
struct Pass {
    double at;           // CLOCK_MONOTONIC, ms
    int64_t countedMs;   // what the pass read of the library's counts
    bool step;
};

}   // namespace

TEST(SequencerStallTest, AStoppedProcessGivesOneStepThenRegularSteps) {
    testsupport::application();
    MidiDeviceTable table;
    openRecordingDevices(table, 1);
    TRhythm rhythm;
    rhythm.SetTempo(180);   // the shortest step: 83 ms
    const int32_t stepMs = StepThreshold(rhythm.StepInterval);
    TClock clock;
    clock.Period = 1;
    std::vector<Pass> passes;
    testsupport::MessageWindow window;
    window.onMessage = [&](const testsupport::MessageWindow::Received&) {
        TickPair counts{};
        GETTICKPAIR(&counts);
        const SequencerPassResult result = SequencerPass(rhythm, clock, counts, false, false,
                                                         table.Current());
        passes.push_back({nowMs(), int64_t(counts.totalSeconds) * 1000 + counts.ticks, result.StepTaken});
    };
    double stalledMs = 0;
    const HWND handle = window.handle;
    ASSERT_NE(handle, 0);
    SETACTIVE(0);
    const uint16_t id = SYSTEMTIMERMAKE(handle, 1, 5, false);
    ASSERT_NE(id, 0);
    clock.Start();

    testsupport::processEventsFor(300);
    const size_t before = passes.size();
    {
        // The stop finds the window in its event loop, waiting for the next message.
        testsupport::ProcessStall stall(200ms, 1500ms);
        testsupport::processEventsFor(2400);
        ASSERT_TRUE(stall.finish());
        stalledMs = stall.lengthMs();
    }
    clock.Pause();
    timeKillEvent(id);
    platform::installMidiOutputPorts({});

    ASSERT_GT(before, 100u);
    // The one message of the stall: its pass sees the counts jump by the stall. (A busy machine
    // may hold the window back a little; that is no jump of this size.)
    std::vector<size_t> jumps;
    for (size_t i = before; i < passes.size(); ++i)
        if (passes[i].countedMs - passes[i - 1].countedMs > 200) jumps.push_back(i);
    ASSERT_EQ(jumps.size(), 1u) << "the stall came as more than one message";
    const size_t jump = jumps[0];
    const int64_t advance = passes[jump].countedMs - passes[jump - 1].countedMs;
    EXPECT_GE(advance, int64_t(stalledMs) - 150);
    EXPECT_LE(advance, int64_t(stalledMs) + 50);
    EXPECT_TRUE(passes[jump].step) << "a stall of many step lengths is due a step";

    // One step at the stall, then steps a whole step length apart again, by the counts and by
    // the clock on the wall.
    std::vector<const Pass*> steps;
    for (size_t i = jump; i < passes.size(); ++i)
        if (passes[i].step) steps.push_back(&passes[i]);
    ASSERT_GE(steps.size(), 5u);
    for (size_t k = 1; k < steps.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_GE(steps[k]->countedMs - steps[k - 1]->countedMs, stepMs);
        EXPECT_GE(steps[k]->at - steps[k - 1]->at, stepMs - 20.0);
    }
}
