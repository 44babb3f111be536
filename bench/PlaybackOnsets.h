// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the playback benchmarks read off the recording device: the moments the steps sounded,
// on the platform's own clock, which also stamps the recorded messages.
#include "platform/core/MonotonicClock.h"
#include "tests/support/RecordingMidiOutput.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

inline int64_t monotonicNs() { return int64_t(platform::monotonicNowNs()); }

// The notes of one step go out in one pass, far closer together than a step: a gap of more
// than 5 ms starts the next step's onset.
inline std::vector<int64_t> stepOnsets(const std::vector<platform::RecordedMessage>& messages) {
    std::vector<int64_t> onsets;
    for (std::size_t i = 0; i < messages.size(); ++i)
        if (i == 0 || messages[i].monotonicNs - messages[i - 1].monotonicNs > 5000000)
            onsets.push_back(int64_t(messages[i].monotonicNs));
    return onsets;
}

}   // namespace bench
