// SPDX-License-Identifier: GPL-3.0-or-later
// Another program on a JACK server, in a process of its own so that the client it leaves behind
// when the server dies is not counted as ours: one MIDI input "in" of the client
// "beatloom-soak-peer" (JACK_DEFAULT_SERVER names the server, which may be starting). It prints
// "ready" once its port is up, then the count of note-ons heard so far whenever it changes; it
// ends when its server goes away or the reader of its output does.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

std::atomic<long> noteOns{0};
std::atomic<bool> serverGone{false};
jack_port_t* input = nullptr;

int process(jack_nframes_t frames, void*) {
    void* buffer = jack_port_get_buffer(input, frames);
    const uint32_t count = jack_midi_get_event_count(buffer);
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) == 0 && event.size == 3 &&
            (event.buffer[0] & 0xF0) == 0x90 && event.buffer[2] != 0)
            noteOns.fetch_add(1, std::memory_order_relaxed);
    }
    return 0;
}

}   // namespace

int main() {
    // The library's lines about its server's death would fill the benchmark's output.
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    // The server may still be starting.
    jack_client_t* client = nullptr;
    for (int tries = 0; !client && tries < 500; ++tries) {
        client = jack_client_open("beatloom-soak-peer", JackNoStartServer, nullptr);
        if (!client) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!client) return 1;
    input = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client, process, nullptr);
    jack_on_shutdown(
        client, [](void*) { serverGone = true; }, nullptr);
    if (!input || jack_activate(client) != 0) return 1;
    if (std::printf("ready\n") < 0 || std::fflush(stdout) != 0) return 1;
    long told = 0;
    while (!serverGone) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const long heard = noteOns.load(std::memory_order_relaxed);
        if (heard == told) continue;
        told = heard;
        if (std::printf("%ld\n", heard) < 0 || std::fflush(stdout) != 0) break;   // the reader is gone
    }
    // A client whose server died is left as it is; the process ends with it.
    if (!serverGone) jack_client_close(client);
    return 0;
}
