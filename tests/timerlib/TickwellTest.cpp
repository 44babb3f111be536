// SPDX-License-Identifier: GPL-3.0-or-later
#include "timerlib/tickwell.h"

#include "platform/core/Timer.h"
#include "platform/devices/MidiOut.h"
#include "platform/midi/MidiOutputPort.h"
#include "tests/support/RecordingMidiOutput.h"

#include "tests/support/Application.h"
#include "tests/support/RecordingDevices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <thread>
#include <vector>

// Counts the allocations of the calling thread, to show what the 1 ms path does not do.
namespace {
thread_local long allocations = 0;
}
void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TickPair pair() {
    TickPair p{-1, 0xDEAD, 0xDEAD};
    GETTICKPAIR(&p);
    return p;
}

// Drives the library's callback directly, so every count is exact.
class TickwellTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = receiver.handle;
        ASSERT_NE(window, 0);
        useDelay(1);
    }
    void TearDown() override { SETACTIVE(0); }

    // Stores the delay the way the program does, without a timer that would tick beside the
    // test: make it while counting is off and end it at once.
    void useDelay(uint16_t delayMs) {
        SETACTIVE(0);
        const uint16_t id = SYSTEMTIMERMAKE(0, delayMs, 5, false);
        if (id != 0) timeKillEvent(id);
        RESETTICKNUM();
    }

    void tick(int times, uint32_t user) {
        for (int i = 0; i < times; ++i) TICKWELL_TimerCallback(kTimerId, 0, user, 0, 0);
    }
    void tick(int times) { tick(times, window); }

    // Each a tick message from the library's timer.
    size_t deliveredMessages() {
        testsupport::processEventsFor(30);
        for (const auto& m : receiver.received) {
            EXPECT_EQ(m.message, uint32_t(WM_TIMERTICK));
            EXPECT_EQ(m.wParam, kTimerId);
            EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(&TICKWELL_TimerCallback));
        }
        return receiver.received.size();
    }

    static constexpr uint16_t kTimerId = 4711;
    QCoreApplication& application = testsupport::application();   // before the window
    testsupport::MessageWindow receiver;
    HWND window = 0;
};

}   // namespace

TEST_F(TickwellTest, CountsAndPostsOnlyWhileActiveIsExactlyOne) {
    for (uint16_t off : {uint16_t(0), uint16_t(2), uint16_t(0xFFFF)}) {
        SETACTIVE(off);
        tick(1500);
        EXPECT_EQ(GETTICKNUM(), 0) << off;
        EXPECT_EQ(GETSECS(), 0u) << off;
    }
    EXPECT_EQ(deliveredMessages(), 0u);

    SETACTIVE(1);
    tick(3);
    EXPECT_EQ(GETTICKNUM(), 3);
    EXPECT_EQ(deliveredMessages(), 3u);

    // Switching off freezes the counts.
    SETACTIVE(2);
    tick(10);
    EXPECT_EQ(GETTICKNUM(), 3);
    EXPECT_EQ(deliveredMessages(), 3u);
}

TEST_F(TickwellTest, ThousandthTickBecomesASecond) {
    SETACTIVE(1);
    tick(999);
    EXPECT_EQ(GETTICKNUM(), 999);
    EXPECT_EQ(GETSECS(), 0u);
    tick(1);
    EXPECT_EQ(GETTICKNUM(), 0);
    EXPECT_EQ(GETSECS(), 1u);
    tick(2500);
    const TickPair p = pair();
    EXPECT_EQ(p.ticks, 500);
    EXPECT_EQ(p.seconds, 3u);
    EXPECT_EQ(p.totalSeconds, 3u);
}

// The message goes to the window in the low half of the user value; the high half carries
// the one-shot flag and is not part of the handle.
TEST_F(TickwellTest, PostsToTheWindowInTheLowHalfOfTheUserValue) {
    SETACTIVE(1);
    tick(2, uint32_t(window) | (1u << 16));
    EXPECT_EQ(deliveredMessages(), 2u);
    EXPECT_EQ(GETTICKNUM(), 2);
}

// The callback, posting included, neither allocates nor fails when the queue is full.
TEST_F(TickwellTest, CallbackAllocatesNothing) {
    SETACTIVE(1);
    const long before = allocations;
    tick(int(platform::kWindowQueueCapacity) + 10);
    EXPECT_EQ(allocations, before);
}

