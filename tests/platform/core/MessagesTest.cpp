// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/Messages.h"
#include "platform/core/WindowRegistry.h"

#include "tests/support/Application.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

using platform::PostedMessageEvent;
using testsupport::processEventsFor;
using testsupport::processEventsUntil;
using Window = testsupport::MessageWindow;

// Lies inside the range these tests expect to be accepted: 0x0400 and 0xFFFF pass, 0x03FF and
// 0x10000 are refused.
constexpr uint32_t kMessage = 0x7180;

// The application's hook: counts every posted message the loop hands on.
class HookedApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    // Qt passes each event through notify() on its way to the receiver. Events of other types are
    // not counted, but all must be forwarded, or nothing would be delivered.
    bool notify(QObject* receiver, QEvent* event) override {
        if (dynamic_cast<PostedMessageEvent*>(event) != nullptr) ++hooked;
        return QCoreApplication::notify(receiver, event);
    }
    int hooked = 0;
};

HookedApplication& app() { return testsupport::application<HookedApplication>(); }

class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object outlives a single test, so its count starts again here.
        app().hooked = 0;
        handle = window.handle;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // handle without checking it.
        ASSERT_NE(handle, 0);
    }

    HookedApplication& application = app();   // before the window, which registers with it
    Window window;
    HWND handle = 0;
};

}   // namespace

TEST_F(MessagesTest, PostedMessagesReachTheWindowInOrderThroughTheHook) {
    EXPECT_TRUE(PostMessage(handle, kMessage, 7, 0x12345678u));
    // The lowest accepted message number, with a pointer as lParam to show that the parameter
    // carries a whole address.
    EXPECT_TRUE(PostMessage(handle, 0x0400, 8, LPARAM(&window)));
    EXPECT_TRUE(PostMessage(handle, 0xFFFF, 0xFFFF, 0));
    processEventsUntil([&] { return window.received.size() == 3; }, 3000);
    // Stops here if the wait ran out, because the lines below index the vector.
    ASSERT_EQ(window.received.size(), 3u);
    EXPECT_EQ(window.received[0].message, kMessage);
    EXPECT_EQ(window.received[0].wParam, 7);
    EXPECT_EQ(window.received[0].lParam, 0x12345678u);
    EXPECT_EQ(window.received[1].message, 0x0400u);
    EXPECT_EQ(window.received[1].lParam, LPARAM(&window));
    EXPECT_EQ(window.received[2].wParam, 0xFFFF);
    EXPECT_EQ(app().hooked, 3);
}

TEST_F(MessagesTest, RefusesPostsThatCannotBeDelivered) {
    struct Case {
        HWND window;
        uint32_t message;
    };
    // The first three cases spoil the window and keep a valid message; the last three keep the
    // window and spoil the message, with 0x03FF and 0x10000 just outside the two ends of the
    // range.
    for (const Case& cs :
         {Case{0, kMessage}, Case{HWND(handle + 1), kMessage}, Case{HWND(handle + 32), kMessage},
          Case{handle, 0x03FF}, Case{handle, 0x10000}, Case{handle, 0}}) {
        EXPECT_FALSE(PostMessage(cs.window, cs.message, 0, 0)) << cs.window << " " << cs.message;
    }
    // Runs the loop so that a message queued despite the refusal would have time to appear.
    processEventsFor(30);
    EXPECT_TRUE(window.received.empty());
}

TEST_F(MessagesTest, FullQueueDropsFurtherPostsUntilTheLoopTakesThem) {
    // No events are processed while this loop posts, so the queue only fills, and the post after
    // it is the first one too many.
    for (unsigned i = 0; i < platform::kWindowQueueCapacity; ++i)
        ASSERT_TRUE(PostMessage(handle, kMessage, WPARAM(i), i));
    EXPECT_FALSE(PostMessage(handle, kMessage, 0, 0));
    processEventsUntil([&] { return window.received.size() == platform::kWindowQueueCapacity; }, 3000);
    // Gives the refused post time to show up as an extra message before the exact count is
    // checked.
    processEventsFor(30);
    ASSERT_EQ(window.received.size(), platform::kWindowQueueCapacity);
    for (unsigned i = 0; i < platform::kWindowQueueCapacity; ++i) ASSERT_EQ(window.received[i].lParam, i);
    EXPECT_TRUE(PostMessage(handle, kMessage, 0, 4242));
    processEventsUntil([&] { return window.received.size() > platform::kWindowQueueCapacity; }, 3000);
    EXPECT_EQ(window.received.back().lParam, 4242u);
}

