#include "platform/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// What a callback sees of the test; the timer's user value is the index into `counters`.
struct Counter {
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    std::atomic<uint16_t> id{0};
    int killOnCall = 0;   // kill the timer from within its callback on that call
    std::chrono::milliseconds stallOnFirstCall{0};
    int plainWrites = 0;  // not atomic on purpose: ThreadSanitizer reports any overlap
};

Counter counters[4];

void countCall(uint16_t, uint16_t, uint32_t user, uint32_t, uint32_t) {
    Counter& c = counters[user];
    c.inside = true;
    const int call = ++c.calls;
    ++c.plainWrites;
    if (call == 1 && c.stallOnFirstCall.count() > 0)
        std::this_thread::sleep_for(c.stallOnFirstCall);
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
            c.id = 0;
            c.killOnCall = 0;
            c.stallOnFirstCall = 0ms;
            c.plainWrites = 0;
        }
    }
};

}  // namespace

TEST_F(TimerTest, RefusesWhatCannotRun) {
    EXPECT_EQ(timeSetEvent(0, 1, countCall, 0, TIME_PERIODIC), 0);
    EXPECT_EQ(timeSetEvent(1, 1, nullptr, 0, TIME_PERIODIC), 0);
    EXPECT_EQ(timeKillEvent(0), TIMERR_NOCANDO);
    const uint16_t id = timeSetEvent(1000, 1, countCall, 0, TIME_PERIODIC);
    ASSERT_NE(id, 0);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO);
}

// The count follows elapsed time, also when a callback came late: the lost periods are
// caught up. Tolerances are wide because the machines that run the tests are shared.
TEST_F(TimerTest, PeriodicTimerCallsOncePerElapsedPeriodAndCatchesUp) {
    struct Case {
        uint16_t delayMs;
        std::chrono::milliseconds stall;
    };
    for (const Case& cs : {Case{1, 0ms}, Case{1, 120ms}, Case{7, 0ms}}) {
        SetUp();
        counters[0].stallOnFirstCall = cs.stall;
        const auto start = SteadyClock::now();
        const uint16_t id = timeSetEvent(cs.delayMs, 1, countCall, 0, TIME_PERIODIC);
        ASSERT_NE(id, 0);
        std::this_thread::sleep_for(400ms);
        const double beforeKill = msSince(start);
        ASSERT_EQ(timeKillEvent(id), TIMERR_NOERROR);
        const double afterKill = msSince(start);
        const int calls = counters[0].calls;
        SCOPED_TRACE(testing::Message() << "delay " << cs.delayMs << " stall " << cs.stall.count());
        EXPECT_LE(calls, int(afterKill / cs.delayMs) + 1);
        EXPECT_GE(calls, int((beforeKill - 100) / cs.delayMs));
    }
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
