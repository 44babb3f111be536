// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A private dummy JACK server for tests (jackd, or a PipeWire daemon serving PipeWire's JACK), a
// peer client whose MIDI input records what arrives, and a watchdog that ends a test that hangs
// and kills the server first.
#include "Files.h"
#include "TimeLimit.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace privatejack {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline std::atomic<pid_t> runningServer{0};   // what the watchdog kills before it ends the test

// Ends the test program when the guarded part has not finished in time, so that a hang is a
// failure and leaves no server behind.
class Watchdog : public testsupport::TimeLimit {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : TimeLimit(limit, "a test with a JACK server", [] {
              if (pid_t pid = runningServer.load()) {
                  ::kill(pid, SIGCONT);
                  ::kill(pid, SIGKILL);
              }
          }) {}
};

inline bool jackdInstalled() { return std::system("command -v jackd >/dev/null 2>&1") == 0; }

// The server the tests of this process run against: with BEATLOOM_TEST_JACK_SERVER=pipewire a
// PipeWire daemon, whose JACK the process then reaches through PipeWire's libjack (as pw-jack
// runs it); jackd otherwise.
enum class ServerKind { Jackd, PipeWire };

inline ServerKind serverKind() {
    const char* kind = std::getenv("BEATLOOM_TEST_JACK_SERVER");
    return kind && std::string(kind) == "pipewire" ? ServerKind::PipeWire : ServerKind::Jackd;
}

inline const char* serverKindName() { return serverKind() == ServerKind::PipeWire ? "pipewire" : "jackd"; }

// The file of the libjack this process runs on.
inline std::string libjackPath() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&jack_client_open), &info) == 0 || !info.dli_fname) return "";
    return info.dli_fname;
}

// Why the tests cannot run on the chosen server here; empty when they can.
inline std::string whyNoServer() {
    if (serverKind() == ServerKind::Jackd)
        return jackdInstalled() ? "" : "jackd is not installed (Debian package jackd1 or jackd2)";
    if (std::system("command -v pipewire >/dev/null 2>&1") != 0)
        return "pipewire is not installed (Debian packages pipewire and pipewire-jack)";
    if (libjackPath().find("pipewire") == std::string::npos)
        return "the process runs on " + libjackPath() +
               ", not on PipeWire's libjack (Debian package pipewire-jack; run it through pw-jack)";
    return "";
}

