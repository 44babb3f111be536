// SPDX-License-Identifier: GPL-3.0-or-later
#include "AlsaMidiPorts.h"

#include "AlsaInputPart.h"
#include "AlsaMidiInput.h"
#include "AlsaQueuePart.h"
#include "AlsaSequencerParts.h"
#include "SystemMidiOutput.h"
#include "SystemPortParts.h"
#include "platform/core/Log.h"
#include "platform/core/MonotonicClock.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr const char* kClientName = "BeatLoom";
constexpr const char* kPortName = "BeatLoom Out";
constexpr const char* kWatchPortName = "BeatLoom Watch";

// What devices send to, by port name. The address is looked up by name on open, refresh and
// reset, since client numbers change as programs come and go.
struct Destination : SystemPortDestination {
    using SystemPortDestination::SystemPortDestination;
    std::atomic<bool> present{false};
    std::atomic<uint16_t> address{0};   // client << 8 | port
};

// The one sequencer client of the program, opened on first use and never destroyed: the send
// path holds plain references into it. Every call is a kernel call that does not wait for
// another program. The mutex keeps the user-interface calls and the watcher apart; a send takes
// it only when it must move the connection, and only when it is free.
//
// The watcher reads the system's announcements: a port or client that leaves takes the ports of
// the devices there with it, and a port of the same name that appears (under any client number)
// is taken again, so that playing goes on without the user choosing the device anew.
// Where the input port's timing messages go (below).
void inputArrived(const StampedMidi& m);

class AlsaSequencer final : public SystemPortBackend {
public:
    static AlsaSequencer& instance() {
        static AlsaSequencer* sequencer = new AlsaSequencer;
        return *sequencer;
    }

    SystemPortDestination& destination(const std::string& name) override { return destinations_[name]; }

    // Empty when there is no sequencer: the ports we can play to, and those we can hear from.
    std::optional<std::vector<std::string>> inputPortNames() { return portNames(playableName); }
    std::optional<std::vector<std::string>> sourcePortNames() { return portNames(readableName); }

    // Finds the device's port by name and connects ours to it; from then on the device is told
    // when its port goes and comes back. False when the port is not there.
    bool open(SystemMidiOutput& device) override;
    // Stops telling the device; our port leaves its destination when no other device sends there.
    void close(SystemMidiOutput& device) override;

    // The port by its name again, connected to ours, and what is scheduled dropped.
    MMRESULT prepareReset(SystemPortDestination& d) override {
        {
            std::lock_guard lock(mutex_);
            if (!openLocked() || !bindLocked(of(d))) return MIDIERR_PORTGONE;
        }
        queue_.dropPending();
        return MMSYSERR_NOERROR;
    }
    // The port by its name again, without moving the connection.
    // Without the watcher a send after the calm tells it.
    void wakeForQueueState() override {
        const uint64_t one = 1;
        if (watching_.load(std::memory_order_acquire) && ::write(wake_, &one, sizeof one) < 0) {}
    }
    void refresh(SystemPortDestination& d) override {
        std::lock_guard lock(mutex_);
        if (openLocked()) recheckLocked(of(d));
    }

    // "BeatLoom In" (AlsaInputPart.h), under the same lock as the rest.
    bool openInput() {
        std::lock_guard lock(mutex_);
        return openLocked() && input_.open(viewLocked());
    }
    void closeInput() {
        std::lock_guard lock(mutex_);
        if (seq_) input_.close(viewLocked());
    }
    void connectInputTo(const std::string& name) {
        std::lock_guard lock(mutex_);
        if (seq_) input_.connectTo(viewLocked(), name);
    }

    bool present(const Destination& d) const { return d.present.load(std::memory_order_acquire); }

    // The 1 ms path. With a stamp (CLOCK_MONOTONIC, at most kLatencyNs ago; an older one counts as
    // that old) the message is scheduled on our queue (AlsaQueuePart) to reach the receiver
    // kLatencyNs after it; without one, or without the queue, it goes at once. Only a direct send
    // that got in shows that the receiver takes messages again.
    Sent send(SystemPortDestination& to, uint32_t message, std::optional<uint64_t> stampNs) override {
        bool direct = true;
        const MMRESULT code = send(of(to), message, stampNs, direct);
        return {code, direct};
    }

