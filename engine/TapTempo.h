// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tap tempo: the tempo from the moments the user taps. After two taps or more it is 60000 over
// the mean interval of the last taps (up to four), rounded and held to the tempo control's
// range; a pause of more than TapPauseMs starts a new count with the tap that ends it.
#include <cstdint>
#include <optional>

class TapTempo {
public:
    static constexpr int64_t TapPauseMs = 2000;
    static constexpr int MaxTaps = 4;
    static constexpr uint16_t MinTempo = 45;
    static constexpr uint16_t MaxTempo = 180;

    // A tap at nowMs (any monotonic millisecond clock); the new tempo, or nothing while the
    // count has only this one tap.
    std::optional<uint16_t> Tap(int64_t nowMs);

private:
    int64_t taps_[MaxTaps] = {};   // the count's last taps, oldest first
    int count_ = 0;
};
