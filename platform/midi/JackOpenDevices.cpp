// SPDX-License-Identifier: GPL-3.0-or-later
#include "JackOpenDevices.h"

#include "platform/core/MonotonicClock.h"

namespace platform {

// The list is walked under the same mutex, so once detach has returned, no walk here still uses
// that device.
void JackOpenDevices::attach(SystemMidiOutput* device) {
    std::lock_guard lock(mutex_);
    devices_.push_back(device);
}

void JackOpenDevices::detach(SystemMidiOutput* device) {
    std::lock_guard lock(mutex_);
    std::erase(devices_, device);
}

// Destinations are matched by address, so `d` must be the very object the device refers to, not an
// equal copy.
bool JackOpenDevices::anyOn(const JackDestination& d) {
    std::lock_guard lock(mutex_);
    for (const SystemMidiOutput* device : devices_)
        if (&device->destination() == &d) return true;
    return false;
}

// `which` runs with the lock held. The cast is unchecked: every attached device must have a
// JackDestination.
void JackOpenDevices::reportGone(const std::function<bool(const JackDestination&)>& which) {
    std::lock_guard lock(mutex_);
    for (SystemMidiOutput* device : devices_)
        if (which(static_cast<const JackDestination&>(device->destination()))) device->tellGone();
}

bool JackOpenDevices::anyGone() {
    std::lock_guard lock(mutex_);
    for (const SystemMidiOutput* device : devices_)
        if (device->toldGone()) return true;
    return false;
}

// Returns the earliest nonzero time the devices gave, or 0 if none did: answers of 0, 900 and 500
// give 500.
uint64_t JackOpenDevices::tellQueueStates() {
    std::lock_guard lock(mutex_);
    uint64_t next = 0;
    for (SystemMidiOutput* device : devices_) {
        const uint64_t at = device->tellQueueState(monotonicNowNs());
        if (at != 0 && (next == 0 || at < next)) next = at;
    }
    return next;
}

void JackOpenDevices::reportBack(const JackDestination& d) {
    std::lock_guard lock(mutex_);
    for (SystemMidiOutput* device : devices_)
        if (&device->destination() == &d) device->tellBack();
}

}   // namespace platform