// A full queue loses the message, not the tick.
TEST_F(TickwellTest, TicksAreCountedWhenPostsAreLost) {
    SETACTIVE(1);
    const int ticks = int(platform::kWindowQueueCapacity) + 500;
    tick(ticks);
    EXPECT_EQ(GETSECS() * 1000 + uint32_t(GETTICKNUM()), uint32_t(ticks));
    EXPECT_EQ(deliveredMessages(), platform::kWindowQueueCapacity);
    tick(1, 0);   // no window at all
    EXPECT_EQ(GETTICKNUM(), (ticks + 1) % 1000);
}

TEST_F(TickwellTest, ResetWhileCountingStartsAgainFromZero) {
    SETACTIVE(1);
    tick(1500);
    RESETTICKNUM();
    EXPECT_EQ(GETTICKNUM(), 0);
    EXPECT_EQ(GETSECS(), 0u);
    tick(3);
    EXPECT_EQ(GETTICKNUM(), 3);
    EXPECT_EQ(GETSECS(), 0u);
}

TEST_F(TickwellTest, TicksPerSecondFollowTheDelay) {
    struct Case {
        uint16_t delayMs;
        int ticks;
        int32_t expectTicks;
        uint32_t expectSeconds;
    };
    // 0 makes no timer; a timer still running counts as the 1 ms one. Above 1000 ms every
    // tick is a second.
    for (const Case& cs : {Case{1, 2001, 1, 2}, Case{4, 251, 1, 1}, Case{500, 5, 1, 2}, Case{1000, 3, 0, 3},
                           Case{1001, 3, 0, 3}, Case{60000, 2, 0, 2}, Case{0, 1001, 1, 1}}) {
        useDelay(cs.delayMs);
        SETACTIVE(1);
        tick(cs.ticks);
        EXPECT_EQ(GETTICKNUM(), cs.expectTicks) << cs.delayMs;
        EXPECT_EQ(GETSECS(), cs.expectSeconds) << cs.delayMs;
    }
}

// A call that stands for several periods (the platform timer after a stall) counts them all
// at once, with the same carry as that many single ticks, and posts one message.
TEST_F(TickwellTest, OneCallForManyPeriodsCountsThemAllWithOneMessage) {
    struct Case {
        uint16_t delayMs;
        int ticksBefore;
        uint32_t periods;
        int32_t expectTicks;
        uint64_t expectSeconds;
    };
    for (const Case& cs :
         {Case{1, 998, 5000, 998, 5}, Case{1, 0, 1, 1, 0}, Case{1, 999, 1, 0, 1}, Case{1, 500, 500, 0, 1},
          Case{4, 249, 252, 1, 2}, Case{2000, 0, 70000, 0, 70000}, Case{1, 0, 0xFFFFFFFFu, 295, 4294967}}) {
        SCOPED_TRACE(testing::Message() << "delay " << cs.delayMs << " periods " << cs.periods);
        useDelay(cs.delayMs);
        SETACTIVE(1);
        tick(cs.ticksBefore);
        const size_t before = deliveredMessages();
        TICKWELL_TimerCallback(kTimerId, 0, window, cs.periods, 0);
        const TickPair p = pair();
        EXPECT_EQ(p.ticks, cs.expectTicks);
        EXPECT_EQ(p.totalSeconds, cs.expectSeconds);
        EXPECT_EQ(p.seconds, uint32_t(cs.expectSeconds & 0xFFFF));
        EXPECT_EQ(deliveredMessages(), before + 1);
        receiver.received.clear();
    }
    // Switched off, a long stall counts nothing and posts nothing either.
    useDelay(1);
    SETACTIVE(0);
    TICKWELL_TimerCallback(kTimerId, 0, window, 5000, 0);
    EXPECT_EQ(pair().ticks, 0);
    EXPECT_EQ(pair().totalSeconds, 0u);
    EXPECT_EQ(deliveredMessages(), 0u);
}

TEST_F(TickwellTest, SecondCountWrapsAfter65535WhileThePairGoesOn) {
    useDelay(2000);   // every counted tick is a second
    SETACTIVE(1);
    tick(65535);
    EXPECT_EQ(GETSECS(), 65535u);
    tick(1);
    EXPECT_EQ(GETSECS(), 0u);
    tick(2);
    const TickPair p = pair();
    EXPECT_EQ(p.seconds, 2u);
    EXPECT_EQ(p.totalSeconds, 65538u);
    EXPECT_EQ(p.ticks, 0);
    RESETTICKNUM();
    EXPECT_EQ(pair().totalSeconds, 0u);
}

