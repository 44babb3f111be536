// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one time base of the platform: timer deadlines, message stamps and the recording
// device's times are all read from it, so they compare directly.
#include <cstdint>

namespace platform {

// CLOCK_MONOTONIC in nanoseconds.
uint64_t monotonicNowNs();

}   // namespace platform
