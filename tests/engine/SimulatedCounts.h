// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tick library's pair of counts as it reads ms milliseconds after counting began, for
// driving the sequencer's pass without the timer.
#include "timerlib/tickwell.h"

#include <cstdint>

inline TickPair countsAt(int64_t ms) {
    const auto totalSeconds = static_cast<uint64_t>(ms / 1000);
    return TickPair{static_cast<int32_t>(ms % 1000), static_cast<uint32_t>(totalSeconds % 65536),
                    totalSeconds};
}