    MMRESULT send(Destination& d, uint32_t message, std::optional<uint64_t> stampNs, bool& direct) {
        if (!present(d)) return MIDIERR_PORTGONE;
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        if (!toEvent(message, ev)) return MMSYSERR_INVALPARAM;
        if (connected_.load(std::memory_order_acquire) != &d) {
            std::unique_lock lock(mutex_, std::try_to_lock);
            if (!lock.owns_lock() || !connectLocked(d))
                return present(d) ? MIDIERR_QUEUEFULL : MIDIERR_PORTGONE;
        }
        snd_seq_ev_set_source(&ev, port_);
        snd_seq_ev_set_subs(&ev);
        // While the receiver's queue is full, sends go directly: each one tells whether it got in.
        const bool scheduled = stampNs && queue_.id() >= 0 && !receiverFull_.load(std::memory_order_acquire);
        direct = !scheduled;
        if (scheduled)
            queue_.schedule(ev, *stampNs);
        else
            snd_seq_ev_set_direct(&ev);
        const int result = snd_seq_event_output_direct(seq_, &ev);
        if (result >= 0) {
            if (!scheduled && receiverFull_.load(std::memory_order_relaxed))
                receiverFull_.store(false, std::memory_order_release);
            return MMSYSERR_NOERROR;
        }
        if (result == -EAGAIN || result == -ENOMEM) {
            // Our own room for scheduled events is full: the next sends find out directly.
            if (scheduled) receiverFull_.store(true, std::memory_order_release);
            return MIDIERR_QUEUEFULL;
        }
        if (result == -ENOENT || result == -ENXIO || result == -ENODEV) {
            d.present.store(false, std::memory_order_release);   // the watcher tells why
            return MIDIERR_PORTGONE;
        }
        return MIDIERR_PORTFAILED;
    }

private:
    static Destination& of(SystemPortDestination& d) { return static_cast<Destination&>(d); }
    static Destination& of(const SystemMidiOutput& device) { return of(device.destination()); }

    bool openLocked() {
        if (seq_) return true;
        snd_seq_t* seq = nullptr;
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
            logLine("alsa", "no ALSA sequencer");
            return false;
        }
        snd_seq_set_client_name(seq, kClientName);
        // Writable for the sequencer's reports of scheduled events the receiver had no room for;
        // nobody can subscribe to write to it.
        const int port = snd_seq_create_simple_port(
            seq, kPortName, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_WRITE,
            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (port < 0) {
            logLine("alsa", "could not create the output port");
            snd_seq_close(seq);
            return false;
        }
        port_ = port;
        client_ = snd_seq_client_id(seq);
        seq_ = seq;
        queue_.start(seq_, kClientName);
        startWatchingLocked();
        return true;
    }

