// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The last state as the settings file keeps it under "LastState": what the window played at the
// end of a run, for the next start-up (ui/losLastState.cpp takes it from the window and gives it
// back). A field is read only where the file has a value its control offers; any other is none,
// and that control stays as at start.
#include "engine/Meter.h"

#include <QSettings>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// What the window's controls offer.
struct TLastStateRanges {
    std::array<int, 3> patternPicks{};   // the number of entries of each library selector
    std::array<int, 5> instruments{};    // the number of entries of each panel's selector
    int volumeLow = 0, volumeHigh = 0;
    int tempoLow = 0, tempoHigh = 0;
    int channelLow = 0, channelHigh = 0;
};

struct TLastState {
    std::array<std::optional<int>, 3> patternPicks;   // hi-hat, snare, bass drum
    std::array<std::optional<uint16_t>, 5> masks;     // the grid's rows, top to bottom
    std::array<std::optional<int>, 5> instruments;    // the panels, left to right
    std::array<std::optional<int>, 5> volumes;
    std::optional<int> tempo;
    std::optional<int> channel;
    std::optional<bool> click;
    std::optional<bool> intro;
    std::optional<TMeter> meter;   // one that plays
    QString device;                // the output device's name; empty for none
    bool operator==(const TLastState&) const = default;
};

TLastState readLastState(const QSettings& settings, const TLastStateRanges& ranges);
// Only the fields it has; the others stay in the file as they are.
void writeLastState(QSettings& settings, const TLastState& state);
