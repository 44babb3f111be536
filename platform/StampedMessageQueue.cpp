/*
 * Passes messages through a ring of cells from several pushing threads to a single popping one,
 * without locks. A producer claims a position by advancing head_, fills the cell and then
 * publishes it through the cell's sequence number; the consumer copies it out and frees the cell
 * for the next lap.
 */
#include "StampedMessageQueue.h"

#include <stdexcept>

namespace platform {

// Each cell's sequence number says whose turn it is: equal to the position when free for the
// producer of that position, position + 1 when filled for the consumer.
StampedMessageQueue::StampedMessageQueue(std::size_t capacity)
    : cells_(new Cell[capacity]), mask_(capacity - 1) {
    // With a power of two, masking equals the remainder: for capacity 8, position 10 & 7 is cell
    // 2.
    if (capacity < 2 || (capacity & mask_) != 0)
        throw std::invalid_argument("queue capacity must be a power of two");
    for (std::size_t i = 0; i < capacity; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
}

bool StampedMessageQueue::push(const StampedMessage& m) {
    std::size_t pos = head_.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = cells_[pos & mask_];
        const std::size_t seq = cell.sequence.load(std::memory_order_acquire);
        const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
        if (diff == 0) {
            // On failure the exchange reloads pos, so the loop retries with the current head.
            if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                cell.value = m;
                cell.sequence.store(pos + 1, std::memory_order_release);
                return true;
            }
        } else if (diff < 0) {
            // The cell still holds the message from one lap earlier, so the ring is full.
            return false;
        } else {
            pos = head_.load(std::memory_order_relaxed);
        }
    }
}

bool StampedMessageQueue::pop(StampedMessage& m) {
    const std::size_t pos = tail_.load(std::memory_order_relaxed);
    Cell& cell = cells_[pos & mask_];
    const std::size_t seq = cell.sequence.load(std::memory_order_acquire);
    // A claimed cell that is not yet published also counts as empty, even if later cells are
    // filled.
    if (static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos + 1) < 0) return false;
    m = cell.value;
    // Frees the cell for the position one lap on: with capacity 8, position 2 leaves sequence 10.
    cell.sequence.store(pos + mask_ + 1, std::memory_order_release);
    tail_.store(pos + 1, std::memory_order_relaxed);
    return true;
}

}  // namespace platform
