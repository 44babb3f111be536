// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device table opened on the installed devices as start-up opens it.
#include "engine/MidiDevice.h"
#include "tests/support/RecordingDevices.h"

// Start-up's device steps: every device opened, device 0 selected and reset.
inline void openAll(MidiDeviceTable& table) {
    table.Init();
    for (int i = 0; i < table.DeviceCount; ++i) table.AddAndOpen();
    table.SelectAndReset(0);
}

// `count` recording devices opened so, with what the opening sent cleared.
inline std::vector<platform::RecordingMidiOutput*> openRecordingDevices(MidiDeviceTable& table, int count) {
    auto devices = testsupport::installRecordingDevices(count);
    openAll(table);
    for (auto* device : devices) device->clear();
    return devices;
}
