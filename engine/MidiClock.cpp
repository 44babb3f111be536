// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/MidiClock.h"

void TMidiClock::SetEnabled(bool on, TMidiDevice* device) {
    if (on == enabled_) return;
    if (!on) stop(device);
    enabled_ = on;
    // Half a step of clocks would put the receiver off the grid: wait for the next step.
    sentInStep_ = ClocksPerStep;
}

void TMidiClock::Play(TMidiDevice* device) {
    if (!enabled_ || receiverRunning_) return;
    if (device) device->RealTime(atTop_ ? StartMessage : ContinueMessage);
    receiverRunning_ = true;
}

void TMidiClock::Pause(TMidiDevice* device) { stop(device); }

void TMidiClock::Rewind(TMidiDevice* device) {
    stop(device);
    atTop_ = true;
    sentInStep_ = ClocksPerStep;
}

void TMidiClock::DeviceChanging(TMidiDevice* old) {
    if (!enabled_ || !receiverRunning_ || !old) return;
    old->RealTime(StopMessage);
}

void TMidiClock::StepTaken(TMidiDevice* device) {
    atTop_ = false;
    if (!enabled_) return;
    while (sentInStep_ < ClocksPerStep) sendClock(device);
    sentInStep_ = 0;
    sendClock(device);
}

void TMidiClock::sendClock(TMidiDevice* device) {
    ++sentInStep_;
    if (device) device->RealTime(TimingClockMessage);
}

void TMidiClock::stop(TMidiDevice* device) {
    if (!enabled_ || !receiverRunning_) return;
    if (device) device->RealTime(StopMessage);
    receiverRunning_ = false;
}
