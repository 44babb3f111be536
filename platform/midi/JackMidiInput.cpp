// SPDX-License-Identifier: GPL-3.0-or-later
#include "JackMidiInput.h"

#include "JackClientHooks.h"
#include "platform/core/Log.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>

namespace platform {
namespace {

constexpr const char* kInName = "BeatLoom In";
constexpr const char* kOutName = "BeatLoom Out";

class JackMidiInput final : public MidiInputPort, private JackCycleListener {
public:
    bool open() override {
        wanted_.store(true);
        if (!listening_.exchange(true)) addJackCycleListener(this);
        auto done = std::make_shared<std::atomic<bool>>(false);
        withJackClient([this, done](jack_client_t* c) { done->store(registerOn(c)); });
        return done->load();
    }

    void close() override {
        wanted_.store(false);
        postToJackClient([this](jack_client_t* c) {
            if (jack_port_t* in = in_.exchange(nullptr)) {
                // The process thread may be reading it: unregistered once no cycle can be.
                removeJackCycleListener(this);
                jack_port_unregister(c, in);
                addJackCycleListener(this);
            }
        });
    }

    std::optional<std::vector<std::string>> sourcePorts() override {
        auto names = std::make_shared<std::vector<std::string>>();
        if (!withJackClient(
                [names](jack_client_t* c) { *names = otherClientsMidiPorts(c, JackPortIsOutput); }))
            return std::nullopt;
        return *names;
    }

    void connectTo(const std::string& port) override {
        {
            std::lock_guard lock(mutex_);
            source_ = port;
        }
        postToJackClient([this](jack_client_t* c) { follow(c); });
    }

private:
    // The client's thread.
    bool registerOn(jack_client_t* c) {
        if (!in_.load()) {
            jack_port_t* in = jack_port_register(c, kInName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
            if (!in) {
                logLine("jack", "could not register the input port");
                return false;
            }
            in_.store(in);
        }
        follow(c);
        return true;
    }

    // The client's thread: connected to the chosen port, if it is there; and whether our own
    // output comes back in. False when the port is there but refused.
    bool follow(jack_client_t* c) {
        jack_port_t* in = in_.load();
        if (!in) return true;
        std::string source;
        {
            std::lock_guard lock(mutex_);
            source = source_;
        }
        // The port chosen before lets go; what a patchbay connected stays.
        if (!made_.empty() && made_ != source) jack_disconnect(c, made_.c_str(), jack_port_name(in));
        made_ = source;
        // A source not there yet is looked for again: a server may tell of a port before it can
        // be found, and tells nothing more.
        bool made = source.empty() || jack_port_connected_to(in, source.c_str());
        // Just let go of by its port, which is likely on its way out: a link asked for to a port
        // the server has removed makes PipeWire's libjack report a shutdown. Looked at again a
        // little later, when the port has gone or stays.
        const bool justLost = !made && joined_ == source;
        joined_ = made ? source : "";
        if (!made && !justLost && jack_port_by_name(c, source.c_str())) {
            const int result = jack_connect(c, source.c_str(), jack_port_name(in));
            made = result == 0 || result == EEXIST;
        }
        const std::string own = std::string(jack_get_client_name(c)) + ":" + kOutName;
        const bool looped = jack_port_connected_to(in, own.c_str());
        if (looped && !looped_.load()) logLine("jack", "our own output is connected to our input: ignored");
        looped_.store(looped);
        return made;
    }

    void clientOpened(jack_client_t* c) override {
        // A new client (after a server restart) has no port or connection of ours yet.
        in_.store(nullptr);
        made_.clear();
        joined_.clear();
        if (wanted_.load()) registerOn(c);
    }
    bool portsChanged(jack_client_t* c) override { return !follow(c); }

    void cycle(jack_client_t*, const JackCycle& cycle, uint64_t nowNs) override {
        jack_port_t* in = in_.load(std::memory_order_acquire);
        if (!in || cycle.frames == 0) return;
        void* buffer = jack_port_get_buffer(in, cycle.frames);
        if (!buffer || looped_.load(std::memory_order_relaxed)) return;
        const bool timed = cycle.periodUs > 0;
        const double startNs = (cycle.startUs + cycle.monotonicMinusJackUs) * 1000.0;
        const double frameNs = cycle.periodUs * 1000.0 / cycle.frames;
        const uint32_t count = jack_midi_get_event_count(buffer);
        for (uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t e;
            if (jack_midi_event_get(&e, buffer, i) != 0 || e.size == 0 || !isTimingMessage(e.buffer[0]))
                continue;
            uint32_t message = e.buffer[0];
            if (e.buffer[0] == 0xF2) {
                if (e.size < 3) continue;
                message |= uint32_t(e.buffer[1] & 0x7F) << 8 | uint32_t(e.buffer[2] & 0x7F) << 16;
            }
            const uint64_t stamp = timed ? uint64_t(startNs + frameNs * e.time) : nowNs;
            queue_.push({message, stamp});
        }
    }

    std::atomic<jack_port_t*> in_{nullptr};
    std::atomic<bool> wanted_{false}, listening_{false}, looped_{false};
    std::mutex mutex_;   // source_
    std::string source_;
    std::string made_;     // the client's thread: the port chosen when it last connected
    std::string joined_;   // ... and the one connected to at the last look ("": none)
};

}   // namespace

MidiInputPort& jackMidiInput() {
    static JackMidiInput* input = new JackMidiInput;   // never destroyed: the client's thread may use it
    return *input;
}

}   // namespace platform