    // Without the watcher a port that left is still looked for when the menu opens or the
    // device is chosen.
    void startWatchingLocked() {
        // Offered to nobody: only the system writes to it, and only because we asked.
        const int watchPort = snd_seq_create_simple_port(seq_, kWatchPortName,
                                                         SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                         SND_SEQ_PORT_TYPE_APPLICATION);
        if (watchPort < 0 ||
            snd_seq_connect_from(seq_, watchPort, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0) {
            logLine("alsa", "cannot follow the system's announcements; ports that leave are noticed late");
            return;
        }
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        const int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
        if (wake_ < 0 || count <= 0) return;
        std::vector<pollfd> fds(std::size_t(count) + 1);
        snd_seq_poll_descriptors(seq_, fds.data(), unsigned(count), POLLIN);
        fds.back() = {wake_, POLLIN, 0};
        watcher_ = std::thread([this, fds = std::move(fds)]() mutable { watch(fds); });
        watching_.store(true, std::memory_order_release);
        std::atexit([] { instance().stopWatching(); });
    }

public:
    // Told at the end of the program, so that no announcement is read while it is taken down.
    void stopWatching() {
        if (!watcher_.joinable()) return;
        stopping_.store(true);
        const uint64_t one = 1;
        if (::write(wake_, &one, sizeof one) < 0) {}
        watcher_.join();
    }

private:
    // The watcher's thread: waits without the lock, reads every announcement that is there.
    // Also tells the end of a full queue when it is due (SystemMidiOutput::tellQueueState).
    void watch(std::vector<pollfd>& fds) {
        uint64_t queueCheckAtNs = 0;
        for (;;) {
            for (pollfd& fd : fds) fd.revents = 0;
            const uint64_t now = monotonicNowNs();
            const int timeoutMs = queueCheckAtNs == 0
                                      ? -1
                                      : int((std::max(queueCheckAtNs, now) - now) / 1'000'000) + 1;
            if (::poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR) break;
            // The stop is looked at only after the wake is taken: woken by an announcement, the
            // read may take the stop's wake too, and the next poll would wait for good.
            uint64_t woken = 0;
            if (::read(wake_, &woken, sizeof woken) < 0) {}
            if (stopping_.load()) return;
            bool failed = false;
            for (std::size_t i = 0; i + 1 < fds.size(); ++i)
                failed = failed || (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
            if (failed) break;
            std::lock_guard lock(mutex_);
            takeAnnouncementsLocked();
            queueCheckAtNs = 0;
            for (SystemMidiOutput* device : devices_) {
                const uint64_t at = device->tellQueueState(monotonicNowNs());
                if (at != 0 && (queueCheckAtNs == 0 || at < queueCheckAtNs)) queueCheckAtNs = at;
            }
        }
        logLine("alsa", "the sequencer's announcements cannot be read any more");
    }

    void takeAnnouncementsLocked() {
        for (;;) {
            snd_seq_event_t* ev = nullptr;
            const int result = snd_seq_event_input(seq_, &ev);
            if (result == -ENOSPC) {   // some were lost while we were busy: look at every port
                logLine("alsa", "announcements overflowed; looking for every port again");
                for (Destination* d : usedDestinationsLocked()) recheckLocked(*d);
                continue;
            }
            if (result < 0 || !ev) return;
            if (input_.takes(*ev)) {
                if (const auto m = input_.received(viewLocked(), *ev)) inputArrived(*m);
            } else if (ev->source.client == SND_SEQ_CLIENT_SYSTEM) {
                announcedLocked(*ev);
            }
        }
    }

    void announcedLocked(const snd_seq_event_t& ev) {
        switch (ev.type) {
        case SND_SEQ_EVENT_CLIENT_EXIT:
        case SND_SEQ_EVENT_PORT_EXIT: {
            const bool wholeClient = ev.type == SND_SEQ_EVENT_CLIENT_EXIT;
            input_.left(ev.data.addr, wholeClient);
            for (Destination* d : usedDestinationsLocked()) {
                const snd_seq_addr_t a = unpacked(d->address.load());
                // Not only the present ones: a send may have found out first.
                if (a.client == ev.data.addr.client && (wholeClient || a.port == ev.data.addr.port))
                    loseLocked(*d);
            }
            break;
        }
        case SND_SEQ_EVENT_PORT_UNSUBSCRIBED: {
            // Someone took our connection away (a patchbay); our own moves leave connected_ first.
            Destination* d = connected_.load();
            const snd_seq_connect_t& c = ev.data.connect;
            if (d && c.sender.client == client_ && c.sender.port == port_ &&
                packed(c.dest) == d->address.load() && !subscribedLocked(c.dest))
                loseLocked(*d);
            break;
        }
        case SND_SEQ_EVENT_PORT_START:
        case SND_SEQ_EVENT_PORT_CHANGE:
            if (anyMissingLocked()) offeredLocked(ev.data.addr);
            input_.follow(viewLocked());
            break;
        case SND_SEQ_EVENT_BOUNCE: {
            // A scheduled event (quoted whole) that did not get in where its port still is: the
            // receiver's queue is full. What is scheduled after it is dropped instead of left to
            // fail, and sends go directly until one gets in again.
            Destination* d = connected_.load();
            if (!d || receiverFull_.load() || ev.data.ext.len < sizeof(snd_seq_event_t)) break;
            const auto* quoted = static_cast<const snd_seq_event_t*>(ev.data.ext.ptr);
            if (packed(quoted->dest) != d->address.load() || nameAtLocked(quoted->dest).empty()) break;
            receiverFull_.store(true, std::memory_order_release);
            queue_.dropPending();
            tellFullLocked(*d);
            break;
        }
        case SND_SEQ_EVENT_CLIENT_START:
        case SND_SEQ_EVENT_CLIENT_CHANGE:   // a client often takes its name after its ports
            input_.follow(viewLocked());
            if (anyMissingLocked()) {
                snd_seq_port_info_t* port;
                snd_seq_port_info_alloca(&port);
                snd_seq_port_info_set_client(port, ev.data.addr.client);
                snd_seq_port_info_set_port(port, -1);
                while (snd_seq_query_next_port(seq_, port) >= 0)
                    offeredLocked(*snd_seq_port_info_get_addr(port));
            }
            break;
        default:
            break;
        }
    }

    // A port appeared or changed: a device whose port is gone takes it when the name is its own.
    void offeredLocked(const snd_seq_addr_t& a) {
        if (a.client == client_) return;
        const std::string name = nameAtLocked(a);
        if (name.empty()) return;
        for (Destination* d : usedDestinationsLocked())
            if (!present(*d) && d->name == name) regainLocked(*d, a);
    }

    // The name of the playable port at `a`; empty when there is none.
    std::string nameAtLocked(const snd_seq_addr_t& a) {
        snd_seq_client_info_t* client;
        snd_seq_port_info_t* port;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        if (snd_seq_get_any_client_info(seq_, a.client, client) < 0) return {};
        if (snd_seq_get_any_port_info(seq_, a.client, a.port, port) < 0) return {};
        return playableName(client, port);
    }

    bool subscribedLocked(const snd_seq_addr_t& dest) {
        snd_seq_port_subscribe_t* subscription;
        snd_seq_port_subscribe_alloca(&subscription);
        const snd_seq_addr_t sender{uint8_t(client_), uint8_t(port_)};
        snd_seq_port_subscribe_set_sender(subscription, &sender);
        snd_seq_port_subscribe_set_dest(subscription, &dest);
        return snd_seq_get_port_subscription(seq_, subscription) == 0;
    }

    // Where the port of `d` is now: where it was if that port still has the name, else the first
    // port of that name.
    std::optional<snd_seq_addr_t> findLocked(const Destination& d) {
        const snd_seq_addr_t was = unpacked(d.address.load());
        if (present(d) && nameAtLocked(was) == d.name) return was;
        std::optional<snd_seq_addr_t> found;
        forEachInputPort([&](const std::string& name, const snd_seq_addr_t& a) {
            if (name == d.name) found = a;
            return found.has_value();
        });
        return found;
    }

    // Looks for the port of `d` and tells its devices what was found. False when it is not there.
    bool recheckLocked(Destination& d) {
        const std::optional<snd_seq_addr_t> found = findLocked(d);
        if (!found) {
            logLine("alsa", "port not found: " + d.name);
            loseLocked(d);
            return false;
        }
        if (!present(d) || packed(*found) != d.address.load()) {
            if (connected_.load() == &d) {   // to the old address
                connected_.store(nullptr, std::memory_order_release);
                lost_ = &d;
            }
            regainLocked(d, *found);
        }
        return present(d);
    }

    bool bindLocked(Destination& d) { return recheckLocked(d) && connectLocked(d); }

    void loseLocked(Destination& d) {
        d.present.store(false, std::memory_order_release);
        if (connected_.load() == &d) {
            connected_.store(nullptr, std::memory_order_release);
            lost_ = &d;
            queue_.dropPending();   // not for the port that takes the name next
        }
        tellLocked(d, MIDIERR_PORTGONE);
    }

    // The port of `d` is at `a` again; ours goes back to it when it was connected there.
    void regainLocked(Destination& d, const snd_seq_addr_t& a) {
        d.address.store(packed(a), std::memory_order_release);
        if (lost_ == &d && !connectLocked(d)) return;
        d.present.store(true, std::memory_order_release);
        tellLocked(d, MMSYSERR_NOERROR);
    }

    // Moves our port's connection to `d`.
    bool connectLocked(Destination& d) {
        Destination* old = connected_.load();
        if (old == &d) return true;
        lost_ = nullptr;
        connected_.store(nullptr, std::memory_order_release);
        if (old) {
            queue_.waitForPending();
            const snd_seq_addr_t a = unpacked(old->address.load());
            snd_seq_disconnect_to(seq_, port_, a.client, a.port);
        }
        const snd_seq_addr_t a = unpacked(d.address.load());
        const int result = snd_seq_connect_to(seq_, port_, a.client, a.port);
        if (result < 0 && result != -EBUSY) {
            logLine("alsa", "could not connect to " + d.name + ": " + snd_strerror(result));
            d.present.store(false, std::memory_order_release);
            return false;
        }
        connected_.store(&d, std::memory_order_release);
        return true;
    }

    std::optional<std::vector<std::string>> portNames(PortNamer nameOf) {
        std::lock_guard lock(mutex_);
        if (!openLocked()) return std::nullopt;
        std::vector<std::string> names;
        forEachPort(nameOf, [&](const std::string& name, const snd_seq_addr_t&) {
            names.push_back(name);
            return false;
        });
        return names;
    }

    template <typename F>
    void forEachPort(PortNamer nameOf, F visit) {
        forEachPortOf(seq_, client_, nameOf, visit);
    }
    template <typename F>
    void forEachInputPort(F visit) {
        forEachPort(playableName, visit);
    }
    AlsaClientView viewLocked() const { return {seq_, client_, queue_.id(), queue_.queueMinusMonotonicNs()}; }


    // The destinations of the open devices, each once.
    std::vector<Destination*> usedDestinationsLocked() const;
    bool anyMissingLocked() const {
        for (Destination* d : usedDestinationsLocked())
            if (!present(*d)) return true;
        return false;
    }
    // Tells the devices on `d` that their port went (MIDIERR_PORTGONE) or is back, once each.
    void tellLocked(const Destination& d, MMRESULT code);
    // Tells the devices on `d` that the receiver's queue is full, once per episode.
    void tellFullLocked(const Destination& d);

    std::mutex mutex_;
    DestinationList<Destination> destinations_;
    snd_seq_t* seq_ = nullptr;   // set once, under mutex_; read by send only after a device opened
    int client_ = -1;
    int port_ = -1;
    std::atomic<Destination*> connected_{nullptr};
    Destination* lost_ = nullptr;              // connected when its port went; taken again when back
    std::vector<SystemMidiOutput*> devices_;   // the open ones
    AlsaQueuePart queue_;
    std::atomic<bool> receiverFull_{false};   // sends go directly until one gets in
    std::thread watcher_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> watching_{false};
    int wake_ = -1;
    AlsaInputPart input_;
};

class AlsaMidiInput final : public MidiInputPort {
public:
    bool open() override { return AlsaSequencer::instance().openInput(); }
    void close() override { AlsaSequencer::instance().closeInput(); }
    std::optional<std::vector<std::string>> sourcePorts() override {
        return AlsaSequencer::instance().sourcePortNames();
    }
    void connectTo(const std::string& port) override { AlsaSequencer::instance().connectInputTo(port); }
    void arrived(const StampedMidi& m) { queue_.push(m); }
};

AlsaMidiInput& theInput() {
    static AlsaMidiInput* input = new AlsaMidiInput;   // the watcher may push to it at the end
    return *input;
}

void inputArrived(const StampedMidi& m) { theInput().arrived(m); }

bool AlsaSequencer::open(SystemMidiOutput& device) {
    std::lock_guard lock(mutex_);
    if (!openLocked() || !bindLocked(of(device))) return false;
    devices_.push_back(&device);
    return true;
}

void AlsaSequencer::close(SystemMidiOutput& device) {
    std::lock_guard lock(mutex_);
    std::erase(devices_, &device);
    Destination& d = of(device);
    for (const SystemMidiOutput* other : devices_)
        if (&other->destination() == &d) return;
    if (lost_ == &d) lost_ = nullptr;
    if (connected_.load() != &d) return;
    queue_.waitForPending();   // the last words (a Stop, notes off) still reach it
    const snd_seq_addr_t a = unpacked(d.address.load());
    snd_seq_disconnect_to(seq_, port_, a.client, a.port);
    connected_.store(nullptr, std::memory_order_release);
}

std::vector<Destination*> AlsaSequencer::usedDestinationsLocked() const {
    std::vector<Destination*> used;
    for (SystemMidiOutput* device : devices_)
        if (std::find(used.begin(), used.end(), &of(*device)) == used.end()) used.push_back(&of(*device));
    return used;
}

void AlsaSequencer::tellFullLocked(const Destination& d) {
    for (SystemMidiOutput* device : devices_)
        if (&device->destination() == &d) device->tellQueueFull();
}

void AlsaSequencer::tellLocked(const Destination& d, MMRESULT code) {
    for (SystemMidiOutput* device : devices_) {
        if (&device->destination() != &d) continue;
        if (code == MMSYSERR_NOERROR)
            device->tellBack();
        else
            device->tellGone();
    }
}

}   // namespace

void stopAlsaWatcher() { AlsaSequencer::instance().stopWatching(); }

MidiInputPort& alsaMidiInput() { return theInput(); }

MidiApi alsaMidiApi() {
    return systemPortApi([]() -> SystemPortBackend& { return AlsaSequencer::instance(); },
                         [] { return AlsaSequencer::instance().inputPortNames(); }, "no ALSA sequencer");
}

}   // namespace platform
