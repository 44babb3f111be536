// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Recording devices in place of the system's, opened through a TMidiDeviceTable as start-up
// does, and the note-ons they received as (channel, note, velocity).
#include "engine/MidiDevice.h"
#include "platform/MidiOutputPort.h"
#include "platform/RecordingMidiOutput.h"

#include <memory>
#include <string>
#include <tuple>
#include <vector>

struct Note {
    int channel, note, velocity;
    bool operator==(const Note&) const = default;
};

inline Note decodeNoteOn(uint32_t message) {
    return {int(message & 0x0F) + 1, int((message >> 8) & 0xFF), int((message >> 16) & 0xFF)};
}

// Installs count recording devices named "Recording i" and returns them (owned by the platform).
inline std::vector<platform::RecordingMidiOutput*> installRecordingDevices(
    int count, std::vector<std::string> names = {}) {
    std::vector<std::unique_ptr<platform::MidiOutputPort>> ports;
    std::vector<platform::RecordingMidiOutput*> raw;
    for (int i = 0; i < count; ++i) {
        std::string name = i < int(names.size()) ? names[i] : "Recording " + std::to_string(i);
        auto port = std::make_unique<platform::RecordingMidiOutput>(name);
        raw.push_back(port.get());
        ports.push_back(std::move(port));
    }
    platform::installMidiOutputPorts(std::move(ports));
    return raw;
}

// Start-up's device steps: every device opened, device 0 selected and reset.
inline void openAll(TMidiDeviceTable& table) {
    table.Init();
    for (int i = 0; i < table.DeviceCount; ++i) table.AddAndOpen();
    table.SelectAndReset(0);
}

// The messages the device got since the last call, as note-ons; the record is cleared.
inline std::vector<Note> takeNotes(platform::RecordingMidiOutput& device) {
    std::vector<Note> notes;
    for (const auto& m : device.messages()) notes.push_back(decodeNoteOn(m.message));
    device.clear();
    return notes;
}
