// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the sequencer's pass reads, for driving it without the timer: the tick library's pair of
// counts as it reads ms milliseconds after counting began, and a clock as Play leaves it.
#include "engine/Clock.h"
#include "timerlib/tickwell.h"

#include <cstdint>

inline TickPair countsAt(int64_t ms) {
    const auto totalSeconds = static_cast<uint64_t>(ms / 1000);
    return TickPair{static_cast<int32_t>(ms % 1000), static_cast<uint32_t>(totalSeconds % 65536),
                    totalSeconds};
}

// A clock as Play leaves it, for passes fed with simulated counts.
inline TClock playingClock() {
    TClock clock;
    clock.Period = 1;
    clock.Running = true;
    return clock;
}
