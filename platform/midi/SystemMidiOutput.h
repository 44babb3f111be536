// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One device on a port of the system, for both systems: its backend (the ALSA sequencer, the
// JACK client) sends and connects, the device keeps what it has told its reporter: that its
// port went or is back, that its receiver takes nothing now, or again.
//
// A full queue is told once, when a send is first refused; its end once messages have got in
// again for kQueueCalmNs without one refused, from the backend's thread (or by a send after that
// time). So a queue that fills again at once (a flood, a receiver that keeps falling behind)
// stays one message on the status line instead of flickering, and the line clears soon after
// messages go out again.
#include "MidiOutputPort.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

constexpr uint64_t kQueueCalmNs = 20'000'000;

// What the backend keeps per port name for the whole run; its own kind adds the address.
struct SystemPortDestination {
    explicit SystemPortDestination(std::string portName) : name(std::move(portName)) {}
    const std::string name;
};

class SystemMidiOutput;

class SystemPortBackend {
public:
    struct Sent {
        MMRESULT code;
        bool showsRoom;   // a success that shows the receiver takes messages again
    };

    virtual SystemPortDestination& destination(const std::string& name) = 0;
    // Finds the device's port and connects ours to it; from then on the device is told when its
    // port goes and comes back. False when that failed.
    virtual bool open(SystemMidiOutput& device) = 0;
    virtual void close(SystemMidiOutput& device) = 0;
    // The 1 ms path. Without a stamp the message goes at once; a stamp before now is kept up to
    // the backend's own latency back (an earlier one counts as that late).
    virtual Sent send(SystemPortDestination& d, uint32_t message, std::optional<uint64_t> stampNs) = 0;
    // Before a reset's messages: the port again, and nothing scheduled left to sound after them.
    virtual MMRESULT prepareReset(SystemPortDestination& d) = 0;
    virtual void refresh(SystemPortDestination& d) = 0;
    // The 1 ms path, never blocking: a device waits for kQueueCalmNs to tell a full queue's end;
    // the backend's thread then calls its tellQueueState.
    virtual void wakeForQueueState() = 0;
    // As MidiOutputPort::outputLatencyNs, for the backend's ports.
    virtual uint64_t outputLatencyNs() const { return 0; }

protected:
    ~SystemPortBackend() = default;   // the backends live for the whole run
};

class SystemMidiOutput : public MidiOutputPort {
public:
    SystemMidiOutput(SystemPortBackend& backend, const std::string& portName);
    ~SystemMidiOutput() override;

    std::string name() const override { return destination_.name; }
    MMRESULT open() override;
    MMRESULT send(uint32_t message) override;
    MMRESULT sendStamped(uint32_t message, uint64_t stampNs) override;
    MMRESULT reset() override;
    void refresh() override;
    void close() override;
    void setStatusReporter(StatusReporter reporter) override { reporter_ = std::move(reporter); }
    uint64_t outputLatencyNs() const override { return backend_.outputLatencyNs(); }

    // For the backend, under the lock it keeps its open devices with.
    SystemPortDestination& destination() const { return destination_; }
    bool toldGone() const { return toldGone_; }
    void tellGone();
    void tellBack();
    // The receiver's queue is full, found other than by a send (unless the port is gone).
    void tellQueueFull();
    // Tells the end of a full queue when it is due; else when to look again (0: never).
    uint64_t tellQueueState(uint64_t nowNs);

private:
    MMRESULT noted(SystemPortBackend::Sent sent);
    void refused();
    void report(MMRESULT code) {
        if (reporter_) reporter_(code);
    }

    SystemPortBackend& backend_;
    SystemPortDestination& destination_;
    std::atomic<bool> open_{false};
    // 0: not full; kFullNoRoom: told full, nothing got in since; else when messages began to get
    // in again, with none refused since.
    static constexpr uint64_t kFullNoRoom = 1;
    std::atomic<uint64_t> queue_{0};
    bool toldGone_ = false;   // the backend's lock
    StatusReporter reporter_;
};

}   // namespace platform