// A private dummy server, reached by the clients of this process through JACK_DEFAULT_SERVER.
// JACK 1 keeps a machine-wide table of 8 servers, in which a killed server's entry stays until
// a server of the same name starts: so the names come from a few slots, each held by a lock
// file while a test uses it, and a server is ended with SIGTERM where the test allows.
class JackServer {
public:
    JackServer() {
        if (kind_ == ServerKind::PipeWire) {
            preparePipeWire();
            return;
        }
        const auto deadline = Clock::now() + 120s;
        while (lock_ < 0 && Clock::now() < deadline) {
            for (int slot = 0; slot < kSlots && lock_ < 0; ++slot) {
                const auto path = std::filesystem::temp_directory_path() /
                                  ("beatloom-jack-test-" + std::to_string(slot) + ".lock");
                const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                const std::string name = "beatloom-test-" + std::to_string(slot);
                if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && !serverAnswers(name)) {
                    lock_ = fd;
                    name_ = name;
                } else if (fd >= 0) {
                    ::close(fd);
                }
            }
            if (lock_ < 0) std::this_thread::sleep_for(50ms);
        }
        ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        ::setenv("JACK_NO_START_SERVER", "1", 1);
        log_ = std::filesystem::path(testsupport::programFolder()) / (name_ + ".log");
        std::error_code ignored;
        std::filesystem::remove(log_, ignored);
    }
    ~JackServer() {
        stop(SIGTERM);
        std::error_code ignored;
        std::filesystem::remove_all(runtimeFolder(), ignored);
        std::filesystem::remove(log_, ignored);
        if (lock_ >= 0) ::close(lock_);
    }

    bool haveName() const { return !name_.empty(); }
    ServerKind kind() const { return kind_; }
    pid_t pid() const { return pid_; }

    // The dummy driver at 48 kHz with periods of `periodFrames`, ready once a client of this
    // process gets in.
    bool start(int periodFrames = 256) {
        if (!launch(periodFrames)) return false;
        const auto deadline = Clock::now() + 10s;
        while (Clock::now() < deadline) {
            if (jack_client_t* probe = jack_client_open("probe", JackNoStartServer, nullptr)) {
                jack_client_close(probe);
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // The same, not waited for: for a process that must not open JACK clients on two threads
    // (JACK 1's library keeps one message thread for all clients, started and ended unguarded).
    bool launch(int periodFrames = 256) {
        const std::string period = std::to_string(periodFrames);
        if (kind_ == ServerKind::PipeWire && !writePipeWireConfig(periodFrames)) return false;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);   // no server outlives a test that crashed
            const int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            if (kind_ == ServerKind::PipeWire) {
                ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
                ::setenv("PIPEWIRE_CONFIG_DIR", folder_.c_str(), 1);
                ::execlp("pipewire", "pipewire", "-c", "pipewire.conf", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            // Realtime, as jackd runs by default and as a user's does.
            std::vector<const char*> args{"jackd", "-R", "-n", name_.c_str()};
            for (const std::string& o : jackdOptions_) args.push_back(o.c_str());
            for (const char* a : {"-d", "dummy", "-r", "48000", "-p", period.c_str()}) args.push_back(a);
            args.push_back(nullptr);
            ::execvp("jackd", const_cast<char* const*>(args.data()));
            ::_exit(127);
        }
        if (pid < 0) return false;
        pid_ = pid;
        runningServer = pid;
        return true;
    }

    void stop(int signal) {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGCONT);
        ::kill(pid_, signal);
        const auto deadline = Clock::now() + 5s;
        while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(5ms);
        }
        pid_ = 0;
        runningServer = 0;
    }

    void freeze() { ::kill(pid_, SIGSTOP); }

    // Options of jackd's own for the next start, such as -m (no memory locking).
    void setJackdOptions(std::vector<std::string> options) { jackdOptions_ = std::move(options); }

    std::string log() const {
        std::string text;
        if (FILE* f = std::fopen(log_.c_str(), "r")) {
            char buffer[4096];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
            std::fclose(f);
        }
        return text;
    }

private:
    // A server left running under this name by a test program that was killed is not ours.
    static bool serverAnswers(const std::string& name) {
        jack_client_t* probe = jack_client_open("probe", JackOptions(JackNoStartServer | JackServerName),
                                                nullptr, name.c_str());
        if (probe) jack_client_close(probe);
        return probe != nullptr;
    }

    std::filesystem::path runtimeFolder() const {
        if (kind_ == ServerKind::PipeWire) return folder_;
        return std::filesystem::path("/dev/shm") / ("jack-" + std::to_string(::getuid())) / name_;
    }

    // PipeWire's socket, configuration and log live in a folder of this server's own, which its
    // clients in this process find through PIPEWIRE_RUNTIME_DIR and PIPEWIRE_REMOTE.
    void preparePipeWire() {
        std::string folder = (std::filesystem::temp_directory_path() / "beatloom-pipewire-XXXXXX").string();
        if (!::mkdtemp(folder.data())) return;
        folder_ = folder;
        name_ = "beatloom-test";
        log_ = folder_ / "pipewire.log";
        ::setenv("PIPEWIRE_RUNTIME_DIR", folder_.c_str(), 1);
        ::setenv("PIPEWIRE_REMOTE", name_.c_str(), 1);
        ::unsetenv("PIPEWIRE_NOJACK");
    }

    // The daemon alone, no session manager, realtime as a desktop's: a dummy driver and a
    // freewheel driver at 48 kHz with the quantum fixed at the period; the JACK clients run on
    // the dummy driver.
    bool writePipeWireConfig(int periodFrames) const {
        std::string text = R"(context.properties = {
    core.daemon = true
    core.name = @NAME@
    default.clock.rate = 48000
    default.clock.allowed-rates = [ 48000 ]
    default.clock.quantum = @QUANTUM@
    default.clock.min-quantum = @QUANTUM@
    default.clock.max-quantum = @QUANTUM@
}
context.spa-libs = { support.* = support/libspa-support }
context.modules = [
    { name = libpipewire-module-rt args = { nice.level = -11 } flags = [ ifexists nofail ] }
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-access args = { } }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
]
context.objects = [
    { factory = metadata args = { metadata.name = default } }
    { factory = spa-node-factory args = { factory.name = support.node.driver node.name = Dummy-Driver
        node.group = pipewire.dummy priority.driver = 20000 } }
    { factory = spa-node-factory args = { factory.name = support.node.driver node.name = Freewheel-Driver
        node.group = pipewire.freewheel node.freewheel = true priority.driver = 19000 } }
]
)";
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"@NAME@", name_},
                                         {"@QUANTUM@", std::to_string(periodFrames)}})
            for (std::size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, key.size(), value);
        FILE* f = std::fopen((folder_ / "pipewire.conf").c_str(), "w");
        if (!f) return false;
        const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        return std::fclose(f) == 0 && written;
    }

    static constexpr int kSlots = 4;
    const ServerKind kind_ = serverKind();
    std::filesystem::path folder_;   // PipeWire's runtime folder
    std::vector<std::string> jackdOptions_;
    int lock_ = -1;
    std::string name_;
    std::filesystem::path log_;
    pid_t pid_ = 0;
};

// What reached the peer: the status byte and the frame it was heard at (the cycle's first frame
// plus the event's offset in it).
struct HeardEvent {
    uint8_t status;
    jack_nframes_t frame;
    uint8_t key = 0;   // of a note-on
};

