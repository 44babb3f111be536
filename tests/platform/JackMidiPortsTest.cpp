// SPDX-License-Identifier: GPL-3.0-or-later
// The JACK devices against a real dummy JACK server that each test starts, stops, freezes and
// starts again, with a peer client whose MIDI input records what arrives.
#include "platform/JackMidiPorts.h"
#include "platform/Log.h"
#include "platform/MidiOut.h"
#include "platform/MidiOutputPort.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

std::atomic<pid_t> runningServer{0};   // what the watchdog kills before it ends the test

// Ends the test program when the guarded part has not finished in time, so that a hang is a
// failure and leaves no server behind.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit) : thread_([this, limit] {
        std::unique_lock lock(mutex_);
        if (cv_.wait_for(lock, limit, [this] { return done_; })) return;
        std::fputs("watchdog: the test hung; ending it\n", stderr);
        if (pid_t pid = runningServer.load()) {
            ::kill(pid, SIGCONT);
            ::kill(pid, SIGKILL);
        }
        ::_exit(3);
    }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

bool jackdInstalled() { return std::system("command -v jackd >/dev/null 2>&1") == 0; }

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
        log_ = std::filesystem::temp_directory_path() / (name_ + ".log");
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

    bool start() {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);   // no server outlives a test that crashed
            const int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            ::execlp("jackd", "jackd", "-n", name_.c_str(), "-d", "dummy", "-r", "48000", "-p", "256",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid < 0) return false;
        pid_ = pid;
        runningServer = pid;
        // Ready once a client gets in.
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
        jack_client_t* probe =
            jack_client_open("probe", JackOptions(JackNoStartServer | JackServerName), nullptr, name.c_str());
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

// Another program on the server: one MIDI input that counts the note-ons reaching it.
class MidiPeer {
public:
    explicit MidiPeer(const char* portName = "in") {
        client_ = jack_client_open("beatloom-test-peer", JackNoStartServer, nullptr);
        if (!client_) return;
        port_ = jack_port_register(client_, portName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &MidiPeer::process, this);
        jack_on_shutdown(client_, [](void* self) { static_cast<MidiPeer*>(self)->dead_ = true; }, this);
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
        const uint32_t count = jack_midi_get_event_count(buffer);
        for (uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size != 3) continue;
            if ((event.buffer[0] & 0xF0) == 0x90 && event.buffer[2] != 0) {
                self->lastKey_.store(event.buffer[1]);
                self->noteOns_.fetch_add(1);
            }
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::atomic<int> noteOns_{0};
    std::atomic<int> lastKey_{-1};
};

// What the device told on its own.
class Reports {
public:
    MidiOutputPort::StatusReporter reporter() {
        return [this](MMRESULT code) {
            {
                std::lock_guard lock(mutex_);
                codes_.push_back(code);
            }
            cv_.notify_all();
        };
    }
    bool waitFor(MMRESULT code, std::chrono::milliseconds limit = 2000ms) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, limit, [&] { return std::count(codes_.begin(), codes_.end(), code) > 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<MMRESULT> codes_;
};

uint32_t noteOn(int key) { return 0x90u | (uint32_t(key) << 8) | (100u << 16); }

template <typename F>
std::chrono::microseconds timed(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
}

bool listed(const MidiApi& api, const std::string& name) {
    try {
        const auto names = api.outputPortNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    } catch (...) {
        return false;
    }
}

class JackMidiPortsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!jackdInstalled()) GTEST_SKIP() << "jackd is not installed (Debian package jackd1 or jackd2)";
        // What the device table does for the program: a server that goes away closes our
        // sockets, and the write that finds out must not end the process.
        std::signal(SIGPIPE, SIG_IGN);
        quietSoundLibraries();
        server_ = std::make_unique<JackServer>();
        ASSERT_TRUE(server_->haveName()) << "every test server name stayed in use for 2 minutes";
        ASSERT_TRUE(server_->start()) << server_->log();
    }
    void TearDown() override { server_.reset(); }

    // A peer with its port, and an open device on it that reports to reports_.
    void openDeviceOnPeer() {
        peer_ = std::make_unique<MidiPeer>();
        ASSERT_TRUE(peer_->ok());
        device_ = api_.makePort(peer_->portName());
        device_->setStatusReporter(reports_.reporter());
        ASSERT_EQ(device_->open(), MMSYSERR_NOERROR);
    }

    std::unique_ptr<JackServer> server_;
    MidiApi api_ = jackMidiApi();
    Reports reports_;   // outlives the device that reports to it
    std::unique_ptr<MidiPeer> peer_;
    std::unique_ptr<MidiOutputPort> device_;
};

