// SPDX-License-Identifier: GPL-3.0-or-later
// TICKWELL with the real platform timer and a window's event loop.
#include "timerlib/tickwell.h"

#include "platform/Timer.h"

#include "TickwellTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using tickwell_test::app;
using tickwell_test::processEventsFor;
using Window = tickwell_test::TickWindow;

class TickwellTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        SETACTIVE(0);
        window = platform::registerWindow(&receiver);
        ASSERT_NE(window, 0);
    }
    void TearDown() override {
        SETACTIVE(0);
        platform::unregisterWindow(window);
    }
    Window receiver;
    HWND window = 0;
};

}  // namespace

TEST_F(TickwellTimerTest, MessagesArriveWhileActiveAndNoneWhileNot) {
    const uint16_t id = SYSTEMTIMERMAKE(window, 1, 5, false);
    ASSERT_NE(id, 0);

    processEventsFor(100);
    EXPECT_TRUE(receiver.timerIds.empty());
    EXPECT_EQ(GETTICKNUM(), 0);

    SETACTIVE(1);
    processEventsFor(3000, [&] { return receiver.timerIds.size() >= 50; });
    EXPECT_GE(receiver.timerIds.size(), 50u);
    for (WPARAM timerId : receiver.timerIds)
        ASSERT_EQ(timerId, id);

    SETACTIVE(0);
    processEventsFor(50);   // what was posted before the switch
    const size_t received = receiver.timerIds.size();
    TickPair frozen{};
    GETTICKPAIR(&frozen);
    // Every delivered message stands for a counted tick.
    EXPECT_GE(frozen.totalSeconds * 1000 + uint64_t(frozen.ticks), received);
    processEventsFor(100);
    EXPECT_EQ(receiver.timerIds.size(), received);
    TickPair later{};
    GETTICKPAIR(&later);
    EXPECT_EQ(later.ticks, frozen.ticks);
    EXPECT_EQ(later.totalSeconds, frozen.totalSeconds);

    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
}

// Killing the library's timer while it counts and posts leaves nothing running behind: a
// callback after the kill would count again after the reset.
TEST_F(TickwellTimerTest, KillLeavesNoCallbackRunning) {
    SETACTIVE(1);
    for (int round = 0; round < 10; ++round) {
        const uint16_t id = SYSTEMTIMERMAKE(window, 1, 5, false);
        ASSERT_NE(id, 0);
        processEventsFor(5 + round);
        ASSERT_EQ(timeKillEvent(id), TIMERR_NOERROR);
        RESETTICKNUM();
        processEventsFor(10);
        EXPECT_EQ(GETTICKNUM(), 0);
        EXPECT_EQ(GETSECS(), 0u);
    }
}

TEST_F(TickwellTimerTest, OneShotCountsOneTickAtMost) {
    SETACTIVE(1);
    const uint16_t id = SYSTEMTIMERMAKE(window, 5, 5, true);
    ASSERT_NE(id, 0);
    processEventsFor(200);
    EXPECT_EQ(GETTICKNUM(), 1);
    EXPECT_EQ(receiver.timerIds.size(), 1u);
    timeKillEvent(id);
}
