// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TClock: the play state (Running) and the elapsed-time display, fed from the tick library's
// counts. It switches the library's counting on and off; the library timer itself runs for
// the whole program (see Transport.h for StartTimer and the transport buttons).
#include <cstdint>
#include <string>

class TClock {
public:
    uint16_t Hundredths = 0;
    uint16_t Tenths = 0;
    uint16_t Seconds = 0;   // seconds within the minute; holds 60 for one update at a carry
    // Minutes are wider than the library's 16-bit seconds so the time reads right past 65535 s.
    uint32_t Minutes = 0;
    uint16_t Period = 0;   // timer period in ms, set to 1 by StartTimer
    bool Running = false;

    // RESETTICKNUM, display fields 0. Running and the library's switch stay.
    void Rewind();
    // RESETTICKNUM, display fields 0, Running false, SETACTIVE(0).
    void Reset();
    // Display fields 0, Running true, SETACTIVE(1). Keeps the counts: Play after Pause resumes.
    void Start();
    // Running false, SETACTIVE(0).
    void Pause();
    // Recomputes the display fields from the counts; the minute carries one update late.
    // seconds is the library's non-wrapping second count.
    void Update(int32_t ticks, uint32_t seconds);
    // "MM:SS:th", minutes and seconds "%2.2d", tenths and hundredths "%1.1d".
    std::string TimeText() const;
};

// The decimal digits of value, with leading zeros to at least `atLeast` digits, as "%N.Nu".
void appendDigits(std::string& text, unsigned value, unsigned atLeast);
