// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A source of time captured as the sequencer's pass does (about every millisecond) until what a
// test waits for shows, or a limit passes.
#include "engine/TimeSource.h"
#include "platform/core/MonotonicClock.h"

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

// The last capture: the first that `done` accepts, or the one at the limit.
inline Timeline captureUntil(TimeSource& source, const std::function<bool(const Timeline&)>& done,
                             std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    Timeline t;
    do {
        t = source.Capture(int64_t(platform::monotonicNowNs()));
        if (done(t)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < until);
    return t;
}

}   // namespace testsupport
