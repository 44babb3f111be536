// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiClockFollower.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr uint8_t SongPositionStatus = 0xF2;   // then the position's low and high 7 bits
}

void MidiClockFollower::Receive(uint32_t message, int64_t ns) {
    switch (uint8_t(message)) {
    case TimingClockMessage:
        Clock(ns);
        break;
    case StartMessage:
        Start();
        break;
    case ContinueMessage:
        Continue();
        break;
    case StopMessage:
        Stop();
        break;
    case SongPositionStatus:
        SongPosition(uint16_t(((message >> 8) & 0x7F) | (((message >> 16) & 0x7F) << 7)));
        break;
    default:
        break;
    }
}

void MidiClockFollower::Clock(int64_t ns) {
    // After a gap the intervals across it say nothing of the tempo.
    if (any_ && ns - lastNs_ > MidiClockAbsentNs) count_ = 0;
    stamps_[count_ % kRing] = ns;
    ++count_;
    lastNs_ = ns;
    any_ = true;
    fit();
    if (run_ == Run::Stopped) return;
    run_ = Run::Playing;
    lastPosition_ = position_++;
}

MidiClockFollower::Line MidiClockFollower::line(int n) const {
    // Least squares of stamp against index over the last n clocks, relative to the first stamp
    // so that the sums stay exact in a double.
    const int64_t first = count_ - n;
    const int64_t base = stamps_[first % kRing];
    double sumX = 0, sumY = 0, sumXX = 0, sumXY = 0;
    for (int i = 0; i < n; ++i) {
        const double y = double(stamps_[(first + i) % kRing] - base);
        sumX += i;
        sumY += y;
        sumXX += double(i) * i;
        sumXY += i * y;
    }
    const double spread = sumXX - sumX * sumX / n;   // of the indices about their mean
    const double slope = (sumXY - sumX * sumY / n) / spread;
    const double intercept = (sumY - slope * sumX) / n;
    double squares = 0;
    for (int i = 0; i < n; ++i) {
        const double off = double(stamps_[(first + i) % kRing] - base) - (intercept + slope * i);
        squares += off * off;
    }
    const double sigma = n > 2 ? std::sqrt(squares / (n - 2)) : 0;
    return {slope, double(base) + intercept + slope * (n - 1), spread, sigma};
}

void MidiClockFollower::fit() {
    const int n = int(std::min<int64_t>(count_, kBeatStamps));
    if (n < 2) {
        fittedLastNs_ = double(lastNs_);
        return;
    }
    // Over one beat a millisecond of jitter still moves a fast tempo by a few tenths; over two
    // beats by a third as much. The longer fit counts where the two agree within what the beat's
    // own scatter makes of their difference; where they differ by more, the tempo changes, and
    // the beat's fit has it.
    Line fitted = line(n);
    if (count_ > kBeatStamps) {
        const Line longer = line(int(std::min<int64_t>(count_, kRing)));
        const double expected = fitted.sigmaNs *
                                std::sqrt(std::max(0.0, 1 / fitted.spread - 1 / longer.spread));
        const double apart = std::abs(longer.slopeNs - fitted.slopeNs) / (3 * expected + 1e-9);
        const double weight = std::clamp(2 - apart, 0.0, 1.0);
        fitted.slopeNs += (longer.slopeNs - fitted.slopeNs) * weight;
        fitted.lastNs += (longer.lastNs - fitted.lastNs) * weight;
    }
    if (fitted.slopeNs <= 0) return;
    tempo_ = 60e9 / (fitted.slopeNs * ClocksPerBeat);
    fittedLastNs_ = fitted.lastNs;
}

void MidiClockFollower::Start() {
    run_ = Run::Armed;
    position_ = 0;
}

void MidiClockFollower::Continue() {
    if (run_ == Run::Stopped) run_ = Run::Armed;
}

void MidiClockFollower::Stop() { run_ = Run::Stopped; }

void MidiClockFollower::SongPosition(uint16_t sixteenths) { position_ = int64_t(sixteenths) * ClocksPerStep; }

Timeline MidiClockFollower::At(int64_t nowNs) const {
    Timeline t;
    t.Present = any_ && nowNs - lastNs_ <= MidiClockAbsentNs;
    if (tempo_ > 0) t.Tempo = tempo_;
    t.Playing = run_ == Run::Playing;
    if (t.Playing) {
        t.AnchorNs = std::llround(fittedLastNs_);
        t.AnchorBeat = double(lastPosition_) / ClocksPerBeat;
    } else {
        // Stopped (or waiting for the first clock): the beat the next clock will bring.
        t.AnchorNs = nowNs;
        t.AnchorBeat = double(position_) / ClocksPerBeat;
    }
    return t;
}
