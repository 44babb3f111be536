// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the JACK devices send to, and which devices are open on it (JackMidiClient.cpp). The
// worker tells the devices on a port that it went or is back through this list; devices open and
// close on any thread, so it has a lock of its own, never held over a call into the server.
#include "SystemMidiOutput.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace platform {

// What devices send to, by port name.
struct JackDestination : SystemPortDestination {
    using SystemPortDestination::SystemPortDestination;
    // The client generation in which the port was found and may be sent to; 0: not found.
    std::atomic<uint64_t> foundIn{0};
};

class JackOpenDevices {
public:
    void attach(SystemMidiOutput* device);
    void detach(SystemMidiOutput* device);

    bool anyOn(const JackDestination& d);
    bool anyGone();
    void reportGone(const std::function<bool(const JackDestination&)>& which);
    void reportBack(const JackDestination& d);
    uint64_t tellQueueStates();   // when to look again; 0: not needed

private:
    std::mutex mutex_;
    std::vector<SystemMidiOutput*> devices_;   // the open devices
};

}   // namespace platform
