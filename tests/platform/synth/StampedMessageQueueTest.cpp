// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/synth/StampedMessageQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace platform;

// Checks a bounded message queue, first on one thread by filling, overfilling and draining it,
// then with three senders and one reader running at once.
TEST(StampedMessageQueue, FullQueueRefusesAndKeepsOrder) {
    BoundedQueue<StampedMessage, 4> q;
    for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(q.push({i, i}));
    EXPECT_FALSE(q.push({9, 9}));
    StampedMessage m;
    for (uint32_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(q.pop(m));
        EXPECT_EQ(m.message, i);
    }
    EXPECT_FALSE(q.pop(m));
    EXPECT_TRUE(q.push({5, 5}));   // wraps around
    ASSERT_TRUE(q.pop(m));
    EXPECT_EQ(m.stampNs, 5u);
}

// Several senders (the window thread, the timer thread) and the audio thread at once: every
// message arrives once, each sender's in its own order.
TEST(StampedMessageQueue, ManySendersOneReader) {
    constexpr int kSenders = 3;
    constexpr uint32_t kEach = 20000;
    BoundedQueue<StampedMessage, 256> q;
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&q, s] {
            // The index advances only after an accepted push, so a message refused by a full queue
            // is tried again and none is skipped.
            for (uint32_t i = 0; i < kEach;) {
                // The stamp carries the sender's number here, not a time, so the reader can tell
                // the senders apart.
                if (q.push({uint64_t(s), i}))
                    ++i;
                else
                    std::this_thread::yield();
            }
        });
    }
    std::vector<uint32_t> next(kSenders, 0);
    uint32_t received = 0;
    StampedMessage m;
    while (received < kSenders * kEach) {
        if (!q.pop(m)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_LT(m.stampNs, uint64_t(kSenders));
        // A lost, repeated or reordered message fails here: if 7 is due from a sender, 8 or 6 does
        // not match.
        ASSERT_EQ(m.message, next[m.stampNs]);
        ++next[m.stampNs];
        ++received;
    }
    for (auto& t : senders) t.join();
    EXPECT_FALSE(q.pop(m));
}
