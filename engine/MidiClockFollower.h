// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A MIDI clock coming in, read as a timeline. The messages arrive with their time stamps (ns on
// CLOCK_MONOTONIC, when the port received them, not when the reader woke), in order.
//
// Start puts beat 0 on the next Timing Clock; each clock after it is 1/24 beat further. Song
// Position Pointer counts sixteenths: the clock after the next Continue falls on that position;
// Continue without one goes on from where Stop left. The tempo is a straight-line fit of the
// clocks of the last beat: a single clock late or early by a millisecond moves it a little, a
// change of tempo is all there after one beat. The clocks are counted while stopped too (a
// sender usually keeps them running), so the tempo is known before Start.
#include "engine/MidiClock.h"
#include "engine/TimeSource.h"

#include <array>
#include <cstdint>

// The time after the last clock from which the source counts as gone.
constexpr int64_t MidiClockAbsentNs = 500'000'000;

class MidiClockFollower {
public:
    // A short message as the MIDI services pack it (status in the low byte, then the data
    // bytes); anything but Timing Clock, Start, Continue, Stop and Song Position Pointer is
    // ignored.
    void Receive(uint32_t message, int64_t ns);

    void Clock(int64_t ns);
    void Start();
    void Continue();
    void Stop();
    void SongPosition(uint16_t sixteenths);

    // The timeline at nowNs: anchored on the fitted time of the last clock; Present while clocks
    // keep coming, Playing from the first clock after Start or Continue until Stop.
    Timeline At(int64_t nowNs) const;
    // The tempo's estimate; 0 while there is none (fewer than two clocks since the last gap).
    double Tempo() const { return tempo_; }

private:
    static constexpr int kBeatStamps = ClocksPerBeat + 1;   // one beat: 24 intervals
    static constexpr int kRing = 2 * ClocksPerBeat + 1;     // two beats
    struct Line {
        double slopeNs;   // between two clocks
        double lastNs;    // the time of the last clock
        double spread;    // the sum of the indices' squares about their mean
        double sigmaNs;   // the stamps' scatter about the line
    };
    Line line(int n) const;
    void fit();

    std::array<int64_t, kRing> stamps_{};   // ring of the last clocks' stamps
    int64_t count_ = 0;                     // clocks since the last gap
    int64_t lastNs_ = 0;
    bool any_ = false;
    double tempo_ = 0;
    double fittedLastNs_ = 0;   // the fit's time of the last clock

    enum class Run { Stopped, Armed, Playing };
    Run run_ = Run::Stopped;
    int64_t position_ = 0;       // in clocks since the top: where the next clock falls
    int64_t lastPosition_ = 0;   // where the last clock fell (while playing)
};
