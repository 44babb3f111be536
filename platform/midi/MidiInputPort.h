// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An input port "BeatLoom In" on one of the system's MIDI clients (the ALSA sequencer's, JACK's):
// the timing messages that come in (clock, start, continue, stop, song position), each stamped
// with when the port had it on the program's clock, queued without locks for the window thread.
// Our own MIDI out coming back in is dropped.
#include "platform/core/BoundedQueue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct StampedMidi {
    uint32_t message = 0;   // status in the low byte, then the data bytes
    uint64_t stampNs = 0;   // CLOCK_MONOTONIC
};

using MidiInQueue = BoundedQueue<StampedMidi, 1024>;

// True for what a clock follower takes: system real-time clock, start, continue, stop, and song
// position.
inline bool isTimingMessage(uint8_t status) {
    return status == 0xF8 || status == 0xFA || status == 0xFB || status == 0xFC || status == 0xF2;
}

class MidiInputPort {
public:
    // Registers the port (and the client, if need be); false when the system did not answer.
    virtual bool open() = 0;
    virtual void close() = 0;
    // The other clients' MIDI outputs, by the names connectTo takes; empty when none answered.
    virtual std::optional<std::vector<std::string>> sourcePorts() = 0;
    // Connects the input to `port` (empty: to none) instead of the port chosen before, and again
    // by name whenever a port of that name comes back. Connections made elsewhere stay.
    virtual void connectTo(const std::string& port) = 0;
    // The window thread: the next message that came in; false when none.
    bool take(StampedMidi& m) { return queue_.pop(m); }

protected:
    ~MidiInputPort() = default;   // lives for the whole run
    MidiInQueue queue_;
};

}   // namespace platform
