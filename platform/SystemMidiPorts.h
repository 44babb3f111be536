#pragma once
// The system's MIDI output ports (devices 1 and up), asked per RtMidi API.
#include "MidiOutputPort.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One MIDI API as the enumeration sees it. outputPortNames throws when the API cannot be used
// (no /dev/snd/seq, no JACK server); makePort builds the device for one listed port.
struct MidiApi {
    std::function<std::vector<std::string>()> outputPortNames;
    std::function<std::unique_ptr<MidiOutputPort>(const std::string& portName)> makePort;
};

// Every port of every API, in the order given; an API that fails contributes no ports.
std::vector<std::unique_ptr<MidiOutputPort>> collectMidiOutputPorts(const std::vector<MidiApi>& apis);

// ALSA sequencer, then JACK (which lists ports only while a server runs).
std::vector<MidiApi> systemMidiApis();

// The built-in synthesizer, then the system's ports: the device list when no test replaced it.
std::vector<std::unique_ptr<MidiOutputPort>> systemMidiOutputPorts();

}  // namespace platform
