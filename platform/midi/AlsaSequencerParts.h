// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the sequencer client takes from ALSA besides its own calls: the timer it asks for, the
// names of the ports it plays to, short messages as events.
#include <alsa/asoundlib.h>

#include <cstdint>
#include <string>

namespace platform {

// Whether the kernel offers the high-resolution timer. A queue asked for a timer that is not
// there runs on the system timer (4 ms ticks) and still names the one asked for.
bool haveHighResolutionTimer();
// Puts `queue` on the high-resolution timer at `ticksPerSecond`; true when it took it as asked.
bool setHighResolutionTimer(snd_seq_t* seq, int queue, unsigned ticksPerSecond);

inline uint16_t packed(const snd_seq_addr_t& a) { return uint16_t(a.client << 8 | a.port); }
inline snd_seq_addr_t unpacked(uint16_t a) { return {uint8_t(a >> 8), uint8_t(a)}; }

// "client:port" for a port of another program that plays MIDI and takes subscriptions for
// writing; empty for any other port (the system's timer and announcements, our own watch port).
std::string playableName(snd_seq_client_info_t* client, snd_seq_port_info_t* port);

// "client:port" for a port of another program that gives MIDI and takes subscriptions for
// reading; empty for any other port.
std::string readableName(snd_seq_client_info_t* client, snd_seq_port_info_t* port);

// A timing event (clock, start, continue, stop, song position) as a packed short message; false
// for any other event.
bool fromTimingEvent(const snd_seq_event_t& ev, uint32_t& message);

using PortNamer = std::string (*)(snd_seq_client_info_t*, snd_seq_port_info_t*);

// Calls `visit(name, address)` for every port of another program (not `ownClient`, not the
// system) that `nameOf` names, until it answers true.
template <typename F>
void forEachPortOf(snd_seq_t* seq, int ownClient, PortNamer nameOf, F visit) {
    snd_seq_client_info_t* client;
    snd_seq_port_info_t* port;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq, client) >= 0) {
        const int id = snd_seq_client_info_get_client(client);
        if (id == ownClient || id == SND_SEQ_CLIENT_SYSTEM) continue;
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq, port) >= 0) {
            const std::string name = nameOf(client, port);
            if (!name.empty() && visit(name, *snd_seq_port_info_get_addr(port))) return;
        }
    }
}

// The packed short message as a sequencer event; false for what it cannot carry.
bool toEvent(uint32_t message, snd_seq_event_t& ev);

}   // namespace platform
