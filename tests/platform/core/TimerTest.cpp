// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/Timer.h"

#include "tests/support/ProcessStall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// What a callback sees of the test; the timer's user value is the index into `counters`.
struct Counter {
    std::atomic<int> calls{0};
    std::atomic<long> periods{0};    // the periods the calls stood for
    std::atomic<uint32_t> most{0};   // the most periods one call stood for
    std::atomic<int> manyPeriodCalls{0};
    std::atomic<uint32_t> firstPeriods[8] = {};   // of the first calls, in order
    std::atomic<bool> inside{false};
    std::atomic<uint16_t> id{0};
    int killOnCall = 0;   // kill the timer from within its callback on that call
    std::chrono::milliseconds stallOnFirstCall{0};
    int plainWrites = 0;   // not atomic on purpose: ThreadSanitizer reports any overlap
};

Counter counters[4];

void countCall(uint16_t, uint16_t, uint32_t user, uint32_t periods, uint32_t) {
    Counter& c = counters[user];
    c.inside = true;
    const int call = ++c.calls;
    c.periods += periods;
    if (call <= 8) c.firstPeriods[call - 1] = periods;
    if (periods > c.most) c.most = periods;
    if (periods > 1) ++c.manyPeriodCalls;
    ++c.plainWrites;
    if (call == 1 && c.stallOnFirstCall.count() > 0) std::this_thread::sleep_for(c.stallOnFirstCall);
    if (call == c.killOnCall) {
        EXPECT_EQ(timeKillEvent(c.id), TIMERR_NOERROR);
    }
    c.inside = false;
}

double msSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (Counter& c : counters) {
            c.calls = 0;
            c.periods = 0;
            c.most = 0;
            c.manyPeriodCalls = 0;
            for (auto& p : c.firstPeriods) p = 0;
            c.id = 0;
            c.killOnCall = 0;
            c.stallOnFirstCall = 0ms;
            c.plainWrites = 0;
        }
    }
};

}   // namespace

TEST_F(TimerTest, RefusesWhatCannotRun) {
    EXPECT_EQ(timeSetEvent(0, 1, countCall, 0, TIME_PERIODIC), 0);
    EXPECT_EQ(timeSetEvent(1, 1, nullptr, 0, TIME_PERIODIC), 0);
    EXPECT_EQ(timeKillEvent(0), TIMERR_NOCANDO);
    const uint16_t id = timeSetEvent(1000, 1, countCall, 0, TIME_PERIODIC);
    ASSERT_NE(id, 0);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO);
}

// The periods counted follow elapsed time. Tolerances are wide because the machines that run the
// tests are shared.
TEST_F(TimerTest, PeriodicTimerCountsEveryElapsedPeriod) {
    for (const uint16_t delayMs : {uint16_t(1), uint16_t(7)}) {
        SetUp();
        const auto start = SteadyClock::now();
        const uint16_t id = timeSetEvent(delayMs, 1, countCall, 0, TIME_PERIODIC);
        ASSERT_NE(id, 0);
        std::this_thread::sleep_for(400ms);
        const double beforeKill = msSince(start);
        ASSERT_EQ(timeKillEvent(id), TIMERR_NOERROR);
        const double afterKill = msSince(start);
        const long periods = counters[0].periods;
        SCOPED_TRACE(testing::Message() << "delay " << delayMs);
        EXPECT_LE(periods, long(afterKill / delayMs) + 1);
        EXPECT_GE(periods, long((beforeKill - 100) / delayMs));
        EXPECT_LE(counters[0].calls, periods);
    }
}

// A few milliseconds late, the timer catches up one call per period, back to back; after a
// callback that held the thread for longer, one call stands for all the periods missed, and the
// calls after it are single periods again: the time is made good in one step, never in a burst.
TEST_F(TimerTest, ShortLatenessIsCaughtUpCallByCallAStallInOneCall) {
    // The first call holds the thread; what follows it at once shows how the lateness is made
    // good: 5 ms as five single calls back to back, 120 or 300 ms as one call for all of them.
    struct Case {
        std::chrono::milliseconds stall;
        std::vector<uint32_t> afterTheStall;   // periods of calls 2, 3, ...; 0: the stall's
    };
    const Case cases[] = {{5ms, {1, 1, 1, 1, 1}}, {120ms, {0, 1}}, {300ms, {0, 1}}};
    for (const Case& cs : cases) {
        SetUp();
        SCOPED_TRACE(testing::Message() << "stall " << cs.stall.count());
        counters[0].stallOnFirstCall = cs.stall;
        const auto start = SteadyClock::now();
        const uint16_t id = timeSetEvent(1, 1, countCall, 0, TIME_PERIODIC);
        ASSERT_NE(id, 0);
        std::this_thread::sleep_for(cs.stall + 100ms);
        const double beforeKill = msSince(start);
        ASSERT_EQ(timeKillEvent(id), TIMERR_NOERROR);
        const double afterKill = msSince(start);
        for (size_t k = 0; k < cs.afterTheStall.size(); ++k) {
            if (cs.afterTheStall[k] == 0) {
                EXPECT_GE(counters[0].firstPeriods[k + 1], uint32_t(cs.stall.count() - 5))
                    << "call " << k + 2;
                EXPECT_LE(counters[0].firstPeriods[k + 1], uint32_t(cs.stall.count() + 100))
                    << "call " << k + 2;
            } else {
                EXPECT_EQ(counters[0].firstPeriods[k + 1], cs.afterTheStall[k]) << "call " << k + 2;
            }
        }
        // Nothing of the stall is lost, and nothing counted twice.
        EXPECT_GE(counters[0].periods, long(beforeKill - 100));
        EXPECT_LE(counters[0].periods, long(afterKill) + 1);
    }
}

