#pragma once
// A bounded queue of time-stamped MIDI messages from any number of sending threads to the one
// audio thread. Push and pop never block and never allocate (the 1 ms path pushes).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

struct StampedMessage {
    uint64_t stampNs;   // CLOCK_MONOTONIC at arrival
    uint32_t message;   // short-message packing; see kResetMessage
};

// Not a MIDI short message (its high byte is set): asks the synthesizer to fall silent.
constexpr uint32_t kResetMessage = 0xFF000000u;

class StampedMessageQueue {
public:
    explicit StampedMessageQueue(std::size_t capacityPowerOfTwo = 4096);
    // False when full; the message is dropped.
    bool push(const StampedMessage& m);
    bool pop(StampedMessage& m);

private:
    struct Cell {
        std::atomic<std::size_t> sequence;
        StampedMessage value;
    };
    std::unique_ptr<Cell[]> cells_;
    std::size_t mask_;
    alignas(64) std::atomic<std::size_t> head_{0};   // next to push
    alignas(64) std::atomic<std::size_t> tail_{0};   // next to pop
};

}  // namespace platform
