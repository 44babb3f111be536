// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Time-stamped MIDI messages from any number of sending threads to the one audio thread.
#include "platform/core/BoundedQueue.h"

#include <cstdint>

namespace platform {

struct StampedMessage {
    uint64_t stampNs;   // CLOCK_MONOTONIC at arrival
    uint32_t message;   // short-message packing; see kResetMessage
};

// Not a MIDI short message (its high byte is set): asks the synthesizer to fall silent.
constexpr uint32_t kResetMessage = 0xFF000000u;

using StampedMessageQueue = BoundedQueue<StampedMessage, 4096>;

}   // namespace platform
