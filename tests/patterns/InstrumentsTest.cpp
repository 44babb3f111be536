// SPDX-License-Identifier: GPL-3.0-or-later
#include "patterns/Instruments.h"

#include <gtest/gtest.h>

namespace {

// Compares the built instrument list with names and notes spelled out here, then checks looking
// entries up by selector index and converting volume values. The first two tests each fill a fresh
// table through buildInstruments before reading it; the last needs no table.
struct Expected {
    const char* name;
    int note;
};

// Own-pattern files store selector indices, so order and spelling are part of the file format.
constexpr Expected Table[InstrumentCount] = {
    {"Bass Drum", 36},     {"Snare Drum 1", 38},   {"Snare Drum 2", 40},   {"Side Kick", 37},
    {"Hand Clap", 39},     {"Closed Hi-Hat", 42},  {"Pedal Hi-Hat", 44},   {"Open Hi-Hat", 46},
    {"Splash Cymbal", 55}, {"Crash Cymbal 1", 49}, {"Crash Cymbal 2", 57}, {"Ride Cymbal 1", 51},
    {"Ride Cymbal 2", 59}, {"Ride Bell", 53},      {"Tambourine", 54},     {"Cowbell", 56},
    {"Hi Congo", 63},      {"Lo Congo", 64},       {"Slap Congo", 62},     {"Hi Timbale", 65},
    {"Lo Timbale", 66},    {"no Instrument", 999},
};

TEST(Instruments, TableHoldsTheFixedEntriesInOrder) {
    InstrumentTable table;
    buildInstruments(table);
    for (int i = 0; i < InstrumentCount; ++i) {
        // Stops the test at an empty entry, since the next two lines dereference it.
        ASSERT_NE(table[i], nullptr) << i;
        EXPECT_EQ(table[i]->Name, Table[i].name) << i;
        EXPECT_EQ(table[i]->Note, Table[i].note) << i;
    }
}

TEST(Instruments, SelectorIndexOutsideTheTableFindsNothing) {
    InstrumentTable table;
    buildInstruments(table);
    EXPECT_EQ(instrumentAt(table, -1), nullptr);
    EXPECT_EQ(instrumentAt(table, InstrumentCount), nullptr);
    // Indices count from zero, so 15 is the sixteenth entry, the Cowbell with note 56.
    EXPECT_EQ(instrumentAt(table, 15)->Note, 56);
}

TEST(Instruments, VolumeCaptionHasThreeDigits) {
    const std::pair<int, const char*> cases[] = {{127, "127"}, {64, "064"}, {5, "005"}, {0, "000"}};
    for (auto [velocity, caption] : cases) EXPECT_EQ(volumeCaption(velocity), caption);
    // Position and velocity run in opposite directions: position 0 is full volume, position 127 is
    // silence.
    EXPECT_EQ(velocityForVolumePosition(0), 127);
    EXPECT_EQ(velocityForVolumePosition(127), 0);
}

}   // namespace
