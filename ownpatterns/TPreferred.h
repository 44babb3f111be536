// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One own pattern: a named combination of the rhythm's rows, selectors, tempo and meter.
#include "engine/Meter.h"

#include <cstdint>
#include <string>

class TPreferred {
public:
    // Field order is the order of the own-pattern file's record.
    std::string Name;   // short text: Windows-1252 bytes, at most 255
    std::uint16_t SnarePattern = 0;
    std::uint16_t HiHatPattern = 0;
    std::uint16_t BassDrumPattern = 0;
    std::uint16_t Accomp1Pattern = 0;
    std::uint16_t Accomp2Pattern = 0;
    std::int16_t SnarePatternIndex = 0;
    std::int16_t HiHatPatternIndex = 0;
    std::int16_t BassDrumPatternIndex = 0;
    std::uint16_t Reserved1 = 0;   // never read or given a value; kept through load and save
    std::uint16_t Reserved2 = 0;
    std::int16_t HiHatInstrument = 0;
    std::int16_t SnareInstrument = 0;
    std::int16_t BassDrumInstrument = 0;
    std::int16_t Accomp1Instrument = 0;
    std::int16_t Accomp2Instrument = 0;
    std::uint16_t Tempo = 0;
    // Not in the record: kept in the file's companion (PreferredCompanion.h).
    ::Meter Meter;

    bool operator==(const TPreferred&) const = default;
};
