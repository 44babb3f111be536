// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One MIDI output device behind the numbered services of MidiOut.h. The built-in synthesizer,
// the system's ports (SystemMidiOutput.h) and the tests' recording device each implement it.
//
// A send may move the connection. The system's ports share one output port per system, which
// is connected to the device that is sent to: opening a device connects it, and a send to an
// open device that is not connected now moves the connection there. On ALSA the send itself
// moves it (AlsaSequencer::send, when the sequencer's lock is free; else it is refused as a
// full queue), on JACK the client's worker does, woken by the send (JackMidiClient::followSends);
// the message waits in the queue meanwhile.
#include "MidiCodes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class MidiOutputPort {
public:
    // Any thread; never blocks. Tells that the device changed state on its own (output lost,
    // back again, ready after connecting in the background): the code is what a reset would
    // answer now.
    using StatusReporter = std::function<void(MMRESULT code)>;

    virtual ~MidiOutputPort() = default;
    virtual std::string name() const = 0;   // product name; cut to 31 characters by the caller
    // The calls below but send run on the user-interface thread: none of them may wait for a
    // server for more than 100 ms.
    virtual MMRESULT open() = 0;
    // Called on the 1 ms path: no blocking, no allocation. An error code when the message
    // cannot go out (the device is gone, its queue is full); it is dropped then.
    virtual MMRESULT send(uint32_t message) = 0;
    // As send, for a message whose moment was `stampNs` (CLOCK_MONOTONIC), a little before now:
    // a device that places its messages in time places it there. The others send it now.
    virtual MMRESULT sendStamped(uint32_t message, uint64_t stampNs) {
        (void)stampNs;
        return send(message);
    }
    // From a message's stamp to its being heard at the receiver, constant for the device (0 where
    // it goes out at once). Any thread; never blocks.
    virtual uint64_t outputLatencyNs() const { return 0; }
    // Silences the device. A device whose server went away looks for its port again first.
    virtual MMRESULT reset() = 0;
    virtual void close() = 0;
    // The device menu is about to open: a device that is gone may look for its port again.
    virtual void refresh() {}
    // Set once, before open.
    virtual void setStatusReporter(StatusReporter reporter) { (void)reporter; }
};

// One source of system ports (the ALSA sequencer, JACK). outputPortNames lists the ports it
// offers now, within 100 ms, and throws when the API cannot be used (no /dev/snd/seq, no JACK
// server); makePort builds the device for one listed port.
struct MidiApi {
    std::function<std::vector<std::string>()> outputPortNames;
    std::function<std::unique_ptr<MidiOutputPort>(const std::string& portName)> makePort;
};

}   // namespace platform
