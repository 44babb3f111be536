// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Clock.h"

#include "timerlib/tickwell.h"


void appendDigits(std::string& text, unsigned value, unsigned atLeast) {
    char digits[10];
    unsigned n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (; n < atLeast; ++n) digits[n] = '0';
    while (n > 0) text += digits[--n];
}

namespace {
void clearDisplay(TClock& clock) {
    clock.Hundredths = 0;
    clock.Tenths = 0;
    clock.Seconds = 0;
    clock.Minutes = 0;
}
}   // namespace

void TClock::Rewind() {
    RESETTICKNUM();
    clearDisplay(*this);
}

void TClock::Reset() {
    RESETTICKNUM();
    clearDisplay(*this);
    Running = false;
    SETACTIVE(0);
}

void TClock::Start() {
    clearDisplay(*this);
    Running = true;
    SETACTIVE(1);
}

void TClock::Pause() {
    Running = false;
    SETACTIVE(0);
}

void TClock::Update(int32_t ticks, uint32_t seconds) {
    const uint32_t ms = static_cast<uint32_t>(Period) * static_cast<uint32_t>(ticks);
    Tenths = static_cast<uint16_t>(ms / 100);
    Hundredths = static_cast<uint16_t>((ms - Tenths * 100u) / 10);
    if (Seconds >= 60) {
        ++Minutes;
        Seconds = 0;
    } else {
        // Past 65535 s (Play after a pause clears the minutes) the seconds still to carry may
        // not fit 16 bits: hold them at the top so the carry goes on instead of wrapping.
        const uint32_t withinMinute = seconds - Minutes * 60u;
        Seconds = withinMinute > 0xFFFFu ? uint16_t{0xFFFF} : static_cast<uint16_t>(withinMinute);
    }
}

// "%2.2u:%2.2u:%1.1u%1.1u" by hand: it runs on every pass, a thousand times a second.
std::string TClock::TimeText() const {
    std::string text;
    appendDigits(text, Minutes, 2);
    text += ':';
    appendDigits(text, Seconds, 2);
    text += ':';
    appendDigits(text, Tenths, 1);
    appendDigits(text, Hundredths, 1);
    return text;
}
