#pragma once
// What the system's MIDI ports need to know about a short message: how many of its bytes go
// out, and the messages a reset sends.
#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

// Bytes of the message that starts with `status`; 0 for what a short message cannot carry
// (running status, system exclusive).
constexpr std::size_t shortMessageLength(uint8_t status) {
    if (status < 0x80) return 0;
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0: return 2;
    case 0xF0:
        if (status == 0xF2) return 3;
        if (status == 0xF1 || status == 0xF3) return 2;
        return status == 0xF0 || status == 0xF7 ? 0 : 1;
    default: return 3;
    }
}

// The packed message as bytes, status first.
constexpr std::array<uint8_t, 3> shortMessageBytes(uint32_t message) {
    return {uint8_t(message), uint8_t(message >> 8), uint8_t(message >> 16)};
}

// All notes off, then all sound off, on each of the 16 channels.
constexpr std::array<uint32_t, 32> resetMessages() {
    std::array<uint32_t, 32> messages{};
    for (uint32_t ch = 0; ch < 16; ++ch) {
        messages[2 * ch] = 0xB0u | ch | (123u << 8);
        messages[2 * ch + 1] = 0xB0u | ch | (120u << 8);
    }
    return messages;
}

}  // namespace platform
