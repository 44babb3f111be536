// SPDX-License-Identifier: GPL-3.0-or-later
#include "AlsaQueuePart.h"

#include "AlsaSequencerParts.h"
#include "platform/core/Log.h"
#include "platform/core/MonotonicClock.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace platform {
namespace {

// Every message reaches the receiver this long after its moment: a stamp lies up to this much
// before its send (a clock due between two passes), so all keep their spacing, as on JACK.
constexpr uint64_t kLatencyNs = 1'000'000;
// The queue's timer ticks at the most the sequencer allows (160 us); events go out at ticks.
constexpr unsigned kQueueTicksPerSecond = 6250;
// How often the queue's time is set against the monotonic clock again.
constexpr uint64_t kAnchorEveryNs = 250'000'000;
// A reading of the queue's time that took longer than this says nothing exact.
constexpr uint64_t kAnchorReadNs = 200'000;

}   // namespace

void AlsaQueuePart::start(snd_seq_t* seq, const char* name) {
    seq_ = seq;
    if (!haveHighResolutionTimer()) {
        logLine("alsa",
                "no high-resolution timer (snd-hrtimer) in this kernel: MIDI messages go out "
                "directly, up to 1 ms late");
        return;
    }
    const int queue = snd_seq_alloc_named_queue(seq_, name);
    if (queue < 0) {
        logLine("alsa", std::string("no queue of our own: MIDI messages go out directly (") +
                            snd_strerror(queue) + ")");
        return;
    }
    bool took = setHighResolutionTimer(seq_, queue, kQueueTicksPerSecond);
    // Room for what is scheduled in a burst, and for the reports that come back about it.
    snd_seq_set_client_pool_output(seq_, 2000);
    snd_seq_set_client_pool_input(seq_, 1000);
    snd_seq_client_info_t* info;
    snd_seq_client_info_alloca(&info);
    took = took && snd_seq_get_client_info(seq_, info) >= 0;
    if (took) {
        snd_seq_client_info_set_error_bounce(info, 1);
        took = snd_seq_set_client_info(seq_, info) >= 0;
    }
    took = took && snd_seq_start_queue(seq_, queue, nullptr) >= 0 && snd_seq_drain_output(seq_) >= 0;
    queue_ = queue;
    took = took && reanchor();
    if (!took) {
        queue_ = -1;
        snd_seq_free_queue(seq_, queue);
        logLine("alsa", "the queue did not take the high-resolution timer: MIDI messages go out directly");
        return;
    }
    logLine("alsa", "MIDI messages are placed in time on a queue with the high-resolution timer");
}

void AlsaQueuePart::schedule(snd_seq_event_t& ev, uint64_t stampNs) {
    const uint64_t now = monotonicNowNs();
    const uint64_t heardNs = std::clamp(stampNs, now - kLatencyNs, now) + kLatencyNs;
    if (now - anchoredAtNs_.load(std::memory_order_relaxed) > kAnchorEveryNs) reanchor();
    const int64_t at = int64_t(heardNs) + queueMinusMonotonicNs_.load(std::memory_order_relaxed);
    const snd_seq_real_time_t time{unsigned(std::max<int64_t>(at, 0) / 1'000'000'000),
                                   unsigned(std::max<int64_t>(at, 0) % 1'000'000'000)};
    snd_seq_ev_schedule_real(&ev, queue_, 0, &time);
    pendingUntilNs_.store(heardNs, std::memory_order_release);
}

void AlsaQueuePart::dropPending() {
    if (queue_ < 0) return;
    snd_seq_remove_events_t* remove;
    snd_seq_remove_events_alloca(&remove);
    snd_seq_remove_events_set_condition(remove, SND_SEQ_REMOVE_OUTPUT);   // ours are all on the queue
    snd_seq_remove_events(seq_, remove);
    pendingUntilNs_.store(0, std::memory_order_release);
}

void AlsaQueuePart::waitForPending() {
    const uint64_t until = pendingUntilNs_.load(std::memory_order_acquire);
    const uint64_t now = monotonicNowNs();
    if (until <= now) return;
    const uint64_t wait = std::min<uint64_t>(until - now, kLatencyNs) + 1'000'000'000 / kQueueTicksPerSecond;
    std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
}

// Sets the queue's time against the monotonic clock; false when it could not be read closely.
// The queue's timer counts whole periods of the same clock, so the two hardly drift apart;
// reading again now and then keeps what drift there is below a tick.
bool AlsaQueuePart::reanchor() {
    if (anchoring_.exchange(true, std::memory_order_acquire)) return true;
    snd_seq_queue_status_t* status;
    snd_seq_queue_status_alloca(&status);
    bool read = false;
    for (int attempt = 0; attempt < 3 && !read; ++attempt) {
        const uint64_t before = monotonicNowNs();
        if (snd_seq_get_queue_status(seq_, queue_, status) < 0) break;
        const uint64_t after = monotonicNowNs();
        if (after - before > kAnchorReadNs) continue;
        const snd_seq_real_time_t* t = snd_seq_queue_status_get_real_time(status);
        const int64_t queueNs = int64_t(t->tv_sec) * 1'000'000'000 + int64_t(t->tv_nsec);
        queueMinusMonotonicNs_.store(queueNs - int64_t(before + (after - before) / 2),
                                     std::memory_order_relaxed);
        anchoredAtNs_.store(after, std::memory_order_relaxed);
        read = true;
    }
    anchoring_.store(false, std::memory_order_release);
    return read;
}

}   // namespace platform
