// SPDX-License-Identifier: GPL-3.0-or-later
#include "JackMidiDelivery.h"

#include "SystemPortParts.h"

#include <jack/midiport.h>

#include <cmath>

namespace platform {

// Moves the stamp onto JACK's clock, adds one period and kMostLateNs, and rounds the distance from
// the cycle's start to the nearest frame. With 250 frames in 5000 us, a stamp 3000 us before the
// start is heard 3000 us after it, at frame 150.
int64_t JackCycle::frameOf(uint64_t stampNs) const {
    const double heardUs = double(stampNs) / 1000.0 - monotonicMinusJackUs + periodUs + kMostLateNs / 1000.0;
    return int64_t(std::floor((heardUs - startUs) * double(frames) / periodUs + 0.5));
}

// The 1 us period keeps frameOf from dividing by zero: a stamp of nowNs gives frame 0, one 1 us
// later already gives `frames`.
JackCycle JackCycle::startingAt(uint64_t nowNs, jack_nframes_t frames) {
    JackCycle cycle;
    cycle.frames = frames;
    cycle.periodUs = 1;
    cycle.startUs = double(nowNs) / 1000.0 + cycle.periodUs + kMostLateNs / 1000.0;
    return cycle;
}

void JackMidiDelivery::deliver(void* buffer, const JackCycle& cycle, const void* to, uint64_t nowNs,
                               uint64_t holdNs) {
    std::size_t kept = 0;
    std::size_t due = 0;
    auto offer = [&](const Message& m) {
        // Without the first test, a stamp ahead of nowNs would wrap the unsigned difference and be
        // dropped as too old.
        if (nowNs > m.stampNs && nowNs - m.stampNs > holdNs) return;
        const int64_t frame = m.to == to ? cycle.frameOf(m.stampNs) : int64_t(cycle.frames);
        if (frame >= int64_t(cycle.frames) || due == due_.size()) {
            if (kept < held_.size()) held_[kept++] = m;
            return;
        }
        // Insertion keeps the order of sending within a frame; messages mostly come in order.
        const auto at = jack_nframes_t(frame < 0 ? 0 : frame);
        std::size_t i = due++;
        for (; i > 0 && due_[i - 1].frame > at; --i) due_[i] = due_[i - 1];
        due_[i] = {at, m};
    };
    const std::size_t waiting = heldCount_;
    // Held messages go before queued ones, as they were sent earlier. Compacting held_ in place is
    // safe because kept never passes i.
    for (std::size_t i = 0; i < waiting; ++i) offer(held_[i]);
    Message m;
    while (kept + due < held_.size() && queue_.pop(m)) offer(m);
    for (std::size_t i = 0; i < due; ++i) {
        const auto bytes = shortMessageBytes(due_[i].m.message);
        // A full buffer: the rest goes out first thing in the next cycle.
        if (jack_midi_event_write(buffer, due_[i].frame, bytes.data(), shortMessageLength(bytes[0])) != 0 &&
            kept < held_.size())
            held_[kept++] = due_[i].m;
    }
    heldCount_ = kept;
}

}   // namespace platform
