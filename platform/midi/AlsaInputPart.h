// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The input side of the program's sequencer client (AlsaMidiPorts.cpp), called under its lock:
// the port "BeatLoom In", stamped by the sequencer on our queue as each event gets in, and the
// port chosen by name to hear from, connected again whenever a port of that name appears.
#include "MidiInputPort.h"

#include <alsa/asoundlib.h>

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// What the input needs of the client.
struct AlsaClientView {
    snd_seq_t* seq;
    int client;
    int queue;   // ours; -1: none, events are stamped when read
    int64_t queueMinusMonotonicNs;
};

class AlsaInputPart {
public:
    // Creates the port once; false when that failed.
    bool open(const AlsaClientView& c);
    void close(const AlsaClientView& c);
    // Hears from the port of that name (empty: from none) instead of the one chosen before.
    void connectTo(const AlsaClientView& c, const std::string& name);
    // A port appeared or changed: the chosen one is connected when it is there.
    void follow(const AlsaClientView& c);
    // A port (or a whole client) left.
    void left(const snd_seq_addr_t& a, bool wholeClient);

    bool takes(const snd_seq_event_t& ev) const { return port_ >= 0 && ev.dest.port == port_; }
    // An event at our input as a stamped timing message; nothing for any other event, and for
    // our own output coming back (through a patchbay).
    std::optional<StampedMidi> received(const AlsaClientView& c, const snd_seq_event_t& ev);

private:
    int port_ = -1;
    std::string source_;
    std::optional<snd_seq_addr_t> sourceAt_;
    bool toldLoop_ = false;
};

}   // namespace platform
