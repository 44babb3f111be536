// SPDX-License-Identifier: GPL-3.0-or-later
// The libraries the build makes from data/ are the ones the program loads at start-up.
#include "patterns/PatternLibrary.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct Shipped {
    const char* file;
    int preselected;        // the entry start-up puts the selector on
    uint16_t defaultMask;   // the rhythm's default mask of that row
};

TEST(ShippedLibraries, LoadWithEnoughDistinctPatternsAndTellTheTruthAtStart) {
    const Shipped libraries[] = {
        {HiHatLibraryFile, 1, 0x5555},
        {SnareLibraryFile, 4, 0x1010},
        {BassDrumLibraryFile, 0, 0x1111},
    };
    for (const auto& library : libraries) {
        SCOPED_TRACE(library.file);
        PatternTable table;
        const auto result = loadPatternLibrary(std::string(BEATLOOM_DATA_DIR) + "/" + library.file, table);
        EXPECT_GE(result.loaded, 24);
        EXPECT_EQ(result.leftOut, 0u);
        EXPECT_EQ(table[library.preselected]->Mask, library.defaultMask);
        std::set<uint16_t> masks;
        for (int k = 0; k < result.loaded; ++k) masks.insert(table[k]->Mask);
        EXPECT_EQ(masks.size(), static_cast<size_t>(result.loaded)) << "a pattern is listed twice";
        EXPECT_TRUE(masks.count(0)) << "silence is missing";
    }
}

}   // namespace
