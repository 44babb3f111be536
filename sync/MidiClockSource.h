// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A MIDI clock coming in as a source of time: the input ports' stamped messages, drained on the
// window thread into the follower. A clock cannot be told anything, so the proposals do nothing.
#include "engine/MidiClockFollower.h"
#include "engine/TimeSource.h"
#include "platform/midi/MidiInputPort.h"

#include <array>
#include <cstddef>

class MidiClockSource final : public TimeSource {
public:
    // The ports it reads (the ALSA and the JACK input); they outlive it.
    explicit MidiClockSource(std::array<platform::MidiInputPort*, 2> ports) : ports_(ports) {}

    // Drains what came in, then the follower's timeline at nowNs.
    Timeline Capture(int64_t nowNs) override;
    void ProposeTempo(double, int64_t) override {}
    void ProposePlaying(bool, int64_t) override {}
    void ProposeBeatAtTime(double, int64_t, double) override {}

    // The tempo's estimate (0: none yet), for the tempo field.
    double Tempo() const { return follower_.Tempo(); }

private:
    std::array<platform::MidiInputPort*, 2> ports_;
    MidiClockFollower follower_;
};
