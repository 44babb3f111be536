// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The queue of the program's sequencer client (AlsaMidiPorts.cpp), on which the output places
// each message in time: on the high-resolution timer, its time set against the monotonic clock
// (read again now and then), and what is scheduled on it and not yet out. Set up under the
// client's lock; the 1 ms path schedules on it without the lock.
#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdint>

namespace platform {

class AlsaQueuePart {
public:
    // Our queue on the high-resolution timer, started, its time set against the monotonic clock.
    // Without it every message goes out at once, up to a pass of the 1 ms timer late.
    void start(snd_seq_t* seq, const char* name);

    int id() const { return queue_; }   // -1: messages go out directly
    int64_t queueMinusMonotonicNs() const { return queueMinusMonotonicNs_.load(std::memory_order_relaxed); }

    // The 1 ms path: schedules `ev` to reach the receiver kLatencyNs after `stampNs` (at most
    // kLatencyNs ago; an older one counts as that old).
    void schedule(snd_seq_event_t& ev, uint64_t stampNs);

    // What is scheduled and not yet out is dropped, so that a reset that follows is the last word.
    void dropPending();

    // Waits until what was scheduled went out (at most kLatencyNs and a tick), so that a
    // connection that moves or ends does not take it along or lose it.
    void waitForPending();

private:
    bool reanchor();

    snd_seq_t* seq_ = nullptr;
    int queue_ = -1;   // ours, on the high-resolution timer; -1: messages go out directly
    std::atomic<int64_t> queueMinusMonotonicNs_{0};
    std::atomic<uint64_t> anchoredAtNs_{0};
    std::atomic<bool> anchoring_{false};
    std::atomic<uint64_t> pendingUntilNs_{0};   // when the last scheduled event is heard
};

}   // namespace platform
