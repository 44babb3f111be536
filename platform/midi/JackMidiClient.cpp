// SPDX-License-Identifier: GPL-3.0-or-later
#include "JackMidiPorts.h"

#include "JackClientHooks.h"
#include "JackClientWorker.h"
#include "JackMemoryLock.h"
#include "JackMidiDelivery.h"
#include "JackOpenDevices.h"
#include "JackServerGone.h"
#include "SystemMidiOutput.h"
#include "SystemPortParts.h"
#include "platform/core/Log.h"
#include "platform/core/MonotonicClock.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace platform {
namespace {

constexpr const char* kClientName = "BeatLoom MIDI";
constexpr const char* kPortName = "BeatLoom Out";
// A message that has not gone out this long after its send is dropped: it would sound late.
constexpr uint64_t kHoldNs = 100'000'000;
constexpr uint64_t kRecheckNs = 50'000'000;
// How often a connection not yet made is looked at: often at first, then now and then (a
// program that never starts running).
constexpr uint64_t kLinkPollNs = 2'000'000;
constexpr uint64_t kLinkSlowPollNs = 50'000'000;
constexpr uint64_t kLinkFastPollForNs = 200'000'000;
// Our own cycles that must run over a completed connection before it counts as made: PipeWire
// completes it before it has set up all that carries the data.
constexpr uint64_t kLinkSettleCycles = 2;
constexpr uint64_t kServerRetryNs = 250'000'000;

class JackMidiClient;

// What the process and shutdown callbacks of one client are given. Never freed while that
// client's threads can run: deleted once the client is closed, kept for good with a client that
// is left unclosed.
struct ClientSide {
    ClientSide(JackMidiClient& o, jack_client_t* c, jack_port_t* p) : owner(o), client(c), out(p) {}
    JackMidiClient& owner;
    jack_client_t* const client;
    jack_port_t* const out;
    // Cleared before anything of the client is torn down; the process callback then touches
    // neither its port nor the queue.
    std::atomic<bool> live{true};
    std::atomic<int> inCallback{0};
    // Set once the listeners have been told of this client: until then they may still hold the
    // ports of the one before (after a server restart), which the cycle must not reach.
    std::atomic<bool> listenersTold{false};