TEST_F(JackMidiPortsTest, ListsThePeerAndDeliversNotesAndSeesNewPorts) {
    Watchdog watchdog(60s);
    MidiPeer peer;
    ASSERT_TRUE(peer.ok());
    ASSERT_TRUE(listed(api_, peer.portName()));

    auto device = api_.makePort(peer.portName());
    EXPECT_EQ(device->name(), peer.portName());
    ASSERT_EQ(device->open(), MMSYSERR_NOERROR);
    for (int key = 36; key < 40; ++key) EXPECT_EQ(device->send(noteOn(key)), MMSYSERR_NOERROR);
    EXPECT_TRUE(peer.waitForNoteOns(4)) << peer.noteOns() << " of 4 note-ons arrived";
    EXPECT_EQ(peer.lastKey(), 39);
    EXPECT_EQ(device->reset(), MMSYSERR_NOERROR);
    EXPECT_EQ(device->send(0x12), MMSYSERR_INVALPARAM) << "running status is no short message";

    // A program that starts later is offered when the menu opens again.
    MidiPeer later("later in");
    ASSERT_TRUE(later.ok());
    EXPECT_TRUE(listed(api_, later.portName()));
    auto second = api_.makePort(later.portName());
    ASSERT_EQ(second->open(), MMSYSERR_NOERROR);
    EXPECT_EQ(second->reset(), MMSYSERR_NOERROR);
    EXPECT_EQ(second->send(noteOn(50)), MMSYSERR_NOERROR);
    EXPECT_TRUE(later.waitForNoteOns(1));
    // Sending to the first again moves the connection back.
    EXPECT_EQ(device->send(noteOn(60)), MMSYSERR_NOERROR);
    EXPECT_TRUE(peer.waitForNoteOns(5));
    EXPECT_EQ(peer.lastKey(), 60);

    // Our own port is never offered to ourselves.
    for (const std::string& name : api_.outputPortNames()) EXPECT_EQ(name.find("BeatLoom MIDI:"), std::string::npos) << name;
}

TEST_F(JackMidiPortsTest, PortOfAPeerThatQuitsIsGone) {
    Watchdog watchdog(60s);
    ASSERT_NO_FATAL_FAILURE(openDeviceOnPeer());
    peer_.reset();
    EXPECT_TRUE(reports_.waitFor(MIDIERR_PORTGONE));
    EXPECT_EQ(device_->send(noteOn(40)), MIDIERR_PORTGONE);
    EXPECT_EQ(device_->reset(), MIDIERR_PORTGONE);

    peer_ = std::make_unique<MidiPeer>();
    ASSERT_TRUE(peer_->ok());
    device_->refresh();   // the device menu opens
    EXPECT_TRUE(reports_.waitFor(MMSYSERR_NOERROR));
    EXPECT_EQ(device_->send(noteOn(41)), MMSYSERR_NOERROR);
    EXPECT_TRUE(peer_->waitForNoteOns(1));
}

struct StopCase {
    const char* what;
    int signal;
};
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.what; }

class JackServerStopTest : public JackMidiPortsTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(JackServerStopTest, DeviceIsGoneWhileTheServerIsAwayAndWorksWhenItIsBack) {
    Watchdog watchdog(90s);
    ASSERT_NO_FATAL_FAILURE(openDeviceOnPeer());
    const std::string name = peer_->portName();
    ASSERT_EQ(device_->send(noteOn(36)), MMSYSERR_NOERROR);
    ASSERT_TRUE(peer_->waitForNoteOns(1));

    server_->stop(GetParam().signal);
    const auto stopped = Clock::now();
    ASSERT_TRUE(reports_.waitFor(MIDIERR_PORTGONE)) << "the device did not tell that it is gone";
    const auto told = Clock::now();
    MMRESULT sent = MMSYSERR_NOERROR;
    std::chrono::microseconds slowestSend{0};
    for (int i = 0; i < 1000; ++i) {
        slowestSend = std::max(slowestSend, timed([&] { sent = device_->send(noteOn(37)); }));
        EXPECT_EQ(sent, MIDIERR_PORTGONE);
    }
    EXPECT_LT(slowestSend, 100ms) << "a send to a gone port must not wait";
    MMRESULT reset = MMSYSERR_NOERROR;
    const auto resetTook = timed([&] { reset = device_->reset(); });
    EXPECT_EQ(reset, MIDIERR_PORTGONE);
    EXPECT_LT(resetTook, 1s);
    device_->refresh();
    EXPECT_EQ(device_->send(noteOn(37)), MIDIERR_PORTGONE);
    std::printf("[ measured ] %s: gone told after %lld ms, slowest of 1000 sends %lld us, reset %lld us\n",
                GetParam().what,
                (long long)std::chrono::duration_cast<std::chrono::milliseconds>(told - stopped).count(),
                (long long)slowestSend.count(), (long long)resetTook.count());

