// SPDX-License-Identifier: GPL-3.0-or-later
#include "SystemMidiOutput.h"

#include "SystemPortParts.h"
#include "platform/core/MonotonicClock.h"

#include <algorithm>

namespace platform {

// The backend keeps the destination for the whole run, so the reference outlives the device.
SystemMidiOutput::SystemMidiOutput(SystemPortBackend& backend, const std::string& portName)
    : backend_(backend), destination_(backend.destination(portName)) {}

SystemMidiOutput::~SystemMidiOutput() { close(); }

MMRESULT SystemMidiOutput::open() {
    if (open_.load()) return MMSYSERR_ALLOCATED;
    toldGone_ = false;
    // Cleared before the backend opens: from then on its thread may tell this device that the port
    // went, and clearing later would wipe that out.
    queue_.store(0);
    if (!backend_.open(*this)) return MIDIERR_PORTFAILED;
    open_.store(true, std::memory_order_release);
    return MMSYSERR_NOERROR;
}

MMRESULT SystemMidiOutput::send(uint32_t message) { return sendStamped(message, monotonicNowNs()); }

MMRESULT SystemMidiOutput::sendStamped(uint32_t message, uint64_t stampNs) {
    if (!open_.load(std::memory_order_acquire)) return MMSYSERR_INVALHANDLE;
    return noted(backend_.send(destination_, message, stampNs));
}

// At once, after what is scheduled was dropped: no note comes after the silence.
MMRESULT SystemMidiOutput::reset() {
    if (!open_.load()) return MMSYSERR_INVALHANDLE;
    // When the port cannot be made ready, its code is the answer and none of the reset messages is
    // sent.
    if (const MMRESULT ready = backend_.prepareReset(destination_); ready != MMSYSERR_NOERROR) return ready;
    return sendResetMessages(
        [this](uint32_t message) { return noted(backend_.send(destination_, message, std::nullopt)); });
}

void SystemMidiOutput::refresh() {
    if (open_.load()) backend_.refresh(destination_);
}

void SystemMidiOutput::close() {
    // The exchange lets one caller through, so the backend is told once, and a close before the
    // destructor's is harmless.
    if (!open_.exchange(false)) return;
    backend_.close(*this);
}

void SystemMidiOutput::tellGone() {
    if (toldGone_) return;
    toldGone_ = true;
    // Ends a full-queue episode silently; otherwise its end would report success over the lost
    // port.
    queue_.store(0);
    report(MIDIERR_PORTGONE);
}

void SystemMidiOutput::tellBack() {
    if (!toldGone_) return;
    toldGone_ = false;
    queue_.store(0);
    report(MMSYSERR_NOERROR);
}

void SystemMidiOutput::tellQueueFull() {
    if (!toldGone_) refused();
}

void SystemMidiOutput::refused() {
    // The exchange also throws away a running calm time, so the wait starts over; only the step
    // from 0 is reported.
    if (queue_.exchange(kFullNoRoom) == 0) report(MIDIERR_QUEUEFULL);
}

uint64_t SystemMidiOutput::tellQueueState(uint64_t nowNs) {
    uint64_t since = queue_.load();
    if (since <= kFullNoRoom) return 0;
    // With messages getting in since 50 ms, a look at 60 ms answers 70 ms; from 70 ms on the end
    // is told.
    if (nowNs < since + kQueueCalmNs) return since + kQueueCalmNs;
    // A send refused meanwhile keeps the episode.
    if (queue_.compare_exchange_strong(since, 0)) report(MMSYSERR_NOERROR);
    return 0;
}

MMRESULT SystemMidiOutput::noted(SystemPortBackend::Sent sent) {
    if (sent.code == MIDIERR_QUEUEFULL) {
        refused();
    } else if (sent.code == MMSYSERR_NOERROR && queue_.load(std::memory_order_relaxed) != 0) {
        const uint64_t now = monotonicNowNs();
        uint64_t noRoom = kFullNoRoom;
        // Only the first success after a refusal swaps the marker for a start time, kept above the
        // marker's own value, and wakes the backend's thread. Later successes leave that time
        // alone and may themselves tell the end.
        if (sent.showsRoom && queue_.compare_exchange_strong(noRoom, std::max(now, kFullNoRoom + 1)))
            backend_.wakeForQueueState();
        else
            tellQueueState(now);
    }
    return sent.code;
}

}   // namespace platform
