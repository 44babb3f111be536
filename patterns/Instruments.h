// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fixed table of instruments the five rows can play. Item i of every instrument selector
// stands for entry i, and own patterns store these indices, so the order never changes.
#include "engine/Rhythm.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class TInstrument {
public:
    std::string Name;   // short text, as the selectors show it
    int16_t Note = 0;   // General MIDI percussion note; NoInstrumentNote for "no Instrument"
};

constexpr int InstrumentCount = 22;
enum InstrumentEntry : int {
    BassDrumEntry = 0,
    SnareDrum1Entry = 1,
    ClosedHiHatEntry = 5,
    NoInstrumentEntry = 21
};
constexpr int16_t NoInstrumentNote = TRhythm::NoInstrumentNote;

using InstrumentTable = std::array<std::unique_ptr<TInstrument>, InstrumentCount>;

// Creates the 22 entries in their fixed order.
void buildInstruments(InstrumentTable& table);

// The entry a selector's item index stands for; nullptr when no item is selected (-1, typed
// text) or the index is out of range, so a caller never reads past the table.
const TInstrument* instrumentAt(const InstrumentTable& table, int selectorIndex);

// A volume bar's position 0 (top) is the loudest.
constexpr int VolumeBarMaximum = 127;
constexpr int velocityForVolumePosition(int position) { return VolumeBarMaximum - position; }
// The volume label's caption: three digits with leading zeros ("127", "064", "000").
std::string volumeCaption(int velocity);
