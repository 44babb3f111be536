// SPDX-License-Identifier: GPL-3.0-or-later
#include "AlsaMidiPorts.h"

#include "Log.h"
#include "SystemPortParts.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {
namespace {

constexpr const char* kClientName = "BeatLoom";
constexpr const char* kPortName = "BeatLoom Out";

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

// The one sequencer client of the program, opened on first use and kept for the run. Every call
// is a kernel call that does not wait for another program; the mutex keeps the user-interface
// calls apart, and a send takes it only when it must move the connection.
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

    // Looks the port up by its name and connects ours to it. False when it is not there.
    bool bind(Destination& d) {
        std::lock_guard lock(mutex_);
        if (!openLocked()) return false;
        std::optional<snd_seq_addr_t> found;
        forEachInputPort([&](const std::string& name, const snd_seq_addr_t& a) {
            if (name == d.name) found = a;
            return found.has_value();
        });
        if (!found) {
            logLine("alsa", "port not found: " + d.name);
            d.present.store(false, std::memory_order_release);
            if (connected_.load() == &d) connected_.store(nullptr);
            return false;
        }
        d.address.store(packed(*found), std::memory_order_release);
        d.present.store(true, std::memory_order_release);
        if (connected_.load() == &d) connected_.store(nullptr);   // the address may have changed
        return connectLocked(d);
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
        snd_seq_ev_set_direct(&ev);
        const int result = snd_seq_event_output_direct(seq_, &ev);
        if (result >= 0) return MMSYSERR_NOERROR;
        if (result == -EAGAIN) return MIDIERR_QUEUEFULL;
        if (result == -ENOENT || result == -ENXIO || result == -ENODEV) {
            d.present.store(false, std::memory_order_release);   // looked for again on refresh and reset
            return MIDIERR_PORTGONE;
        }
        return MIDIERR_PORTFAILED;
    }

    // The device stopped using `d`.
    void release(Destination& d) {
        std::lock_guard lock(mutex_);
        if (connected_.load() != &d) return;
        const snd_seq_addr_t a = unpacked(d.address.load());
        snd_seq_disconnect_to(seq_, port_, a.client, a.port);
        connected_.store(nullptr);
    }

private:
    bool openLocked() {
        if (seq_) return true;
        snd_seq_t* seq = nullptr;
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0) {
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
        return true;
    }

    // Calls `visit(name, address)` for every MIDI port of another client that takes
    // subscriptions for writing, until it answers true.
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
                constexpr unsigned wanted = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
                if ((snd_seq_port_info_get_capability(port) & wanted) != wanted) continue;
                // Only what plays MIDI: not the system's timer and announcement ports.
                constexpr unsigned playing = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTH |
                                             SND_SEQ_PORT_TYPE_APPLICATION;
                if ((snd_seq_port_info_get_type(port) & playing) == 0) continue;
                const std::string name = std::string(snd_seq_client_info_get_name(client)) + ":" +
                                         snd_seq_port_info_get_name(port);
                if (visit(name, *snd_seq_port_info_get_addr(port))) return;
            }
        }
    }

    // Moves our port's connection to `d`.
    bool connectLocked(Destination& d) {
        const Destination* old = connected_.load();
        if (old == &d) return true;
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

    std::mutex mutex_;
    DestinationList<Destination> destinations_;
    snd_seq_t* seq_ = nullptr;   // set once, under mutex_; read by send only after a device opened
    int client_ = -1;
    int port_ = -1;
    std::atomic<const Destination*> connected_{nullptr};
};

class AlsaMidiOutput : public MidiOutputPort {
public:
    explicit AlsaMidiOutput(const std::string& portName)
        : sequencer_(AlsaSequencer::instance()), destination_(sequencer_.destination(portName)) {}
    ~AlsaMidiOutput() override { close(); }

    std::string name() const override { return destination_.name; }

    MMRESULT open() override {
        if (open_.load()) return MMSYSERR_ALLOCATED;
        if (!sequencer_.bind(destination_)) return MIDIERR_PORTFAILED;
        gone_ = false;
        open_.store(true, std::memory_order_release);
        return MMSYSERR_NOERROR;
    }

    MMRESULT send(uint32_t message) override {
        if (!open_.load(std::memory_order_acquire)) return MMSYSERR_INVALHANDLE;
        return sequencer_.send(destination_, message);
    }

    MMRESULT reset() override {
        if (!open_.load()) return MMSYSERR_INVALHANDLE;
        if (!lookAgain()) return MIDIERR_PORTGONE;
        return sendResetMessages([this](uint32_t message) { return sequencer_.send(destination_, message); });
    }

    void refresh() override {
        if (open_.load()) lookAgain();
    }

    void close() override {
        if (!open_.exchange(false)) return;
        sequencer_.release(destination_);
    }

    void setStatusReporter(StatusReporter reporter) override { reporter_ = std::move(reporter); }

private:
    // The port by its name again (it may have gone, or come back under another number); tells
    // when that changed.
    bool lookAgain() {
        const bool there = sequencer_.bind(destination_);
        if (there == !gone_) return there;
        gone_ = !there;
        if (reporter_) reporter_(there ? MMSYSERR_NOERROR : MIDIERR_PORTGONE);
        return there;
    }

    AlsaSequencer& sequencer_;
    Destination& destination_;
    std::atomic<bool> open_{false};
    bool gone_ = false;   // user-interface thread
    StatusReporter reporter_;
};

}   // namespace

MidiApi alsaMidiApi() {
    return systemPortApi<AlsaMidiOutput>([] { return AlsaSequencer::instance().inputPortNames(); },
                                         "no ALSA sequencer");
}

}   // namespace platform
