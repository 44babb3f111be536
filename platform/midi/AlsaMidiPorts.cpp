// SPDX-License-Identifier: GPL-3.0-or-later
#include "AlsaMidiPorts.h"

#include "SystemPortParts.h"
#include "platform/core/Log.h"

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
struct Destination {
    explicit Destination(std::string portName) : name(std::move(portName)) {}
    const std::string name;
    std::atomic<bool> present{false};
    std::atomic<uint16_t> address{0};   // client << 8 | port
};

uint16_t packed(const snd_seq_addr_t& a) { return uint16_t(a.client << 8 | a.port); }
snd_seq_addr_t unpacked(uint16_t a) { return {uint8_t(a >> 8), uint8_t(a)}; }

// The packed short message as a sequencer event; false for what it cannot carry.
bool toEvent(uint32_t message, snd_seq_event_t& ev) {
    const auto b = shortMessageBytes(message);
    if (shortMessageLength(b[0]) == 0) return false;
    const uint8_t channel = b[0] & 0x0F;
    switch (b[0] & 0xF0) {
    case 0x80:
        snd_seq_ev_set_noteoff(&ev, channel, b[1], b[2]);
        return true;
    case 0x90:
        snd_seq_ev_set_noteon(&ev, channel, b[1], b[2]);
        return true;
    case 0xA0:
        snd_seq_ev_set_keypress(&ev, channel, b[1], b[2]);
        return true;
    case 0xB0:
        snd_seq_ev_set_controller(&ev, channel, b[1], b[2]);
        return true;
    case 0xC0:
        snd_seq_ev_set_pgmchange(&ev, channel, b[1]);
        return true;
    case 0xD0:
        snd_seq_ev_set_chanpress(&ev, channel, b[1]);
        return true;
    case 0xE0:
        snd_seq_ev_set_pitchbend(&ev, channel, ((b[2] << 7) | b[1]) - 8192);
        return true;
    default:
        break;
    }
    switch (b[0]) {
    case 0xF1:
        ev.type = SND_SEQ_EVENT_QFRAME;
        ev.data.control.value = b[1];
        return true;
    case 0xF2:
        ev.type = SND_SEQ_EVENT_SONGPOS;
        ev.data.control.value = (b[2] << 7) | b[1];
        return true;
    case 0xF3:
        ev.type = SND_SEQ_EVENT_SONGSEL;
        ev.data.control.value = b[1];
        return true;
    case 0xF6:
        ev.type = SND_SEQ_EVENT_TUNE_REQUEST;
        return true;
    case 0xF8:
        ev.type = SND_SEQ_EVENT_CLOCK;
        return true;
    case 0xFA:
        ev.type = SND_SEQ_EVENT_START;
        return true;
    case 0xFB:
        ev.type = SND_SEQ_EVENT_CONTINUE;
        return true;
    case 0xFC:
        ev.type = SND_SEQ_EVENT_STOP;
        return true;
    case 0xFE:
        ev.type = SND_SEQ_EVENT_SENSING;
        return true;
    case 0xFF:
        ev.type = SND_SEQ_EVENT_RESET;
        return true;
    default:
        return false;
    }
}

class AlsaMidiOutput;

// "client:port" for a port of another program that plays MIDI and takes subscriptions for
// writing; empty for any other port (the system's timer and announcements, our own watch port).
std::string playableName(snd_seq_client_info_t* client, snd_seq_port_info_t* port) {
    constexpr unsigned wanted = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    constexpr unsigned playing = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTH |
                                 SND_SEQ_PORT_TYPE_APPLICATION;
    if ((snd_seq_port_info_get_capability(port) & wanted) != wanted) return {};
    if ((snd_seq_port_info_get_type(port) & playing) == 0) return {};
    return std::string(snd_seq_client_info_get_name(client)) + ":" + snd_seq_port_info_get_name(port);
}

// The one sequencer client of the program, opened on first use and never destroyed: the send
// path holds plain references into it. Every call is a kernel call that does not wait for
// another program. The mutex keeps the user-interface calls and the watcher apart; a send takes
// it only when it must move the connection, and only when it is free.
//
// The watcher reads the system's announcements: a port or client that leaves takes the ports of
// the devices there with it, and a port of the same name that appears (under any client number)
// is taken again, so that playing goes on without the user choosing the device anew.
class AlsaSequencer {
public:
    static AlsaSequencer& instance() {
        static AlsaSequencer* sequencer = new AlsaSequencer;
        return *sequencer;
    }

    Destination& destination(const std::string& name) { return destinations_[name]; }

    // Empty when there is no sequencer.
    std::optional<std::vector<std::string>> inputPortNames() {
        std::lock_guard lock(mutex_);
        if (!openLocked()) return std::nullopt;
        std::vector<std::string> names;
        forEachInputPort([&](const std::string& name, const snd_seq_addr_t&) {
            names.push_back(name);
            return false;
        });
        return names;
    }

