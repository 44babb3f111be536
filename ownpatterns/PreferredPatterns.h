// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The table of own patterns, slots 1 to 255. Slots 1..count() hold the entries in list order,
// the rest are null; the table owns its entries.
#include "TPreferred.h"

#include <array>
#include <memory>

class PreferredPatterns {
public:
    static constexpr int Capacity = 255;

    int count() const { return count_; }
    bool full() const { return count_ == Capacity; }
    // Slot 1..255; null for an empty slot and for a number outside the table.
    TPreferred* operator[](int slot) const;

    // Stores the entry in slot count() + 1; the caller checks full() first.
    TPreferred& append(std::unique_ptr<TPreferred> entry);
    // Releases the entry in `slot` and moves the ones after it up by one.
    void remove(int slot);
    void removeLast() { remove(count_); }

private:
    std::array<std::unique_ptr<TPreferred>, Capacity + 1> slots_;   // slot 0 unused
    int count_ = 0;
};
