// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MIDI clock for instruments that follow BeatLoom's tempo: 24 Timing Clocks per quarter note,
// six per step, the first with the step's note-ons and the other five spread evenly over that
// step's own length (with swing a long step's clocks lie further apart than a short one's, so
// every step and every beat starts on its clock). Start, Continue and Stop follow the transport.
// The sequencer's pass sends the clocks from the same counts as the steps; the transport sends
// the rest. Switched off, nothing is sent at all.
#include "engine/MidiDevice.h"

#include <cstdint>

// System real-time messages, one byte each.
constexpr uint8_t TimingClockMessage = 0xF8;
constexpr uint8_t StartMessage = 0xFA;
constexpr uint8_t ContinueMessage = 0xFB;
constexpr uint8_t StopMessage = 0xFC;
constexpr int ClocksPerStep = 6;   // 24 per quarter note, 4 steps to the quarter

class TMidiClock {
public:
    bool Enabled() const { return enabled_; }
    // The menu's check item. Switched on while playing, the clocks begin with the next step
    // (Start or Continue come with the next Play); switched off, a running receiver gets Stop.
    void SetEnabled(bool on, TMidiDevice* device);

    // Play: Start when nothing has played since the last rewind, else Continue.
    void Play(TMidiDevice* device);
    // Pause: Stop to a receiver that runs.
    void Pause(TMidiDevice* device);
    // Rewind: Stop to a receiver that runs; the next Play starts from the top.
    void Rewind(TMidiDevice* device);
    // Before another device becomes the current one: a receiver that runs is stopped there.
    // The new device gets the clocks from here on.
    void DeviceChanging(TMidiDevice* old);

    // The sequencer took a step: clocks the last step still owes (after a stall or a shorter
    // tempo), then the new step's first.
    void StepTaken(TMidiDevice* device);
    // elapsedMs of the current step, which lasts stepLength ms: the clocks due by now.
    void Between(int64_t elapsedMs, int32_t stepLength, TMidiDevice* device) {
        while (sentInStep_ < ClocksPerStep && elapsedMs * ClocksPerStep >= int64_t{sentInStep_} * stepLength)
            sendClock(device);
    }

private:
    void sendClock(TMidiDevice* device);
    void stop(TMidiDevice* device);

    bool enabled_ = false;
    bool receiverRunning_ = false;     // Start or Continue sent, no Stop since
    bool atTop_ = true;                // no clock since start-up or the last rewind
    int sentInStep_ = ClocksPerStep;   // clocks sent in the current step; all: none owed
};
