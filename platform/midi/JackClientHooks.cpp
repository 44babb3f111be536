// SPDX-License-Identifier: GPL-3.0-or-later
#include "JackClientHooks.h"

#include <jack/jack.h>

#include <cstring>

#include <thread>

namespace platform {

// Lets the process cycle call listeners while other threads add and remove them, and lists other
// clients' MIDI ports. A cycle counts itself in before it loads a slot; a removal clears the slot
// first and then waits for the count to reach zero, so the two cannot miss each other.
bool JackCycleListeners::add(JackCycleListener* listener) {
    for (auto& slot : slots_) {
        JackCycleListener* empty = nullptr;
        if (slot.compare_exchange_strong(empty, listener)) return true;
    }
    return false;
}

// Must not be called from within a cycle: it would wait for itself.
void JackCycleListeners::remove(JackCycleListener* listener) {
    for (auto& slot : slots_) {
        JackCycleListener* was = listener;
        slot.compare_exchange_strong(was, nullptr);
    }
    // A cycle that loaded it before has counted itself in first.
    while (inCycle_.load() != 0) std::this_thread::yield();
}

void JackCycleListeners::forEach(const std::function<void(JackCycleListener&)>& tell) {
    for (auto& slot : slots_)
        if (JackCycleListener* listener = slot.load()) tell(*listener);
}

void JackCycleListeners::cycle(jack_client_t* client, const JackCycle& cycle, uint64_t nowNs) {
    inCycle_.fetch_add(1);
    for (auto& slot : slots_)
        if (JackCycleListener* listener = slot.load()) listener->cycle(client, cycle, nowNs);
    inCycle_.fetch_sub(1);
}

std::vector<std::string> otherClientsMidiPorts(jack_client_t* client, unsigned long flags) {
    std::vector<std::string> names;
    // With the colon, a client whose name merely begins with ours is not taken for us.
    const std::string own = std::string(jack_get_client_name(client)) + ":";
    // Null when no port matches, which leaves the list empty.
    if (const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags)) {
        for (const char** p = ports; *p; ++p)
            if (std::strncmp(*p, own.c_str(), own.size()) != 0) names.emplace_back(*p);
        jack_free(ports);
    }
    return names;
}

}   // namespace platform
