// SPDX-License-Identifier: GPL-3.0-or-later
#include "ownpatterns/PreferredPatterns.h"

#include <gtest/gtest.h>

namespace {
// Checks that the table keeps its entries in slots 1 to 255 without gaps, and that surplus appends
// and removals from an empty table do no harm. The helper names() walks every slot instead of
// stopping at count(), so an entry left behind further up would show.
std::vector<std::string> names(const PreferredPatterns& t) {
    std::vector<std::string> out;
    for (int slot = 1; slot <= PreferredPatterns::Capacity; ++slot)
        if (t[slot]) out.push_back(t[slot]->Name);
    return out;
}
std::unique_ptr<TPreferred> named(const char* name) {
    auto e = std::make_unique<TPreferred>();
    e->Name = std::string(name);   // not = name: GCC 12 warns wrongly of overlapping copies
    return e;
}
}   // namespace

TEST(PreferredPatterns, RemovingClosesTheGapAndNullsTheLastSlot) {
    PreferredPatterns t;
    t.append(named("A"));
    t.append(named("B"));
    t.append(named("C"));
    t.remove(2);
    EXPECT_EQ(t.count(), 2);
    EXPECT_EQ(t[1]->Name, "A");
    EXPECT_EQ(t[2]->Name, "C");
    EXPECT_EQ(t[3], nullptr);
    t.removeLast();
    t.removeLast();
    t.removeLast();   // empty: nothing happens
    EXPECT_EQ(t.count(), 0);
    EXPECT_TRUE(names(t).empty());
}

TEST(PreferredPatterns, HoldsAtMost255Entries) {
    PreferredPatterns t;
    for (int i = 0; i < 255; ++i) t.append(named("x"));
    EXPECT_TRUE(t.full());
    EXPECT_THROW(t.append(named("y")), std::length_error);
    // Slots just outside 1 to 255 read as null, even in a full table.
    EXPECT_EQ(t[0], nullptr);
    EXPECT_EQ(t[256], nullptr);
}
