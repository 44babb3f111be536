// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What rides on the program's one JACK client besides its MIDI out (the transport): a listener
// called in every process cycle, and work run on the client's own thread with the client.
#include "JackMidiDelivery.h"

#include <jack/types.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class JackCycleListener {
public:
    // The process thread, every cycle of a client the listener was told of (clientOpened), with
    // the cycle's times: nothing here locks or allocates.
    virtual void cycle(jack_client_t* client, const JackCycle& cycle, uint64_t nowNs) = 0;
    // The client's thread, once a client is open and running (again, after a server restart).
    virtual void clientOpened(jack_client_t* client) = 0;
    // The client's thread, after ports came, went or were connected. True to be asked again a
    // little later (a port that refused a connection: its program may not run yet).
    virtual bool portsChanged(jack_client_t*) { return false; }

protected:
    ~JackCycleListener() = default;   // lives for the whole run
};

// The listeners of the one client (JackMidiClient.cpp): slots taken and freed without locks, so
// that the process thread calls them while others come and go.
class JackCycleListeners {
public:
    bool add(JackCycleListener* listener);   // false when every slot is taken
    // From its return on, no cycle calls the listener.
    void remove(JackCycleListener* listener);
    // Not on the process thread.
    void forEach(const std::function<void(JackCycleListener&)>& tell);
    // The process thread.
    void cycle(jack_client_t* client, const JackCycle& cycle, uint64_t nowNs);

private:
    std::array<std::atomic<JackCycleListener*>, 4> slots_{};
    std::atomic<int> inCycle_{0};
};

// A few listeners (the transport, the MIDI input); false when there are too many. Any thread;
// from the return of the removal on, no cycle calls the listener.
bool addJackCycleListener(JackCycleListener* listener);
void removeJackCycleListener(JackCycleListener* listener);

// Runs `task` on the client's thread with the client, opened if a server runs. False when none
// runs or it did not answer within 100 ms (the task may still run later then).
bool withJackClient(std::function<void(jack_client_t*)> task);
// The same without waiting: false when the client's thread has too much to do already.
bool postToJackClient(std::function<void(jack_client_t*)> task);

// The MIDI ports of the other clients whose flags include `flags` (JackPortIsInput: where we can
// play to; JackPortIsOutput: what we can listen to). Asked for every time: JACK 1 keeps answering
// jack_port_by_name for a port that has gone.
std::vector<std::string> otherClientsMidiPorts(jack_client_t* client, unsigned long flags);

}   // namespace platform