    // Any thread but the process thread: from its return on, no callback of this client
    // touches its port or the queue.
    void retire() {
        live.store(false);
        // A cycle is short; a thread stuck in one for a second is never let on again anyway.
        for (int i = 0; i < 10000 && inCallback.load() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
};

using Destination = JackDestination;

// The one JACK client of the program. Every call into the server runs on its worker thread; the
// callers wait for an answer at most kServerWait (JackClientWorker). It is never destroyed: a
// worker stuck in a frozen server must not hold up the end of the program.
class JackMidiClient final : public SystemPortBackend {
public:
    static JackMidiClient& instance() {
        static JackMidiClient* client = new JackMidiClient;
        return *client;
    }

    SystemPortDestination& destination(const std::string& name) override { return destinations_[name]; }

    // Empty when the server cannot be reached in time.
    std::optional<std::vector<std::string>> inputPortNames() {
        auto answer = worker_.call<std::optional<std::vector<std::string>>>(
            [this] { return listInputPorts(); });
        return answer ? *answer : std::nullopt;
    }

    // Opens the client if needed (a dead one is replaced), finds the port by name and connects
    // ours to it. False when that failed or took too long.
    bool bind(Destination& d) {
        auto answer = worker_.call<bool>([this, &d] { return bindOnWorker(d); });
        return answer && *answer;
    }

    bool usable(const Destination& d) const {
        return alive_.load(std::memory_order_acquire) &&
               d.foundIn.load(std::memory_order_acquire) == generation_.load(std::memory_order_acquire);
    }
    bool connectedTo(const Destination& d) const {
        return usable(d) && connected_.load(std::memory_order_acquire) == &d;
    }

    // The 1 ms path. A message that got in shows that the queue has room again. A destination
    // not connected yet is the worker's to connect.
    Sent send(SystemPortDestination& to, uint32_t message, std::optional<uint64_t> stampNs) override {
        Destination& d = of(to);
        if (!usable(d)) return {MIDIERR_PORTGONE, false};
        if (shortMessageLength(uint8_t(message)) == 0) return {MMSYSERR_INVALPARAM, false};
        const uint64_t now = monotonicNowNs();
        // A stamp a period and kMostLateNs back is heard as soon as the next cycle can: a
        // followed step found late (the first one after a start, seen only once it came)
        // goes out then, not a period after it was sent. Older stamps count as that late, so
        // the hold never drops them.
        const uint64_t at = stampNs ? std::clamp(*stampNs, now - outputLatencyNs(), now) : now;
        if (!delivery_.push({&d, message, at})) return {MIDIERR_QUEUEFULL, false};
        if (connected_.load(std::memory_order_acquire) != &d &&
            wanted_.exchange(&d, std::memory_order_acq_rel) != &d)
            worker_.wake();
        return {MMSYSERR_NOERROR, true};
    }

    bool open(SystemMidiOutput& device) override {
        devices_.attach(&device);
        if (bind(of(device))) return true;
        devices_.detach(&device);
        return false;
    }

    void close(SystemMidiOutput& device) override {
        devices_.detach(&device);
        release(of(device));
    }

    MMRESULT prepareReset(SystemPortDestination& to) override {
        Destination& d = of(to);
        if (connectedTo(d)) return MMSYSERR_NOERROR;
        const bool wasUsable = usable(d);
        if (bind(d)) return MMSYSERR_NOERROR;
        return wasUsable ? MIDIERR_PORTFAILED : MIDIERR_PORTGONE;
    }

    // A message is heard one period and kMostLateNs after its stamp (JackMidiDelivery).
    uint64_t outputLatencyNs() const override {
        return uint64_t(periodUs_.load(std::memory_order_relaxed)) * 1000 + kMostLateNs;
    }

    void wakeForQueueState() override {
        queueCheck_.store(true, std::memory_order_release);
        worker_.wake();
    }

    void refresh(SystemPortDestination& to) override {
        if (!usable(of(to))) bind(of(to));
    }

    bool addListener(JackCycleListener* listener) {
        if (!listeners_.add(listener)) return false;
        // A client already running is told at once, on its thread.
        worker_.post([this, listener] {
            if (client_ && alive_.load()) listener->clientOpened(client_);
        });
        return true;
    }
    void removeListener(JackCycleListener* listener) {
        listeners_.remove(listener);
        // Nor does the worker, once what it runs now is done.
        if (!worker_.onWorker()) worker_.call<bool>([] { return true; });
    }
    bool withClient(std::function<void(jack_client_t*)> task, bool wait) {
        auto run = [this, task = std::move(task)] {
            if (!ensureClient()) return false;
            task(client_);
            return true;
        };
        if (!wait) return worker_.post([run] { run(); });
        const auto answer = worker_.call<bool>(run);
        return answer && *answer;
    }

private:
    static Destination& of(SystemPortDestination& d) { return static_cast<Destination&>(d); }
    static Destination& of(const SystemMidiOutput& device) { return of(device.destination()); }

    // A device stopped using `d`: our port no longer needs to be connected to it.
    void release(Destination& d) {
        worker_.post([this, &d] {
            Destination* wanted = &d;
            wanted_.compare_exchange_strong(wanted, nullptr);
            if ((connected_.load() != &d && linking_ != &d) || !client_) return;
            if (devices_.anyOn(d)) return;
            jack_disconnect(client_, jack_port_name(out_), d.name.c_str());
            forgetConnection();
        });
    }

    JackMidiClient() {
        std::thread([this] { work(); }).detach();
    }

    void work() {
        worker_.takeThread();
        uint64_t recheckAtNs = 0;
        uint64_t retryAtNs = 0;
        uint64_t queueAtNs = 0;
        for (;;) {
            uint64_t wakeAtNs = 0;
            uint64_t linkAtNs = 0;
            if (linking_) {
                const uint64_t now = monotonicNowNs();
                linkAtNs = now + (now - linkingSinceNs_ < kLinkFastPollForNs ? kLinkPollNs : kLinkSlowPollNs);
            }
            for (const uint64_t at : {recheckAtNs, retryAtNs, queueAtNs, linkAtNs})
                if (at != 0 && (wakeAtNs == 0 || at < wakeAtNs)) wakeAtNs = at;
            worker_.waitUntil(wakeAtNs);
            closeIfDead();
            worker_.runRequests();
            // JACK 1 tells of a port going away while it can still be found, and of one coming
            // while it cannot yet: look again a little later. A port that is there but refuses
            // us yet is looked at again likewise.
            const uint64_t now = monotonicNowNs();
            if (portsChanged_.exchange(false)) {
                forgetVanishedPorts();
                findReturnedPorts();
                connectionsChanged_.store(true);
                recheckAtNs = now + kRecheckNs;
            } else if (recheckAtNs != 0 && now >= recheckAtNs) {
                forgetVanishedPorts();
                recheckAtNs = findReturnedPorts() ? now + kRecheckNs : 0;
                connectionsChanged_.store(true);
            }
            // While an open device waits for a server that went away, ask for one now and then.
            if (!client_ && devices_.anyGone()) {
                if (retryAtNs == 0 || now >= retryAtNs) {
                    if (ensureClient() && findReturnedPorts()) recheckAtNs = now + kRecheckNs;
                    retryAtNs = client_ ? 0 : now + kServerRetryNs;
                }
            } else {
                retryAtNs = 0;
            }
            if (connectionsChanged_.exchange(false) && client_) {
                bool again = false;
                listeners_.forEach([&](JackCycleListener& l) { again |= l.portsChanged(client_); });
                if (again && recheckAtNs == 0) recheckAtNs = now + kRecheckNs;
            }
            settleLink();
            followSends();
            if (queueCheck_.exchange(false) || (queueAtNs != 0 && now >= queueAtNs))
                queueAtNs = devices_.tellQueueStates();
        }
    }

    // Worker only.
    bool ensureClient() {
        closeIfDead();
        if (client_) return true;
        jack_status_t status{};
        jack_client_t* client = jack_client_open(kClientName, JackNoStartServer, &status);
        if (!client) {
            logLine("jack", "no JACK server to connect to (status " + std::to_string(int(status)) + ")");
            return false;
        }
        jack_port_t* out = jack_port_register(client, kPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (!out) {
            logLine("jack", "could not register the output port");
            jack_client_close(client);
            return false;
        }
        auto* side = new ClientSide(*this, client, out);
        jack_set_process_callback(client, &JackMidiClient::process, side);
        // The plain callback: PipeWire's libjack calls no other when its daemon goes away.
        jack_on_shutdown(client, &JackMidiClient::shutdown, side);
        jack_set_port_registration_callback(client, &JackMidiClient::portRegistered, this);
        jack_set_port_connect_callback(client, &JackMidiClient::portConnected, this);
        forgetConnection();
        generation_.fetch_add(1, std::memory_order_acq_rel);
        current_.store(side);
        alive_.store(true, std::memory_order_release);
        JackLockScope lockScope;
        if (jack_activate(client) != 0) {
            // Closed before any other client is made: its thread may have run already.
            logLine("jack", "could not activate the client");
            alive_.store(false, std::memory_order_release);
            current_.store(nullptr);
            side->retire();
            jack_client_close(client);
            delete side;
            return false;
        }
        if (lockScope.lockAsked()) {
            // What the process callback reads: this object (with the queue), its side and the
            // library's client and port, of which a page each is enough to stay resident.
            const auto at = [](const void* p, std::size_t size) {
                return MemoryRange{reinterpret_cast<uintptr_t>(p), reinterpret_cast<uintptr_t>(p) + size};
            };
            lockRealtimeMemory(
                client, {at(this, sizeof *this), at(side, sizeof *side), at(client, 4096), at(out, 4096)});
        }
        out_ = out;
        client_ = client;
        listeners_.forEach([client](JackCycleListener& l) { l.clientOpened(client); });
        side->listenersTold.store(true, std::memory_order_release);
        return true;
    }

    // Worker only. The server went away: every device found in this client is gone now.
    void closeIfDead() {
        if (!client_ || alive_.load(std::memory_order_acquire)) return;
        logLine("jack", "the JACK server went away");
        forgetConnection();
        const uint64_t dead = generation_.load();
        devices_.reportGone([dead](const Destination& d) { return d.foundIn.load() == dead; });
        ClientSide* side = current_.exchange(nullptr);
        if (side) side->retire();
        // Closed only where that is safe (JackServerGone.h); else it is left open, with that
        // server's sockets and shared memory, and its side with it: its threads may still run.
        if (deadJackClientClosable()) {
            jack_client_close(client_);
            delete side;
        }
        client_ = nullptr;
        out_ = nullptr;
    }

    std::optional<std::vector<std::string>> listInputPorts() {
        if (!ensureClient()) return std::nullopt;
        return otherInputPorts();
    }

    std::vector<std::string> otherInputPorts() { return otherClientsMidiPorts(client_, JackPortIsInput); }

    bool portExists(const std::string& name) {
        const auto names = otherInputPorts();
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    bool bindOnWorker(Destination& d) {
        if (!ensureClient()) return false;
        if (!portExists(d.name)) {
            logLine("jack", "port not found: " + d.name);
            d.foundIn.store(0, std::memory_order_release);
            return false;
        }
        if (connectOnWorker(d) == Link::Refused) return false;
        // Opening waits a little for the server to complete it; messages sent before that wait
        // for it in the queue.
        for (int i = 0; i < 15 && linking_ == &d; ++i) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(kLinkPollNs));
            settleLink();
        }
        d.foundIn.store(generation_.load(), std::memory_order_release);
        wanted_.store(&d, std::memory_order_release);
        devices_.reportBack(d);
        return true;
    }

    // Where a connection stands. The process thread sends only over a connection the server has
    // completed: PipeWire returns from jack_connect before it has, and what is written into the
    // port until then reaches nobody.
    enum class Link { Refused, Linking, Connected };

    Link connectOnWorker(Destination& d) {
        const char* own = jack_port_name(out_);
        const Destination* old = connected_.load(std::memory_order_acquire);
        if (old == &d) return Link::Connected;
        if (linking_ == &d) return settleLink() ? Link::Connected : Link::Linking;
        connected_.store(nullptr, std::memory_order_release);
        if (old) jack_disconnect(client_, own, old->name.c_str());
        if (linking_) jack_disconnect(client_, own, linking_->name.c_str());
        linking_ = nullptr;
        const int result = jack_connect(client_, own, d.name.c_str());
        if (result != 0 && result != EEXIST) {
            logLine("jack", "could not connect to " + d.name);
            return Link::Refused;
        }
        linking_ = &d;
        linkingSinceNs_ = monotonicNowNs();
        completedAtCycle_.reset();
        return settleLink() ? Link::Connected : Link::Linking;
    }

    // Worker only. True when the connection being made counts as made now: the server has
    // completed it and our port has run over it since. A destination lost before is back from
    // then on.
    bool settleLink() {
        Destination* d = linking_;
        if (!d || !client_) return false;
        if (!completedAtCycle_) {
            if (!jack_port_connected_to(out_, d->name.c_str())) return false;
            completedAtCycle_ = cycles_.load(std::memory_order_acquire);
        }
        if (cycles_.load(std::memory_order_acquire) < *completedAtCycle_ + kLinkSettleCycles) return false;
        linking_ = nullptr;
        connected_.store(d, std::memory_order_release);
        if (!usable(*d)) markBack(*d);
        return true;
    }

    // Worker only. Neither connected nor being connected.
    void forgetConnection() {
        connected_.store(nullptr, std::memory_order_release);
        linking_ = nullptr;
    }

    // Worker only. A port a device lost may be sent to again.
    void markBack(Destination& d) {
        logLine("jack", "port is back: " + d.name);
        d.foundIn.store(generation_.load(), std::memory_order_release);
        devices_.reportBack(d);
    }

    // A send asked for a destination that is not connected (another device is sent to now).
    void followSends() {
        Destination* want = wanted_.load(std::memory_order_acquire);
        if (!client_ || !want || want == connected_.load() || want == linking_ || !usable(*want)) return;
        connectOnWorker(*want);
    }

    // Some port was unregistered; ports we send to that no longer exist are gone.
    void forgetVanishedPorts() {
        if (!client_ || !alive_.load()) return;
        // A connection to a port that went before it was made is given up, so that the port
        // is connected again when it returns.
        if (linking_ && !portExists(linking_->name)) linking_ = nullptr;
        std::vector<Destination*> found;
        destinations_.forEach([&](Destination& d) {
            if (usable(d)) found.push_back(&d);
        });
        for (Destination* d : found) {
            if (portExists(d->name)) continue;
            logLine("jack", "port went away: " + d->name);
            d->foundIn.store(0, std::memory_order_release);
            if (connected_.load() == d) connected_.store(nullptr, std::memory_order_release);
            if (linking_ == d) linking_ = nullptr;
            devices_.reportGone([d](const Destination& x) { return &x == d; });
        }
    }

    // Some port was registered: a port an open device lost is there again under its name. One
    // the device is sent to is back once its connection is complete (settleLink). True when a
    // port is there that refused the connection: its program may not run yet.
    bool findReturnedPorts() {
        if (!client_ || !alive_.load()) return false;
        std::vector<Destination*> lost;
        destinations_.forEach([&](Destination& d) {
            if (!usable(d)) lost.push_back(&d);
        });
        bool refused = false;
        for (Destination* d : lost) {
            if (!devices_.anyOn(*d)) continue;
            if (d == linking_ || !portExists(d->name)) continue;
            if (wanted_.load() == d || (!connected_.load() && !linking_)) {
                refused |= connectOnWorker(*d) == Link::Refused;
                continue;
            }
            markBack(*d);
        }
        return refused;
    }

    // The process thread: messages go out at their frames once their destination is connected.
    // Nothing of a client that is shut down or being torn down is touched.
    static int process(jack_nframes_t frames, void* arg) {
        auto* side = static_cast<ClientSide*>(arg);
        side->inCallback.fetch_add(1);
        if (side->live.load()) side->owner.fill(*side, frames);
        side->inCallback.fetch_sub(1, std::memory_order_release);
        return 0;
    }

    void fill(const ClientSide& side, jack_nframes_t frames) {
        cycles_.fetch_add(1, std::memory_order_release);
        void* buffer = jack_port_get_buffer(side.out, frames);
        if (buffer) jack_midi_clear_buffer(buffer);
        const uint64_t now = monotonicNowNs();
        jack_nframes_t first = 0;
        jack_time_t startUs = 0, nextUs = 0;
        float periodUs = 0;
        JackCycle cycle;
        if (jack_get_cycle_times(side.client, &first, &startUs, &nextUs, &periodUs) == 0 && periodUs > 0) {
            cycle.frames = frames;
            cycle.startUs = double(startUs);
            cycle.periodUs = double(periodUs);
            periodUs_.store(uint32_t(periodUs), std::memory_order_relaxed);
            cycle.monotonicMinusJackUs = double(now) / 1000.0 - double(jack_get_time());
        } else {
            // Without the cycle's times everything there goes out at once.
            cycle = JackCycle::startingAt(now, frames);
        }
        if (side.listenersTold.load(std::memory_order_acquire)) listeners_.cycle(side.client, cycle, now);
        if (buffer)
            delivery_.deliver(buffer, cycle, connected_.load(std::memory_order_acquire), now, kHoldNs);
    }

    // A client's server went away, or dropped it. Only the current client's news counts: one
    // left unclosed may tell late.
    static void shutdown(void* arg) {
        auto* side = static_cast<ClientSide*>(arg);
        side->retire();
        JackMidiClient& self = side->owner;
        if (self.current_.load() == side) self.alive_.store(false, std::memory_order_release);
        self.worker_.wake();
    }

    static void portConnected(jack_port_id_t, jack_port_id_t, int, void* arg) {
        auto* self = static_cast<JackMidiClient*>(arg);
        self->connectionsChanged_.store(true);
        self->worker_.wake();
    }

    static void portRegistered(jack_port_id_t, int, void* arg) {
        auto* self = static_cast<JackMidiClient*>(arg);
        self->portsChanged_.store(true);
        self->worker_.wake();
    }

    JackClientWorker worker_;
    DestinationList<Destination> destinations_;

    JackOpenDevices devices_;

    jack_client_t* client_ = nullptr;             // worker only
    jack_port_t* out_ = nullptr;                  // worker only; the process thread has its side's
    std::atomic<ClientSide*> current_{nullptr};   // client_'s, from before its activation
    Destination* linking_ = nullptr;              // worker only: connected, not yet made (settleLink)
    uint64_t linkingSinceNs_ = 0;                 // worker only
    std::optional<uint64_t> completedAtCycle_;    // worker only: when the server completed it
    std::atomic<uint64_t> cycles_{0};             // process cycles run
    std::atomic<uint32_t> periodUs_{0};           // JACK's estimate of a cycle, from the last one
    std::atomic<bool> alive_{false};
    std::atomic<uint64_t> generation_{0};
    std::atomic<const Destination*> connected_{nullptr};
    std::atomic<Destination*> wanted_{nullptr};
    std::atomic<bool> portsChanged_{false};
    std::atomic<bool> connectionsChanged_{false};   // or ports came and went: the listeners' news
    std::atomic<bool> queueCheck_{false};           // a device waits to tell a full queue's end

    JackMidiDelivery delivery_;
    JackCycleListeners listeners_;
};

}   // namespace

bool addJackCycleListener(JackCycleListener* listener) {
    return JackMidiClient::instance().addListener(listener);
}

void removeJackCycleListener(JackCycleListener* listener) {
    JackMidiClient::instance().removeListener(listener);
}

bool withJackClient(std::function<void(jack_client_t*)> task) {
    return JackMidiClient::instance().withClient(std::move(task), true);
}

bool postToJackClient(std::function<void(jack_client_t*)> task) {
    return JackMidiClient::instance().withClient(std::move(task), false);
}

MidiApi jackMidiApi() {
    return systemPortApi([]() -> SystemPortBackend& { return JackMidiClient::instance(); },
                         [] { return JackMidiClient::instance().inputPortNames(); },
                         "no JACK server answered");
}

}   // namespace platform
