// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/TapTempo.h"

#include <algorithm>
#include <cmath>

std::optional<uint16_t> TapTempo::Tap(int64_t nowMs) {
    if (count_ > 0 && (nowMs - taps_[count_ - 1] > TapPauseMs || nowMs < taps_[count_ - 1])) count_ = 0;
    if (count_ == MaxTaps) {
        std::copy(taps_ + 1, taps_ + MaxTaps, taps_);
        --count_;
    }
    taps_[count_++] = nowMs;
    if (count_ < 2) return std::nullopt;
    const int64_t span = taps_[count_ - 1] - taps_[0];
    if (span <= 0) return MaxTempo;   // taps at one and the same millisecond: as fast as it goes
    // 60000 / (span / intervals), rounded to nearest with ties to even.
    const double tempo = std::nearbyint(60000.0 * (count_ - 1) / double(span));
    return static_cast<uint16_t>(std::clamp(tempo, double(MinTempo), double(MaxTempo)));
}
