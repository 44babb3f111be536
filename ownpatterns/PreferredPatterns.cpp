// SPDX-License-Identifier: GPL-3.0-or-later
#include "PreferredPatterns.h"

#include <stdexcept>

// Keeps the own-pattern entries in slots 1 to count_ without gaps: append fills the next slot,
// remove closes the hole, and a lookup outside 1 to Capacity gives null.
TPreferred* PreferredPatterns::operator[](int slot) const {
    if (slot < 1 || slot > Capacity) return nullptr;
    return slots_[static_cast<std::size_t>(slot)].get();
}

TPreferred& PreferredPatterns::append(std::unique_ptr<TPreferred> entry) {
    if (full()) throw std::length_error("own-pattern table is full");
    ++count_;
    slots_[static_cast<std::size_t>(count_)] = std::move(entry);
    return *slots_[static_cast<std::size_t>(count_)];
}

void PreferredPatterns::remove(int slot) {
    if (slot < 1 || slot > count_) return;
    // Removing slot 2 of 4 moves 3 to 2 and 4 to 3, so later numbers drop by one.
    for (int i = slot + 1; i <= count_; ++i)
        slots_[static_cast<std::size_t>(i - 1)] = std::move(slots_[static_cast<std::size_t>(i)]);
    slots_[static_cast<std::size_t>(count_)].reset();
    --count_;
}