// Undelivered messages die with the window; a later window never gets them.
TEST_F(MessagesTest, UnregisteredWindowGetsNothingAndItsHandleIsNotReused) {
    // Still queued when the window is unregistered, so it must be dropped rather than delivered.
    EXPECT_TRUE(PostMessage(handle, kMessage, 1, 1));
    platform::unregisterWindow(handle);
    EXPECT_FALSE(PostMessage(handle, kMessage, 2, 2));

    Window next;
    const HWND nextHandle = next.handle;
    ASSERT_NE(nextHandle, 0);
    EXPECT_NE(nextHandle, handle);
    // The old handle has to stay refused even now that a newer window is registered.
    EXPECT_FALSE(PostMessage(handle, kMessage, 3, 3));
    EXPECT_TRUE(PostMessage(nextHandle, kMessage, 4, 4));
    processEventsUntil([&] { return !next.received.empty(); }, 3000);
    processEventsFor(30);
    EXPECT_TRUE(window.received.empty());
    ASSERT_EQ(next.received.size(), 1u);
    EXPECT_EQ(next.received[0].wParam, 4);
}

TEST_F(MessagesTest, DestroyedReceiverUnregistersItself) {
    auto gone = std::make_unique<Window>();
    const HWND goneHandle = gone->handle;
    ASSERT_NE(goneHandle, 0);
    EXPECT_TRUE(PostMessage(goneHandle, kMessage, 0, 0));
    gone.reset();
    EXPECT_FALSE(PostMessage(goneHandle, kMessage, 0, 0));
    // No check follows: the message still queued for the destroyed window must simply not reach
    // the freed object while the loop runs.
    processEventsFor(30);
}

TEST_F(MessagesTest, HandlerMayUnregisterItsWindow) {
    // Unregisters during delivery of the first message. The other two are already queued by then
    // and must be dropped, so three posts give one receipt.
    window.onMessage = [&](const Window::Received&) { platform::unregisterWindow(handle); };
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(PostMessage(handle, kMessage, WPARAM(i), 0));
    processEventsFor(50);
    EXPECT_EQ(window.received.size(), 1u);
    EXPECT_FALSE(PostMessage(handle, kMessage, 0, 0));
}

// Several posting threads at once while the loop delivers; each thread's messages keep their
// order and none is lost while the queue has room.
TEST_F(MessagesTest, PostsFromOtherThreadsArriveWhole) {
    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        // wParam names the thread and lParam is its running number. A refused post is repeated
        // until the loop has made room, so all 8000 messages get in eventually.
        posters.emplace_back([this, t] {
            for (int i = 0; i < kEach; ++i) {
                while (!PostMessage(handle, kMessage, WPARAM(t), LPARAM(i))) std::this_thread::yield();
            }
        });
    }
    // The loop has to run before the joins: this thread empties the queue, and posters facing a
    // full one would otherwise retry forever.
    processEventsUntil([&] { return window.received.size() == size_t(kThreads * kEach); }, 20000);
    // Joined before the next ASSERT, since leaving the test with a joinable std::thread would
    // terminate the program.
    for (auto& poster : posters) poster.join();
    ASSERT_EQ(window.received.size(), size_t(kThreads * kEach));
    // Holds the number expected next from each thread. Threads may interleave freely, but a gap,
    // repeat or swap within one thread breaks the match.
    std::vector<LPARAM> next(kThreads, 0);
    for (const Window::Received& r : window.received) {
        ASSERT_LT(r.wParam, kThreads);
        ASSERT_EQ(r.lParam, next[r.wParam]++);
    }
}

TEST(PostQuitMessageTest, EndsTheLoopWithTheExitCode) {
    // This test has no fixture, so it makes sure itself that the application exists before exec().
    app();
    // The quit is requested before exec() starts and must still end it. The second round, with 3,
    // shows that the earlier code does not linger.
    PostQuitMessage(0);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    PostQuitMessage(3);
    EXPECT_EQ(QCoreApplication::exec(), 3);
}
