// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Transport.h"

#include "platform/core/Timer.h"
#include "timerlib/tickwell.h"

Transport::Transport(TRhythm& rhythm) : rhythm_(rhythm) {}

Transport::~Transport() { Stop(); }

void Transport::StartTimer(uint16_t window) {
    Clock = TClock{};
    Clock.Period = 1;
    TimerId = SYSTEMTIMERMAKE(window, Clock.Period, 5, false);
}

void Transport::Stop() {
    if (TimerId == 0) return;
    timeKillEvent(TimerId);
    TimerId = 0;
}

void Transport::Play(TMidiDevice* device) {
    Clock.Start();
    MidiClock.Play(device);
}

void Transport::Pause(TMidiDevice* device) {
    Clock.Pause();
    MidiClock.Pause(device);
}

void Transport::Rewind(TMidiDevice* device) {
    MidiClock.Rewind(device);
    Clock.Rewind();
    Clock.Reset();
    rhythm_.LastStepTime = 0;
    rhythm_.Step = 0;
    rhythm_.BarMeter = rhythm_.Meter;   // a meter waiting for the bar line holds from the top
    // Ticks counted between the first reset and switching counting off are cleared here.
    RESETTICKNUM();
}

bool Transport::IntroToggled(bool introChecked, TMidiDevice* device) {
    if (Clock.Running) return false;
    Rewind(device);
    return introChecked;
}
