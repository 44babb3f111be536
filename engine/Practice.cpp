// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Practice.h"

#include <algorithm>

namespace {

// Works out a bar's tempo and whether it is silent from the bar's number alone; Practice keeps the
// count, which BarStarts must advance once per bar.
uint16_t bounded(int64_t tempo) {
    return static_cast<uint16_t>(std::clamp<int64_t>(tempo, PracticeMinTempo, PracticeMaxTempo));
}

}   // namespace

uint16_t TempoTrainer::TempoOfBar(int64_t bar) const {
    const int64_t start = bounded(StartTempo);
    const int64_t target = bounded(TargetTempo);
    const int64_t moves = EveryBars == 0 || bar < 1 ? 0 : (bar - 1) / EveryBars;
    // From 100 to 120 by 5 every 2 bars: bar 5 has 2 moves, so 110; from bar 9 on it holds 120.
    const int64_t change = std::min<int64_t>(moves * StepBpm,
                                             target > start ? target - start : start - target);
    return bounded(target >= start ? start + change : start - change);
}

bool SilentBars::Silent(int64_t bar) const {
    const int64_t cycle = int64_t{PlayBars} + MuteBars;
    if (bar < 1 || MuteBars == 0 || cycle == 0) return false;
    // With 2 and 2, bars 3 and 4 leave 2 and 3: silent.
    return (bar - 1) % cycle >= PlayBars;
}

void Practice::Restart() {
    bar_ = 0;
    trainerFrom_ = 0;
    trainerRunning_ = true;
}

uint16_t Practice::BarStarts() {
    ++bar_;
    return TrainerRunning() ? Trainer.TempoOfBar(bar_ - trainerFrom_) : 0;
}
