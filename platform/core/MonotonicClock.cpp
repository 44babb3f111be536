// SPDX-License-Identifier: GPL-3.0-or-later
#include "MonotonicClock.h"

#include <ctime>

namespace platform {

uint64_t monotonicNowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds are widened before multiplying: 5 s and 7 ns give 5000000007, beyond 32 bits.
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

}   // namespace platform
