// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The newest of a value that one thread keeps publishing (a JACK process cycle) and another
// takes now and then (the window thread): three slots that the two swap through one atomic, so
// neither waits, locks or allocates, and the reader never sees a value half written.
#include <array>
#include <atomic>

template <typename T>
class LatestValue {
public:
    // The writer only.
    void publish(const T& value) {
        slots_[back_] = value;
        back_ = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel) & kIndex;
    }
    // The reader only: the newest value published since the last take, or false when none is.
    bool take(T& value) {
        if (!(middle_.load(std::memory_order_acquire) & kFresh)) return false;
        front_ = middle_.exchange(front_, std::memory_order_acq_rel) & kIndex;
        value = slots_[front_];
        return true;
    }

private:
    static constexpr unsigned kIndex = 3, kFresh = 4;
    std::array<T, 3> slots_{};
    std::atomic<unsigned> middle_{1};
    unsigned back_ = 0;    // the writer's
    unsigned front_ = 2;   // the reader's
};
