// SPDX-License-Identifier: GPL-3.0-or-later
#include "Instruments.h"

#include <cstdio>

namespace {

struct InstrumentEntry {
    const char* name;
    int16_t note;
};

// Not in note order: selector indices are stored in own-pattern files.
// clang-format off
constexpr InstrumentEntry Entries[InstrumentCount] = {
    {"Bass Drum", 36},      {"Snare Drum 1", 38},   {"Snare Drum 2", 40},   {"Side Kick", 37},
    {"Hand Clap", 39},      {"Closed Hi-Hat", 42},  {"Pedal Hi-Hat", 44},   {"Open Hi-Hat", 46},
    {"Splash Cymbal", 55},  {"Crash Cymbal 1", 49}, {"Crash Cymbal 2", 57}, {"Ride Cymbal 1", 51},
    {"Ride Cymbal 2", 59},  {"Ride Bell", 53},      {"Tambourine", 54},     {"Cowbell", 56},
    {"Hi Congo", 63},       {"Lo Congo", 64},       {"Slap Congo", 62},     {"Hi Timbale", 65},
    {"Lo Timbale", 66},     {"no Instrument", NoInstrumentNote},
};
// clang-format on

}   // namespace

// Each slot gets a new object and frees the one it held, so pointers from instrumentAt() do not
// survive a second call.
void buildInstruments(InstrumentTable& table) {
    for (int i = 0; i < InstrumentCount; ++i) {
        auto entry = std::make_unique<TInstrument>();
        entry->Name = Entries[i].name;
        entry->Note = Entries[i].note;
        table[i] = std::move(entry);
    }
}

const TInstrument* instrumentAt(const InstrumentTable& table, int selectorIndex) {
    // Index 21, "no Instrument", is in range and returns a real entry with NoInstrumentNote, so
    // callers have to handle that note as well as nullptr.
    if (selectorIndex < 0 || selectorIndex >= InstrumentCount) return nullptr;
    return table[selectorIndex].get();
}

std::string volumeCaption(int velocity) {
    char text[16];
    // The precision pads with zeros, so 7 becomes "007"; a larger number keeps all its digits, and
    // 16 bytes hold any 32-bit int.
    std::snprintf(text, sizeof text, "%3.3d", velocity);
    return text;
}