// Another program on the server: one MIDI input that counts the note-ons reaching it and keeps
// the frame of each note-on and system real-time message.
class MidiPeer {
public:
    // Two peers need names of their own: PipeWire numbers a second client of a name for the
    // others to see, while its own port names keep the name it asked for.
    // With `active` false the port is there but nothing arrives until activate(), as with a
    // program that is still starting.
    explicit MidiPeer(const char* portName = "in", const char* clientName = "beatloom-test-peer",
                      bool active = true) {
        client_ = jack_client_open(clientName, JackNoStartServer, nullptr);
        if (!client_) return;
        port_ = jack_port_register(client_, portName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &MidiPeer::process, this);
        jack_on_shutdown(
            client_, [](void* self) { static_cast<MidiPeer*>(self)->dead_ = true; }, this);
        if (!port_ || (active && !activate())) {
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
    bool activate() { return jack_activate(client_) == 0; }
    // A client whose server has gone is left as it is: JACK 2's library crashes closing it.
    ~MidiPeer() {
        if (client_ && !dead_.load() && runningServer.load() != 0) jack_client_close(client_);
    }

    bool ok() const { return client_ != nullptr; }
    std::string portName() const { return jack_port_name(port_); }
    int noteOns() const { return noteOns_.load(); }
    std::atomic<bool> dead_{false};
    int lastKey() const { return lastKey_.load(); }
    // In the order of arrival, the status bytes of the note-ons (0x90 for every channel) and of
    // the system real-time messages.
    std::vector<uint8_t> statuses() const {
        std::vector<uint8_t> result;
        for (const HeardEvent& e : heard()) result.push_back(e.status);
        return result;
    }
    std::vector<HeardEvent> heard() const {
        const int count = kept_.load(std::memory_order_acquire);
        return {heard_.begin(), heard_.begin() + count};
    }
    jack_nframes_t sampleRate() const { return jack_get_sample_rate(client_); }
    // The server's frame now, as its time tells.
    jack_nframes_t frameNow() const { return jack_frame_time(client_); }

    // True once at least `count` note-ons arrived, within `limit`.
    bool waitForNoteOns(int count, std::chrono::milliseconds limit = 2000ms) const {
        const auto deadline = Clock::now() + limit;
        while (noteOns_.load() < count) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

private:
    static int process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<MidiPeer*>(arg);
        void* buffer = jack_port_get_buffer(self->port_, frames);
        const jack_nframes_t cycle = jack_last_frame_time(self->client_);
        const uint32_t count = jack_midi_get_event_count(buffer);
        for (uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0) continue;
            if (event.size == 1 && event.buffer[0] >= 0xF8) self->keep(event.buffer[0], cycle + event.time);
            if (event.size != 3) continue;
            if ((event.buffer[0] & 0xF0) == 0x90 && event.buffer[2] != 0) {
                self->lastKey_.store(event.buffer[1]);
                self->keep(0x90, cycle + event.time, event.buffer[1]);
                self->noteOns_.fetch_add(1);
            }
        }
        return 0;
    }

    void keep(uint8_t status, jack_nframes_t frame, uint8_t key = 0) {
        const int at = kept_.load(std::memory_order_relaxed);
        if (at == int(heard_.size())) return;
        heard_[std::size_t(at)] = {status, frame, key};
        kept_.store(at + 1, std::memory_order_release);
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::array<HeardEvent, 16384> heard_{};
    std::atomic<int> kept_{0};
    std::atomic<int> noteOns_{0};
    std::atomic<int> lastKey_{-1};
};

// Another program on the server with one audio input: keeps the loudest sample it has heard
// since the last look. Connects itself to the given output port.
class AudioPeer {
public:
    AudioPeer() {
        client_ = jack_client_open("beatloom-test-listener", JackNoStartServer, nullptr);
        if (!client_) return;
        port_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &AudioPeer::process, this);
        jack_on_shutdown(
            client_, [](void* self) { static_cast<AudioPeer*>(self)->dead_ = true; }, this);
        if (!port_ || jack_activate(client_) != 0) {
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
    // A client whose server has gone is left as it is (see MidiPeer).
    ~AudioPeer() {
        if (client_ && !dead_.load() && runningServer.load() != 0) jack_client_close(client_);
    }
    bool ok() const { return client_ != nullptr; }
    bool listenTo(const std::string& source) {
        return jack_connect(client_, source.c_str(), jack_port_name(port_)) == 0;
    }
    // The loudest sample since the last call, 0..1.
    float takePeak() { return peak_.exchange(0.0f); }

private:
    static int process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<AudioPeer*>(arg);
        const auto* in = static_cast<const float*>(jack_port_get_buffer(self->port_, frames));
        float peak = 0.0f;
        for (jack_nframes_t i = 0; i < frames; ++i) peak = std::max(peak, in[i] < 0 ? -in[i] : in[i]);
        float seen = self->peak_.load();
        while (peak > seen && !self->peak_.compare_exchange_weak(seen, peak)) {}
        return 0;
    }
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::atomic<float> peak_{0.0f};
    std::atomic<bool> dead_{false};
};

}   // namespace privatejack