    // The server comes back and the peer registers its port again.
    peer_.reset();
    ASSERT_TRUE(server_->start()) << server_->log();
    peer_ = std::make_unique<MidiPeer>();
    ASSERT_TRUE(peer_->ok());
    ASSERT_EQ(peer_->portName(), name);
    const auto back = Clock::now();
    reset = device_->reset();   // the device is chosen again
    if (reset == MIDIERR_PORTGONE) {
        // Opening the new client may outlast the 100 ms a call waits on a loaded machine; it
        // goes on in the background, so choosing the device once more finds it.
        std::printf("[ note ] the first reset after the restart gave up waiting; choosing again\n");
        std::this_thread::sleep_for(500ms);
        reset = device_->reset();
    }
    const auto recovered = Clock::now();
    EXPECT_EQ(reset, MMSYSERR_NOERROR);
    EXPECT_EQ(device_->send(noteOn(38)), MMSYSERR_NOERROR);
    EXPECT_TRUE(peer_->waitForNoteOns(1)) << "no note reached the peer after the server came back";
    EXPECT_EQ(peer_->lastKey(), 38);
    EXPECT_TRUE(reports_.waitFor(MMSYSERR_NOERROR));
    std::printf("[ measured ] %s: reset after the restart took %lld ms, first note arrived after %lld ms\n",
                GetParam().what,
                (long long)std::chrono::duration_cast<std::chrono::milliseconds>(recovered - back).count(),
                (long long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - back).count());
    device_->close();
}

INSTANTIATE_TEST_SUITE_P(Signals, JackServerStopTest,
                         ::testing::Values(StopCase{"SIGKILL", SIGKILL}, StopCase{"SIGTERM", SIGTERM}),
                         [](const auto& info) { return std::string(info.param.what); });

// The numbered services over the JACK API, as the program uses them: the device stays in the
// list while its server is away, and a rescan after the restart adds only the new port.
TEST_F(JackMidiPortsTest, DeviceTableKeepsTheDeviceThroughARestart) {
    Watchdog watchdog(60s);
    auto peer = std::make_unique<MidiPeer>();
    ASSERT_TRUE(peer->ok());
    installMidiOutputPorts({}, {jackMidiApi()});
    ASSERT_EQ(midiOutRescan(), 1);
    HMIDIOUT handle = 0;
    ASSERT_EQ(midiOutOpen(&handle, 0, 0, 0, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutReset(handle), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(handle, noteOn(36)), MMSYSERR_NOERROR);
    EXPECT_TRUE(peer->waitForNoteOns(1));

    server_->stop(SIGKILL);
    const auto deadline = Clock::now() + 2s;
    while (midiOutShortMsg(handle, noteOn(37)) != MIDIERR_PORTGONE && Clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(midiOutShortMsg(handle, noteOn(37)), MIDIERR_PORTGONE);
    EXPECT_EQ(midiOutRescan(), 1) << "the device stays in the list";

    peer.reset();
    ASSERT_TRUE(server_->start()) << server_->log();
    peer = std::make_unique<MidiPeer>();
    MidiPeer newcomer("newcomer");
    ASSERT_TRUE(peer->ok() && newcomer.ok());
    EXPECT_EQ(midiOutRescan(), 2) << "the port found again is not listed twice; the new one is added";
    EXPECT_EQ(midiOutShortMsg(handle, noteOn(38)), MMSYSERR_NOERROR) << "the rescan found the port again";
    EXPECT_TRUE(peer->waitForNoteOns(1));
    EXPECT_EQ(midiOutReset(handle), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutClose(handle), MMSYSERR_NOERROR);
    installMidiOutputPorts({});
}

TEST_F(JackMidiPortsTest, FrozenServerHoldsNoCallerUp) {
    Watchdog watchdog(60s);
    MidiPeer peer;
    MidiPeer other("other");
    ASSERT_TRUE(peer.ok() && other.ok());
    auto device = api_.makePort(peer.portName());
    auto second = api_.makePort(other.portName());
    ASSERT_EQ(device->open(), MMSYSERR_NOERROR);

    server_->freeze();
    struct Step {
        const char* what;
        std::chrono::milliseconds limit;   // about not hanging; each server call gives up at 100 ms
        std::function<void()> run;
    };
    const Step steps[] = {
        {"listing the ports", 1000ms, [&] { listed(api_, peer.portName()); }},
        {"opening a device", 1000ms, [&] { second->open(); }},
        {"resetting the connected device", 1000ms, [&] { device->reset(); }},
        {"resetting the other device", 1000ms, [&] { second->reset(); }},
        {"sending", 100ms, [&] { device->send(noteOn(36)); }},
        {"refreshing", 1000ms, [&] { device->refresh(); }},
        {"listing the ports again", 1000ms, [&] { listed(api_, peer.portName()); }},
        {"closing the devices", 1000ms, [&] {
             device.reset();
             second.reset();
         }},
    };
    for (const Step& step : steps) {
        const auto took = timed(step.run);
        EXPECT_LT(took, step.limit) << step.what;
        std::printf("[ measured ] frozen server: %s took %lld us\n", step.what, (long long)took.count());
    }
    server_->stop(SIGTERM);   // before the peers close, which would wait for the frozen server
}

}  // namespace