    // Finds the device's port by name and connects ours to it; from then on the device is told
    // when its port goes and comes back. False when the port is not there.
    bool open(AlsaMidiOutput& device);
    // Stops telling the device; our port leaves its destination when no other device sends there.
    void close(AlsaMidiOutput& device);

    // The port by its name again, connected to ours. False when it is not there.
    bool bind(Destination& d) {
        std::lock_guard lock(mutex_);
        return openLocked() && bindLocked(d);
    }
    // The port by its name again, without moving the connection.
    void recheck(Destination& d) {
        std::lock_guard lock(mutex_);
        if (openLocked()) recheckLocked(d);
    }

    bool present(const Destination& d) const { return d.present.load(std::memory_order_acquire); }

    // The 1 ms path.
    MMRESULT send(Destination& d, uint32_t message) {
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
        // Direct, not on a queue: a queue's timer ticks at 1 kHz by default, so scheduling would place a
        // message no closer to its moment than sending it from the 1 ms pass does, and add delay.
        snd_seq_ev_set_direct(&ev);
        const int result = snd_seq_event_output_direct(seq_, &ev);
        if (result >= 0) return MMSYSERR_NOERROR;
        if (result == -EAGAIN || result == -ENOMEM) return MIDIERR_QUEUEFULL;
        if (result == -ENOENT || result == -ENXIO || result == -ENODEV) {
            d.present.store(false, std::memory_order_release);   // the watcher tells why
            return MIDIERR_PORTGONE;
        }
        return MIDIERR_PORTFAILED;
    }

private:
    bool openLocked() {
        if (seq_) return true;
        snd_seq_t* seq = nullptr;
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
            logLine("alsa", "no ALSA sequencer");
            return false;
        }
        snd_seq_set_client_name(seq, kClientName);
        const int port = snd_seq_create_simple_port(
            seq, kPortName, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (port < 0) {
            logLine("alsa", "could not create the output port");
            snd_seq_close(seq);
            return false;
        }
        port_ = port;
        client_ = snd_seq_client_id(seq);
        seq_ = seq;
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
        std::atexit([] { instance().stopWatching(); });
    }

    // Told at the end of the program, so that no announcement is read while it is taken down.
    void stopWatching() {
        if (!watcher_.joinable()) return;
        stopping_.store(true);
        const uint64_t one = 1;
        if (::write(wake_, &one, sizeof one) < 0) {}
        watcher_.join();
    }