// The whole process stopped and continued: the timer thread wakes once, its one call stands for
// the stall, and the periods counted still match the time that passed.
TEST_F(TimerTest, AStoppedProcessGetsOneCallForTheWholeStall) {
    const auto start = SteadyClock::now();
    const uint16_t id = timeSetEvent(1, 1, countCall, 0, TIME_PERIODIC);
    ASSERT_NE(id, 0);
    std::this_thread::sleep_for(100ms);
    const int callsBefore = counters[0].calls;
    testsupport::ProcessStall stall(0ms, 1500ms);
    ASSERT_TRUE(stall.finish());
    const double stalledMs = stall.lengthMs();
    std::this_thread::sleep_for(100ms);
    const double beforeKill = msSince(start);
    ASSERT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    const double afterKill = msSince(start);
    EXPECT_GE(stalledMs, 1400);
    EXPECT_GE(counters[0].most, uint32_t(stalledMs - 150));
    EXPECT_LE(counters[0].most, uint32_t(stalledMs + 50));
    // far fewer calls than periods: the stall did not run back to back
    EXPECT_LT(counters[0].calls - callsBefore, int(beforeKill - stalledMs) + 50);
    EXPECT_LE(counters[0].periods, long(afterKill) + 1);
    EXPECT_GE(counters[0].periods, long(beforeKill - 100));
}

TEST_F(TimerTest, TimersRunIndependently) {
    const uint16_t fast = timeSetEvent(1, 1, countCall, 0, TIME_PERIODIC);
    const uint16_t slow = timeSetEvent(20, 1, countCall, 1, TIME_PERIODIC);
    ASSERT_NE(fast, 0);
    ASSERT_NE(slow, 0);
    EXPECT_NE(fast, slow);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(timeKillEvent(slow), TIMERR_NOERROR);
    EXPECT_EQ(timeKillEvent(fast), TIMERR_NOERROR);
    EXPECT_GT(counters[0].calls, 5 * counters[1].calls);
    EXPECT_GE(counters[1].calls, 5);
}

TEST_F(TimerTest, OneShotTimerCallsOnce) {
    const uint16_t id = timeSetEvent(5, 1, countCall, 0, TIME_ONESHOT);
    ASSERT_NE(id, 0);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(counters[0].calls, 1);
    timeKillEvent(id);
    EXPECT_EQ(counters[0].calls, 1);
}

// After the kill returns no callback runs: the plain counter can be written here without a
// race, and no further call comes.
TEST_F(TimerTest, KillReturnsOnlyWhenNoCallbackRuns) {
    for (int round = 0; round < 20; ++round) {
        const uint16_t id = timeSetEvent(1, 1, countCall, 0, TIME_PERIODIC);
        ASSERT_NE(id, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 4));
        ASSERT_EQ(timeKillEvent(id), TIMERR_NOERROR);
        EXPECT_FALSE(counters[0].inside);
        counters[0].plainWrites = 0;
    }
    const int calls = counters[0].calls;
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(counters[0].calls, calls);
}

TEST_F(TimerTest, KillFromItsOwnCallbackEndsTheTimerWithoutWaiting) {
    counters[0].killOnCall = 3;
    const uint16_t id = timeSetEvent(10, 1, countCall, 0, TIME_PERIODIC);
    ASSERT_NE(id, 0);
    counters[0].id = id;
    // A kill of a long timer must not wait out its delay either.
    const uint16_t slow = timeSetEvent(60000, 1, countCall, 1, TIME_PERIODIC);
    ASSERT_NE(slow, 0);
    const auto start = SteadyClock::now();
    EXPECT_EQ(timeKillEvent(slow), TIMERR_NOERROR);
    EXPECT_LT(msSince(start), 2000);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(counters[0].calls, 3);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO);
}

// A resting timer sleeps through: no callback, and no catch-up of the rest when it resumes;
// its next callback is one period after the resume. A kill ends it while it rests.
TEST_F(TimerTest, ARestingTimerCallsNothingAndGoesOnOnePeriodAfterItsResume) {
    const uint16_t id = timeSetEvent(10, 1, countCall, 0, TIME_PERIODIC);
    ASSERT_NE(id, 0);
    ASSERT_EQ(timeRestEvent(id), TIMERR_NOERROR);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(counters[0].calls.load(), 0);

    const auto resumed = SteadyClock::now();
    ASSERT_EQ(timeResumeEvent(id), TIMERR_NOERROR);
    while (counters[0].calls.load() == 0 && msSince(resumed) < 2000) std::this_thread::sleep_for(100us);
    EXPECT_GE(msSince(resumed), 9.5);
    EXPECT_EQ(counters[0].firstPeriods[0].load(), 1u);

    ASSERT_EQ(timeRestEvent(id), TIMERR_NOERROR);
    const auto killing = SteadyClock::now();
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    EXPECT_LT(msSince(killing), 1000);

    const uint16_t once = timeSetEvent(10, 1, countCall, 1, TIME_ONESHOT);
    EXPECT_EQ(timeRestEvent(once), TIMERR_NOCANDO);   // a one-shot keeps its moment
    EXPECT_EQ(timeResumeEvent(0xFFFF), TIMERR_NOCANDO);
    timeKillEvent(once);
}
