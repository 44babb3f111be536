// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the ALSA and JACK devices share: the bytes of a short message, the messages a reset
// sends, the list of ports they send to, and how an API is made of them.
#include "MidiOutputPort.h"
#include "SystemMidiOutput.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// Bytes of the message that starts with `status`; 0 for what a short message cannot carry
// (running status, system exclusive).
constexpr std::size_t shortMessageLength(uint8_t status) {
    if (status < 0x80) return 0;
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 2;
    case 0xF0:
        if (status == 0xF2) return 3;
        if (status == 0xF1 || status == 0xF3) return 2;
        return status == 0xF0 || status == 0xF7 ? 0 : 1;
    default:
        return 3;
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

// Sends the reset messages; the first code that is not success, else success.
template <typename Send>
MMRESULT sendResetMessages(Send send) {
    MMRESULT result = MMSYSERR_NOERROR;
    for (uint32_t message : resetMessages()) {
        const MMRESULT r = send(message);
        if (result == MMSYSERR_NOERROR) result = r;
    }
    return result;
}

// One entry per port name, kept for the whole run, so that the 1 ms path can hold a plain
// pointer to it. `Destination` is built from the name and has a member `name`.
template <typename Destination>
class DestinationList {
public:
    Destination& operator[](const std::string& name) {
        std::lock_guard lock(mutex_);
        for (Destination& d : list_)
            if (d.name == name) return d;
        return list_.emplace_back(name);
    }
    // Calls `f` with each entry, under the lock.
    template <typename F>
    void forEach(F f) {
        std::lock_guard lock(mutex_);
        for (Destination& d : list_) f(d);
    }

private:
    std::mutex mutex_;
    std::deque<Destination> list_;
};

// The API over `listPorts` (empty when the API cannot be used now) and devices on the backend
// that `backend` gives (made on first use).
template <typename ListPorts>
MidiApi systemPortApi(SystemPortBackend& (*backend)(), ListPorts listPorts, const char* unavailable) {
    return {[listPorts, unavailable] {
                std::optional<std::vector<std::string>> names = listPorts();
                if (!names) throw std::runtime_error(unavailable);
                return *names;
            },
            [backend](const std::string& name) -> std::unique_ptr<MidiOutputPort> {
                return std::make_unique<SystemMidiOutput>(backend(), name);
            }};
}

}   // namespace platform