TEST_F(TickwellTest, TimerMakeClearsTheCountsButNotTheSwitch) {
    SETACTIVE(1);
    tick(1200);
    EXPECT_EQ(SYSTEMTIMERMAKE(window, 0, 5, false), 0);   // delay 0: no timer, counts cleared
    EXPECT_EQ(GETTICKNUM(), 0);
    EXPECT_EQ(GETSECS(), 0u);
    tick(1);
    EXPECT_EQ(GETTICKNUM(), 1);
}

// The pair is taken at one moment: while another thread counts, every reading has the
// 16-bit seconds as the low half of the wide ones, and the counted time never runs back.
TEST_F(TickwellTest, PairIsConsistentWhileTheCallbackCounts) {
    SETACTIVE(1);
    std::atomic<bool> done{false};
    std::thread counter([&] {
        for (int i = 0; i < 300000; ++i) TICKWELL_TimerCallback(kTimerId, 0, 0, 0, 0);
        done = true;
    });
    uint64_t lastMs = 0;
    int readings = 0;
    while (!done) {
        const TickPair p = pair();
        ASSERT_GE(p.ticks, 0);
        ASSERT_LT(p.ticks, 1000);
        ASSERT_EQ(p.seconds, uint32_t(p.totalSeconds & 0xFFFF));
        const uint64_t ms = p.totalSeconds * 1000 + uint64_t(p.ticks);
        ASSERT_GE(ms, lastMs);
        lastMs = ms;
        ++readings;
    }
    counter.join();
    EXPECT_GT(readings, 0);
    EXPECT_EQ(pair().totalSeconds * 1000 + uint64_t(pair().ticks), 300000u);
}

TEST(TickwellWepTest, ReturnsSuccess) { EXPECT_EQ(WEP(0), 1); }

// SENDTHRU sends the 16-bit message, widened, to an open output and to nothing else.
TEST(TickwellMidiTest, SendThruGoesOnlyToAnOpenOutput) {
    platform::RecordingMidiOutput* recording = testsupport::installRecordingDevices(1)[0];
    SENDTHRU(1, 0x4599, 0, 0, 0);   // the device's handle once opened, but not open yet
    HMIDIOUT handle = 0;
    ASSERT_EQ(midiOutOpen(&handle, 0, 0, 0, 0), MMSYSERR_NOERROR);
    SENDTHRU(handle, 0x4599, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    for (uint16_t bad : {uint16_t(0), uint16_t(handle + 1), uint16_t(0xFFFF)}) SENDTHRU(bad, 0x3C90, 0, 0, 0);
    const auto messages = recording->messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, 0x00004599u);
    platform::closeAllMidiOutputPorts();
}

// The platform offers no MIDI input: asking for one, of any number and again, opens nothing,
// sends nothing to the outputs, leaves an open output open and the counts as they were.
TEST(TickwellMidiTest, MidiInputOfAnyDeviceNumberLeavesTheOutputsAndCountsAlone) {
    platform::RecordingMidiOutput* recording = testsupport::installRecordingDevices(1)[0];
    HMIDIOUT handle = 0;
    ASSERT_EQ(midiOutOpen(&handle, 0, 0, 0, 0), MMSYSERR_NOERROR);
    RESETTICKNUM();
    SETACTIVE(1);
    for (int i = 0; i < 1234; ++i) TICKWELL_TimerCallback(1, 0, 0, 0, 0);
    SETACTIVE(0);
    const TickPair before = pair();
    for (uint16_t device : {uint16_t(0), uint16_t(1), uint16_t(0xFFFF)}) SETMIDIIN(handle, 0, device);
    SETMIDIIN(handle, 0, 0);   // a second call closes what the first opened
    EXPECT_TRUE(recording->messages().empty());
    EXPECT_EQ(recording->resetCount(), 0);
    const TickPair after = pair();
    EXPECT_GT(before.ticks + before.totalSeconds, 0u);
    EXPECT_EQ(after.ticks, before.ticks);
    EXPECT_EQ(after.totalSeconds, before.totalSeconds);
    EXPECT_EQ(midiOutShortMsg(handle, 0x007F2A99), MMSYSERR_NOERROR);
    EXPECT_EQ(recording->messages().size(), 1u);
    HMIDIIN input = 77;
    EXPECT_EQ(midiInOpen(&input, 0, 0, 0, 0), MMSYSERR_BADDEVICEID) << "no input to open";
    EXPECT_EQ(input, 0);
    RESETTICKNUM();
    platform::closeAllMidiOutputPorts();
}
