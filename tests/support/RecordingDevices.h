// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Recording devices in place of the system's, and what they received.
#include "platform/devices/MidiOut.h"
#include "tests/support/RecordingMidiOutput.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

struct RecordingDevice {
    std::string name;
    MMRESULT openResult = MMSYSERR_NOERROR;
};

// Installs the devices in this order (with `apis` to list further ports from) and returns them;
// the platform owns them.
inline std::vector<platform::RecordingMidiOutput*> installRecordingDevices(
    const std::vector<RecordingDevice>& devices, std::vector<platform::MidiApi> apis = {}) {
    std::vector<std::unique_ptr<platform::MidiOutputPort>> ports;
    std::vector<platform::RecordingMidiOutput*> raw;
    for (const RecordingDevice& device : devices) {
        auto port = std::make_unique<platform::RecordingMidiOutput>(device.name, device.openResult);
        raw.push_back(port.get());
        ports.push_back(std::move(port));
    }
    platform::installMidiOutputPorts(std::move(ports), std::move(apis));
    return raw;
}

// `count` devices named "Device 0", "Device 1", ...; the first `failing` of them fail to open
// with `failure`.
inline std::vector<platform::RecordingMidiOutput*> installRecordingDevices(
    int count, MMRESULT failure = MMSYSERR_NOERROR, int failing = 0) {
    std::vector<RecordingDevice> devices;
    for (int i = 0; i < count; ++i)
        devices.push_back(
            {"Device " + std::to_string(i), i < failing ? failure : MMRESULT{MMSYSERR_NOERROR}});
    return installRecordingDevices(devices);
}

struct Note {
    int channel, note, velocity;
    bool operator==(const Note&) const = default;
};

inline Note decodeNoteOn(uint32_t message) {
    return {int(message & 0x0F) + 1, int((message >> 8) & 0xFF), int((message >> 16) & 0xFF)};
}

// The note-on message of channel 1..16.
inline uint32_t noteOn(int channel, int note, int velocity) {
    return uint32_t(0x90 + channel - 1) | (uint32_t(note) << 8) | (uint32_t(velocity) << 16);
}

// The messages the device got since the last call, as note-ons; the record is cleared.
inline std::vector<Note> takeNotes(platform::RecordingMidiOutput& device) {
    std::vector<Note> notes;
    for (const auto& m : device.messages()) notes.push_back(decodeNoteOn(m.message));
    device.clear();
    return notes;
}

// The note numbers of the note-ons the device received, in order.
inline std::vector<int> notesOf(const platform::RecordingMidiOutput& device) {
    std::vector<int> notes;
    for (const platform::RecordedMessage& m : device.messages())
        if ((m.message & 0xF0) == 0x90) notes.push_back(int((m.message >> 8) & 0xFF));
    return notes;
}

}   // namespace testsupport
