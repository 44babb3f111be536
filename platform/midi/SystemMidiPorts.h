// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system's MIDI output ports (devices 1 and up), asked per MIDI API.
#include "MidiOutputPort.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A port as the device list keeps it: which API it came from and its name there, so that a
// rescan can tell the ports it already has from new ones.
struct ListedPort {
    std::size_t api;
    std::string name;
    std::unique_ptr<MidiOutputPort> port;
};

// Every port of every API, in the order given; an API that fails contributes no ports, and so
// does a port that `known` says is listed already.
using KnownPort = std::function<bool(std::size_t api, const std::string& name)>;
std::vector<ListedPort> collectMidiOutputPorts(const std::vector<MidiApi>& apis, const KnownPort& known = {});

// ALSA sequencer, then JACK (which lists ports only while a server runs).
std::vector<MidiApi> systemMidiApis();

// Stops the APIs' threads that report changes of state, for the program's end.
void stopSystemMidiThreads();

}   // namespace platform
