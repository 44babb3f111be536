// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The transport: Play, Pause, Rewind and the Intro box acting on Clock and Rhythm, and the
// library timer that StartTimer creates and Stop ends. The main window owns one
// Transport; the handlers of its buttons and its Intro box call these and apply the results
// to the controls.
#include "engine/Clock.h"
#include "engine/MidiClock.h"
#include "engine/Rhythm.h"

#include <cstdint>

class Transport {
public:
    explicit Transport(TRhythm& rhythm);
    ~Transport();   // ends the timer if Stop has not
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    TClock Clock;
    ::MidiClock MidiClock;   // Start, Continue, Stop and Song Position go to the device the buttons are given
    uint16_t TimerId = 0;    // 0: no timer (then playback never advances)

    // Last step of start-up (after RESETTICKNUM): a new Clock, Period 1, and the periodic
    // 1 ms library timer posting WM_TIMERTICK to window.
    void StartTimer(uint16_t window);
    // Ends the library timer (the main window's close, the exit command): timeKillEvent(TimerId).
    void Stop();
    // device: the current one, for the MIDI clock's messages (nullptr: none is sent).
    void Play(TMidiDevice* device = nullptr);
    void Pause(TMidiDevice* device = nullptr);
    // Rewind: stopped, 00:00:00, the next Play starts a fresh bar in the meter chosen last; a MIDI
    // clock receiver goes to the top.
    void Rewind(TMidiDevice* device = nullptr);
    // The Intro box's click (also when code changes its state), given its checked state.
    // Returns the state the box must have afterwards: while playing it is unchecked (the
    // count-in cannot start during playback); while not playing it stays and the clock rewinds.
    bool IntroToggled(bool introChecked, TMidiDevice* device = nullptr);

private:
    TRhythm& rhythm_;
};
