// SPDX-License-Identifier: GPL-3.0-or-later
// TICKWELL with the real platform timer and a window's event loop.
#include "timerlib/tickwell.h"

#include "platform/core/Timer.h"

#include "tests/support/Application.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using testsupport::processEventsFor;

class TickwellTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SETACTIVE(0);
        window = receiver.handle;
        ASSERT_NE(window, 0);
    }
    void TearDown() override { SETACTIVE(0); }
    // The timer identifiers of the tick messages the window got.
    std::vector<WPARAM> timerIds() const {
        std::vector<WPARAM> ids;
        for (const auto& m : receiver.received) {
            EXPECT_EQ(m.message, uint32_t(WM_TIMERTICK));
            EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(&TICKWELL_TimerCallback));
            ids.push_back(m.wParam);
        }
        return ids;
    }
    QCoreApplication& application = testsupport::application();   // before the window
    testsupport::MessageWindow receiver;
    HWND window = 0;
};

}   // namespace

TEST_F(TickwellTimerTest, MessagesArriveWhileActiveAndNoneWhileNot) {
    const uint16_t id = SYSTEMTIMERMAKE(window, 1, 5, false);
    ASSERT_NE(id, 0);

    processEventsFor(100);
    EXPECT_TRUE(receiver.received.empty());
    EXPECT_EQ(GETTICKNUM(), 0);

    SETACTIVE(1);
    testsupport::processEventsUntil([&] { return receiver.received.size() >= 50; }, 3000);
    EXPECT_GE(receiver.received.size(), 50u);
    for (WPARAM timerId : timerIds()) ASSERT_EQ(timerId, id);

    SETACTIVE(0);
    processEventsFor(50);   // what was posted before the switch
    const size_t received = receiver.received.size();
    TickPair frozen{};
    GETTICKPAIR(&frozen);
    // Every delivered message stands for a counted tick.
    EXPECT_GE(frozen.totalSeconds * 1000 + uint64_t(frozen.ticks), received);
    processEventsFor(100);
    EXPECT_EQ(receiver.received.size(), received);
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
    EXPECT_EQ(receiver.received.size(), 1u);
    timeKillEvent(id);
}