    // The watcher's thread: waits without the lock, reads every announcement that is there.
    void watch(std::vector<pollfd>& fds) {
        for (;;) {
            for (pollfd& fd : fds) fd.revents = 0;
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
            if (stopping_.load()) return;
            bool failed = false;
            for (std::size_t i = 0; i + 1 < fds.size(); ++i)
                failed = failed || (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
            if (failed) break;
            std::lock_guard lock(mutex_);
            takeAnnouncementsLocked();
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
            if (ev->source.client == SND_SEQ_CLIENT_SYSTEM) announcedLocked(*ev);
        }
    }

    void announcedLocked(const snd_seq_event_t& ev) {
        switch (ev.type) {
        case SND_SEQ_EVENT_CLIENT_EXIT:
        case SND_SEQ_EVENT_PORT_EXIT: {
            const bool wholeClient = ev.type == SND_SEQ_EVENT_CLIENT_EXIT;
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
            break;
        case SND_SEQ_EVENT_CLIENT_START:
        case SND_SEQ_EVENT_CLIENT_CHANGE:   // a client often takes its name after its ports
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

    // Calls `visit(name, address)` for every playable port of another client, until it
    // answers true.
    template <typename F>
    void forEachInputPort(F visit) {
        snd_seq_client_info_t* client;
        snd_seq_port_info_t* port;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        snd_seq_client_info_set_client(client, -1);
        while (snd_seq_query_next_client(seq_, client) >= 0) {
            const int id = snd_seq_client_info_get_client(client);
            if (id == client_) continue;
            snd_seq_port_info_set_client(port, id);
            snd_seq_port_info_set_port(port, -1);
            while (snd_seq_query_next_port(seq_, port) >= 0) {
                const std::string name = playableName(client, port);
                if (!name.empty() && visit(name, *snd_seq_port_info_get_addr(port))) return;
            }
        }
    }

    // The destinations of the open devices, each once.
    std::vector<Destination*> usedDestinationsLocked() const;
    bool anyMissingLocked() const {
        for (Destination* d : usedDestinationsLocked())
            if (!present(*d)) return true;
        return false;
    }
    // Tells the devices on `d` that their port went (MIDIERR_PORTGONE) or is back, once each.
    void tellLocked(const Destination& d, MMRESULT code);

    std::mutex mutex_;
    DestinationList<Destination> destinations_;
    snd_seq_t* seq_ = nullptr;   // set once, under mutex_; read by send only after a device opened
    int client_ = -1;
    int port_ = -1;
    std::atomic<Destination*> connected_{nullptr};
    Destination* lost_ = nullptr;            // connected when its port went; taken again when back
    std::vector<AlsaMidiOutput*> devices_;   // the open ones
    std::thread watcher_;
    std::atomic<bool> stopping_{false};
    int wake_ = -1;
};

class AlsaMidiOutput : public MidiOutputPort {
public:
    explicit AlsaMidiOutput(const std::string& portName)
        : sequencer_(AlsaSequencer::instance()), destination_(sequencer_.destination(portName)) {}
    ~AlsaMidiOutput() override { close(); }

    std::string name() const override { return destination_.name; }

    MMRESULT open() override {
        if (open_.load()) return MMSYSERR_ALLOCATED;
        if (!sequencer_.open(*this)) return MIDIERR_PORTFAILED;
        open_.store(true, std::memory_order_release);
        return MMSYSERR_NOERROR;
    }

    MMRESULT send(uint32_t message) override {
        if (!open_.load(std::memory_order_acquire)) return MMSYSERR_INVALHANDLE;
        return noted(sequencer_.send(destination_, message));
    }

    MMRESULT reset() override {
        if (!open_.load()) return MMSYSERR_INVALHANDLE;
        if (!sequencer_.bind(destination_)) return MIDIERR_PORTGONE;
        return sendResetMessages(
            [this](uint32_t message) { return noted(sequencer_.send(destination_, message)); });
    }

    void refresh() override {
        if (open_.load()) sequencer_.recheck(destination_);
    }

    void close() override {
        if (!open_.exchange(false)) return;
        sequencer_.close(*this);
    }

    void setStatusReporter(StatusReporter reporter) override { reporter_ = std::move(reporter); }

private:
    friend class AlsaSequencer;

    void report(MMRESULT code) {
        if (reporter_) reporter_(code);
    }

    // A full queue is told once, when it starts dropping, and its end when a send goes out again.
    MMRESULT noted(MMRESULT result) {
        if (result == MIDIERR_QUEUEFULL) {
            if (!queueFull_.exchange(true, std::memory_order_relaxed)) report(MIDIERR_QUEUEFULL);
        } else if (result == MMSYSERR_NOERROR && queueFull_.load(std::memory_order_relaxed)) {
            if (queueFull_.exchange(false, std::memory_order_relaxed)) report(MMSYSERR_NOERROR);
        }
        return result;
    }

    AlsaSequencer& sequencer_;
    Destination& destination_;
    std::atomic<bool> open_{false};
    std::atomic<bool> queueFull_{false};
    bool toldGone_ = false;   // AlsaSequencer::mutex_
    StatusReporter reporter_;
};

bool AlsaSequencer::open(AlsaMidiOutput& device) {
    std::lock_guard lock(mutex_);
    if (!openLocked() || !bindLocked(device.destination_)) return false;
    device.toldGone_ = false;
    device.queueFull_.store(false);
    devices_.push_back(&device);
    return true;
}

void AlsaSequencer::close(AlsaMidiOutput& device) {
    std::lock_guard lock(mutex_);
    std::erase(devices_, &device);
    Destination& d = device.destination_;
    for (const AlsaMidiOutput* other : devices_)
        if (&other->destination_ == &d) return;
    if (lost_ == &d) lost_ = nullptr;
    if (connected_.load() != &d) return;
    const snd_seq_addr_t a = unpacked(d.address.load());
    snd_seq_disconnect_to(seq_, port_, a.client, a.port);
    connected_.store(nullptr, std::memory_order_release);
}

std::vector<Destination*> AlsaSequencer::usedDestinationsLocked() const {
    std::vector<Destination*> used;
    for (AlsaMidiOutput* device : devices_)
        if (std::find(used.begin(), used.end(), &device->destination_) == used.end())
            used.push_back(&device->destination_);
    return used;
}

void AlsaSequencer::tellLocked(const Destination& d, MMRESULT code) {
    const bool gone = code != MMSYSERR_NOERROR;
    for (AlsaMidiOutput* device : devices_) {
        if (&device->destination_ != &d || device->toldGone_ == gone) continue;
        device->toldGone_ = gone;
        device->queueFull_.store(false, std::memory_order_relaxed);
        device->report(code);
    }
}

}   // namespace

MidiApi alsaMidiApi() {
    return systemPortApi<AlsaMidiOutput>([] { return AlsaSequencer::instance().inputPortNames(); },
                                         "no ALSA sequencer");
}

}   // namespace platform
