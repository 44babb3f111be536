// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A private dummy JACK server for tests, a peer client whose MIDI input records what arrives,
// and a watchdog that ends a test that hangs and kills the server first.
#include "Files.h"
#include "TimeLimit.h"

#include <jack/jack.h>
#include <jack/midiport.h>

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
#include <vector>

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

// A private dummy server, reached by the clients of this process through JACK_DEFAULT_SERVER.
// JACK 1 keeps a machine-wide table of 8 servers, in which a killed server's entry stays until
// a server of the same name starts: so the names come from a few slots, each held by a lock
// file while a test uses it, and a server is ended with SIGTERM where the test allows.
class JackServer {
public:
    JackServer() {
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

    bool haveName() const { return lock_ >= 0; }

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
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);   // no server outlives a test that crashed
            const int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            ::execlp("jackd", "jackd", "-n", name_.c_str(), "-d", "dummy", "-r", "48000", "-p",
                     period.c_str(), static_cast<char*>(nullptr));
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
        return std::filesystem::path("/dev/shm") / ("jack-" + std::to_string(::getuid())) / name_;
    }

    static constexpr int kSlots = 4;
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
};

// Another program on the server: one MIDI input that counts the note-ons reaching it and keeps
// the frame of each note-on and system real-time message.
class MidiPeer {
public:
    explicit MidiPeer(const char* portName = "in") {
        client_ = jack_client_open("beatloom-test-peer", JackNoStartServer, nullptr);
        if (!client_) return;
        port_ = jack_port_register(client_, portName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &MidiPeer::process, this);
        jack_on_shutdown(
            client_, [](void* self) { static_cast<MidiPeer*>(self)->dead_ = true; }, this);
        if (!port_ || jack_activate(client_) != 0) {
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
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
                self->keep(0x90, cycle + event.time);
                self->noteOns_.fetch_add(1);
            }
        }
        return 0;
    }

    void keep(uint8_t status, jack_nframes_t frame) {
        const int at = kept_.load(std::memory_order_relaxed);
        if (at == int(heard_.size())) return;
        heard_[std::size_t(at)] = {status, frame};
        kept_.store(at + 1, std::memory_order_release);
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::array<HeardEvent, 16384> heard_{};
    std::atomic<int> kept_{0};
    std::atomic<int> noteOns_{0};
    std::atomic<int> lastKey_{-1};
};

}   // namespace privatejack
