// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A bounded queue from any number of posting threads to one receiving thread. Each cell's
// sequence number tells whose turn it is: equal to the position when the cell is free for the
// producer of that position, position + 1 when it is filled for the consumer. Neither side takes
// a lock or allocates, so posting is safe on the 1 ms path; the cells live inside the queue, so
// one in static storage needs no destructor when the process ends.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform {

template <typename T, std::size_t Capacity>
class BoundedQueue {
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "queue capacity must be a power of two");

public:
    BoundedQueue() {
        for (std::size_t i = 0; i < Capacity; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
    }

    // Any thread. False when full; the value is dropped.
    bool push(const T& value) {
        std::size_t pos = head_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[pos & kMask];
            const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
            const auto lead = static_cast<std::ptrdiff_t>(sequence - pos);
            if (lead == 0) {
                if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    cell.value = value;
                    cell.sequence.store(pos + 1, std::memory_order_release);
                    return true;
                }
            } else if (lead < 0) {
                return false;   // full
            } else {
                pos = head_.load(std::memory_order_relaxed);
            }
        }
    }

    // The receiving thread only. False when empty.
    bool pop(T& value) {
        const std::size_t pos = tail_.load(std::memory_order_relaxed);
        Cell& cell = cells_[pos & kMask];
        if (static_cast<std::ptrdiff_t>(cell.sequence.load(std::memory_order_acquire) - (pos + 1)) < 0)
            return false;   // empty
        value = cell.value;
        cell.sequence.store(pos + Capacity, std::memory_order_release);
        tail_.store(pos + 1, std::memory_order_relaxed);
        return true;
    }

private:
    static constexpr std::size_t kMask = Capacity - 1;
    struct Cell {
        std::atomic<std::size_t> sequence;
        T value;
    };
    std::array<Cell, Capacity> cells_;
    alignas(64) std::atomic<std::size_t> head_{0};   // next to push
    alignas(64) std::atomic<std::size_t> tail_{0};   // next to pop
};

}   // namespace platform
