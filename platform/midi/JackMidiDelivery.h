// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real-time half of the JACK output. Senders queue each message with its moment (when it
// was sent, or before for one that fell due between two ticks); the process callback writes it
// into the cycle that holds that moment plus one period and kMostLateNs, at its own frame there.
// So every message reaches the receiver late by the same amount and keeps its spacing: a message
// sent just after a cycle began still finds its frame in the next one. One whose moment has
// passed goes on the first frame of the next cycle. Neither side locks or allocates.
#include "platform/core/BoundedQueue.h"

#include <jack/types.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

// Beyond one period, how long after its stamp a message is heard: the most a tick may lie
// between a message's moment and its send.
constexpr uint64_t kMostLateNs = 1'000'000;

// What the process callback knows of the cycle it fills.
struct JackCycle {
    jack_nframes_t frames = 0;         // in this cycle
    double startUs = 0;                // JACK's time of its first frame
    double periodUs = 0;               // JACK's estimate of a cycle's length
    double monotonicMinusJackUs = 0;   // CLOCK_MONOTONIC minus JACK's time, read together

    // The frame of this cycle at which a message stamped `stampNs` (CLOCK_MONOTONIC) is heard:
    // below 0 when that moment has passed, `frames` or more when it lies in a later cycle.
    int64_t frameOf(uint64_t stampNs) const;

    // A cycle of `frames` whose times JACK did not give, filled at `nowNs`: what was sent by
    // then falls on its first frame, anything later into the next cycle.
    static JackCycle startingAt(uint64_t nowNs, jack_nframes_t frames);
};

class JackMidiDelivery {
public:
    struct Message {
        const void* to = nullptr;   // the destination it was sent to
        uint32_t message = 0;
        uint64_t stampNs = 0;
    };

    // Any thread. False when the queue is full.
    bool push(const Message& m) { return queue_.push(m); }

    // The process thread: writes into `buffer` what falls into `cycle` for `to` (nullptr: no
    // destination connected), in the order of the frames, messages of one frame in the order
    // they were sent. A message whose moment passed goes to the cycle's first frame; one for
    // another destination waits until that is connected, one older than `holdNs` is dropped.
    void deliver(void* buffer, const JackCycle& cycle, const void* to, uint64_t nowNs, uint64_t holdNs);

private:
    struct Due {
        jack_nframes_t frame;
        Message m;
    };
    static constexpr std::size_t kCapacity = 1024;

    BoundedQueue<Message, kCapacity> queue_;
    std::array<Message, kCapacity> held_{};   // waiting for a later cycle or their destination
    std::size_t heldCount_ = 0;
    std::array<Due, kCapacity> due_{};   // this cycle's, sorted by frame
};

}   // namespace platform
