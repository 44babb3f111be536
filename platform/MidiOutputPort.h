#pragma once
// One MIDI output device behind the numbered services of MidiOut.h. The built-in synthesizer,
// the system's ports and the tests' recording device each implement it.
#include "MidiOut.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class MidiOutputPort {
public:
    virtual ~MidiOutputPort() = default;
    virtual std::string name() const = 0;   // product name; cut to 31 characters by the caller
    virtual MMRESULT open() = 0;
    // Called on the 1 ms path: no blocking, no allocation.
    virtual void send(uint32_t message) = 0;
    virtual MMRESULT reset() = 0;
    virtual void close() = 0;
};

// Replaces the device list (tests use the recording device); the system's devices are otherwise
// enumerated on first use. Closes and drops the devices that were there.
void installMidiOutputPorts(std::vector<std::unique_ptr<MidiOutputPort>> ports);
// Closes every open device (the program calls it when it ends).
void closeAllMidiOutputPorts();

}  // namespace platform
