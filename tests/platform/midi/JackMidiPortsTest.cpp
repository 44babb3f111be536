// SPDX-License-Identifier: GPL-3.0-or-later
// The JACK devices against a real dummy JACK server that each test starts, stops, freezes and
// starts again, with a peer client whose MIDI input records what arrives (tests/support).
#include "platform/core/Log.h"
#include "platform/devices/MidiOut.h"
#include "platform/midi/JackMidiPorts.h"
#include "platform/midi/MidiOutputPort.h"

#include "tests/support/JackPeerProcess.h"
#include "tests/support/PrivateJack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <ostream>

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

using namespace platform;
using namespace privatejack;

// Faults of the system under the program, put in by the test: this executable's definitions come
// before the libraries' for every caller (the program's libraries included), and pass on to them
// unless told.
namespace {
std::atomic<bool> cycleTimesFail{false};
std::atomic<time_t> wallClockBehindS{0};   // the system clock set back by this, right after it is read

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}   // namespace

extern "C" int jack_get_cycle_times(const jack_client_t* client, jack_nframes_t* frames, jack_time_t* startUs,
                                    jack_time_t* nextUs, float* periodUs) {
    using Fn = int (*)(const jack_client_t*, jack_nframes_t*, jack_time_t*, jack_time_t*, float*);
    static const Fn real = next<Fn>("jack_get_cycle_times");
    if (cycleTimesFail.load(std::memory_order_relaxed)) return -1;
    return real(client, frames, startUs, nextUs, periodUs);
}

extern "C" int clock_gettime(clockid_t clock, timespec* t) noexcept {
    // Straight to the kernel: a sanitizer's runtime reads the clock before it could be looked up.
    const int result = int(syscall(SYS_clock_gettime, clock, t));
    if (result == 0 && clock == CLOCK_REALTIME) t->tv_sec += wallClockBehindS.load(std::memory_order_relaxed);
    return result;
}

namespace {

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
    long count(MMRESULT code) {
        std::lock_guard lock(mutex_);
        return std::count(codes_.begin(), codes_.end(), code);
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

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

bool listed(const MidiApi& api, const std::string& name) {
    try {
        const auto names = api.outputPortNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    } catch (...) {
        return false;
    }
}

// PipeWire tells the other clients of a new port a moment after it is registered; JACK 1 at once.
bool listedSoon(const MidiApi& api, const std::string& name) {
    const auto deadline = Clock::now() + 1s;
    while (!listed(api, name)) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class JackMidiPortsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = whyNoServer(); !why.empty()) GTEST_SKIP() << why;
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

    // An open device on `port`. The first call may open the program's client for longer than
    // a call waits.
    void openDevice(const std::string& port) {
        device_ = api_.makePort(port);
        device_->setStatusReporter(reports_.reporter());
        MMRESULT opened = device_->open();
        for (const auto deadline = Clock::now() + 5s;
             opened != MMSYSERR_NOERROR && Clock::now() < deadline;) {
            std::this_thread::sleep_for(50ms);
            opened = device_->open();
        }
        ASSERT_EQ(opened, MMSYSERR_NOERROR);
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
    ASSERT_TRUE(listedSoon(api_, peer.portName()));

    auto device = api_.makePort(peer.portName());
    EXPECT_EQ(device->name(), peer.portName());
    ASSERT_EQ(device->open(), MMSYSERR_NOERROR);
    for (int key = 36; key < 40; ++key) EXPECT_EQ(device->send(noteOn(key)), MMSYSERR_NOERROR);
    EXPECT_TRUE(peer.waitForNoteOns(4)) << peer.noteOns() << " of 4 note-ons arrived";
    EXPECT_EQ(peer.lastKey(), 39);
    EXPECT_EQ(device->reset(), MMSYSERR_NOERROR);
    EXPECT_EQ(device->send(0x12), MMSYSERR_INVALPARAM) << "running status is no short message";

    // A program that starts later is offered when the menu opens again; a name is UTF-8.
    MidiPeer later("später Eingang", "beatloom-test-später");
    ASSERT_TRUE(later.ok());
    EXPECT_TRUE(listedSoon(api_, later.portName()));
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
    for (const std::string& name : api_.outputPortNames())
        EXPECT_EQ(name.find("BeatLoom MIDI:"), std::string::npos) << name;
}

long lockedKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long kb = 0;
    while (status >> key) {
        if (key == "VmLck:") status >> kb;
        status.ignore(1 << 16, '\n');
    }
    return kb;
}

constexpr const char* kPipeWireNeverLocks = "PipeWire's libjack never locks the process's memory";

// On a realtime jackd the JACK library locks the whole process when a client activates: the
// program keeps locked only what its port needs, not the rest of its memory.
TEST_F(JackMidiPortsTest, OpeningTheClientLeavesTheRestOfTheProgramUnlocked) {
    if (server_->kind() == ServerKind::PipeWire) GTEST_SKIP() << kPipeWireNeverLocks;
    Watchdog watchdog(60s);
    constexpr long kOtherKb = 64 * 1024;
    const long before = lockedKb();
    void* other = ::mmap(nullptr, std::size_t(kOtherKb) * 1024, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(other, MAP_FAILED);
    if (lockedKb() - before > kOtherKb / 2)
        GTEST_SKIP() << "a JACK client of this process locked all of it before";
    EXPECT_FALSE(listed(api_, "nobody:in"));   // the client opens and activates
    const long opened = lockedKb();
    EXPECT_LT(opened - before, kOtherKb / 4) << "kB locked by opening the JACK client";
    std::printf("[ measured ] %s: opening the client locked %ld kB more (%ld kB in all)\n", serverKindName(),
                opened - before, opened);
    ::munmap(other, std::size_t(kOtherKb) * 1024);
}

// Another JACK client of the process, as the built-in synthesizer's own JACK driver, had the
// library lock all of it, memory to come too (MCL_FUTURE): the MIDI port's client leaves that so.
TEST_F(JackMidiPortsTest, AnotherClientsLockOfTheWholeProcessStaysAsItWas) {
    if (server_->kind() == ServerKind::PipeWire) GTEST_SKIP() << kPipeWireNeverLocks;
    Watchdog watchdog(60s);
    MidiPeer synth("in", "beatloom-test-synth");
    ASSERT_TRUE(synth.ok());
    constexpr long kLaterKb = 16 * 1024;
    const long before = lockedKb();
    if (before < kLaterKb)
        GTEST_SKIP() << "nothing was locked: no realtime server, or a sanitizer that ignores mlockall";
    EXPECT_FALSE(listed(api_, "nobody:in"));   // the client opens and activates
    const long opened = lockedKb();
    void* later = ::mmap(nullptr, std::size_t(kLaterKb) * 1024, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(later, MAP_FAILED);
    const long mapped = lockedKb();
    EXPECT_GE(opened, before) << "kB locked before the MIDI client opened, and after";
    EXPECT_GE(mapped - opened, kLaterKb) << "memory mapped after the MIDI client opened is not locked";
    std::printf(
        "[ measured ] locked: %ld kB by the other client, %ld kB after ours opened, %ld kB after a "
        "%ld kB mapping\n",
        before, opened, mapped, kLaterKb);
    ::munmap(later, std::size_t(kLaterKb) * 1024);
}

// A soft synth quits while we play and starts again: told within half a second, and the notes
// reach it again within a second, with no menu opened and nothing chosen.
TEST_F(JackMidiPortsTest, PortOfAPeerThatQuitsIsGoneAndFoundAgainByItself) {
    Watchdog watchdog(60s);
    ASSERT_NO_FATAL_FAILURE(openDeviceOnPeer());
    const std::string name = peer_->portName();
    // Plays a note every 10 ms until `until` says stop; the time it returned.
    auto playUntil = [&](auto until, std::chrono::milliseconds limit) {
        const auto start = Clock::now();
        while (!until() && Clock::now() - start < limit) {
            device_->send(noteOn(40));
            std::this_thread::sleep_for(10ms);
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    };
    playUntil([&] { return peer_->noteOns() > 3; }, 2000ms);

    peer_.reset();
    const auto gone = playUntil([&] { return reports_.count(MIDIERR_PORTGONE) > 0; }, 2000ms);
    EXPECT_EQ(reports_.count(MIDIERR_PORTGONE), 1);
    EXPECT_LT(gone, 500ms) << "the quit was told late";
    EXPECT_EQ(device_->send(noteOn(40)), MIDIERR_PORTGONE);
    EXPECT_EQ(device_->reset(), MIDIERR_PORTGONE);

    peer_ = std::make_unique<MidiPeer>();
    ASSERT_TRUE(peer_->ok());
    ASSERT_EQ(peer_->portName(), name);
    const auto back = playUntil([&] { return peer_->noteOns() > 0; }, 3000ms);
    EXPECT_GT(peer_->noteOns(), 0) << "no note reached the peer that came back";
    EXPECT_LT(back, 1000ms);
    EXPECT_EQ(reports_.count(MMSYSERR_NOERROR), 1);
    std::printf("[ measured ] peer quits: gone told after %lld ms; back: notes again after %lld ms\n",
                (long long)gone.count(), (long long)back.count());
}

// A program that comes back registers its port before it runs. JACK refuses a connection to it
// until then, PipeWire completes one only then: the device is back, and says so, once a note
// gets through, so that the first note after the news is heard.
TEST_F(JackMidiPortsTest, APortIsBackOnlyOnceNotesGetThroughIt) {
    Watchdog watchdog(60s);
    ASSERT_NO_FATAL_FAILURE(openDeviceOnPeer());
    const std::string name = peer_->portName();
    peer_.reset();
    ASSERT_TRUE(reports_.waitFor(MIDIERR_PORTGONE));

    // The first comer quits before it runs; the next one runs after a while.
    for (const bool runs : {false, true}) {
        peer_.reset();
        peer_ = std::make_unique<MidiPeer>("in", "beatloom-test-peer", false);
        ASSERT_TRUE(peer_->ok());
        ASSERT_EQ(peer_->portName(), name);
        EXPECT_FALSE(reports_.waitFor(MMSYSERR_NOERROR, 400ms)) << "told back while nothing can arrive";
        EXPECT_EQ(device_->send(noteOn(40)), MIDIERR_PORTGONE);
        if (!runs) std::this_thread::sleep_for(100ms);   // past the device's next look
    }

    ASSERT_TRUE(peer_->activate());
    ASSERT_TRUE(reports_.waitFor(MMSYSERR_NOERROR, 3000ms)) << "the device did not find the port again";
    EXPECT_EQ(device_->send(noteOn(41)), MMSYSERR_NOERROR);
    EXPECT_TRUE(peer_->waitForNoteOns(1)) << "the first note after the news was lost";
    EXPECT_EQ(peer_->lastKey(), 41);
}

// More than the queue holds at once (a frozen cycle, a flood): the loss is told once, not per
// message, and once messages get in again that is told too, and they go out.
TEST_F(JackMidiPortsTest, AFullQueueIsToldOnceAndTheNextNotesGoOut) {
    Watchdog watchdog(60s);
    ASSERT_NO_FATAL_FAILURE(openDeviceOnPeer());
    int refused = 0;
    for (int i = 0; i < 5000; ++i)
        if (device_->send(noteOn(36 + i % 12)) == MIDIERR_QUEUEFULL) ++refused;
    ASSERT_GT(refused, 0) << "the flood did not fill the queue";
    ASSERT_TRUE(reports_.waitFor(MIDIERR_QUEUEFULL));
    // The cycles drain the queue: the note gets in as soon as there is room, within a limit.
    MMRESULT sent = MIDIERR_QUEUEFULL;
    const auto draining = Clock::now();
    while ((sent = device_->send(noteOn(70))) == MIDIERR_QUEUEFULL && Clock::now() - draining < 3s)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(sent, MMSYSERR_NOERROR) << "the queue did not drain in 3 s";
    EXPECT_TRUE(reports_.waitFor(MMSYSERR_NOERROR, 3000ms)) << "the end of the loss was not told";
    EXPECT_EQ(reports_.count(MIDIERR_QUEUEFULL), 1) << refused << " refused messages";
    const auto deadline = Clock::now() + 2s;
    while (peer_->lastKey() != 70 && Clock::now() < deadline) std::this_thread::sleep_for(2ms);
    EXPECT_EQ(peer_->lastKey(), 70) << "the note after the loss did not go out";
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

    // The server comes back and the peer registers its port again: the device finds it by
    // itself.
    peer_.reset();
    ASSERT_TRUE(server_->start()) << server_->log();
    peer_ = std::make_unique<MidiPeer>();
    ASSERT_TRUE(peer_->ok());
    ASSERT_EQ(peer_->portName(), name);
    const auto back = Clock::now();
    EXPECT_TRUE(reports_.waitFor(MMSYSERR_NOERROR, 3000ms)) << "the device did not find the port again";
    const auto foundAgain = Clock::now();
    EXPECT_EQ(device_->send(noteOn(39)), MMSYSERR_NOERROR);
    EXPECT_TRUE(peer_->waitForNoteOns(1)) << "no note reached the peer after the server came back";
    reset = device_->reset();   // the device is chosen again
    const auto recovered = Clock::now();
    EXPECT_EQ(reset, MMSYSERR_NOERROR);
    EXPECT_EQ(device_->send(noteOn(38)), MMSYSERR_NOERROR);
    EXPECT_TRUE(peer_->waitForNoteOns(2));
    EXPECT_EQ(peer_->lastKey(), 38);
    std::printf(
        "[ measured ] %s: found again %lld ms after the peer was back; reset then took %lld ms\n",
        GetParam().what,
        (long long)std::chrono::duration_cast<std::chrono::milliseconds>(foundAgain - back).count(),
        (long long)std::chrono::duration_cast<std::chrono::milliseconds>(recovered - foundAgain).count());
    device_->close();
}

INSTANTIATE_TEST_SUITE_P(Signals, JackServerStopTest,
                         ::testing::Values(StopCase{"SIGKILL", SIGKILL}, StopCase{"SIGTERM", SIGTERM}),
                         [](const auto& info) { return std::string(info.param.what); });

// A user's JACK server restarted again and again (a session manager, a crashing driver) while
// the program plays into it: stopped with SIGTERM or SIGKILL, away from 0.1 to 3 s, now and then
// stopped again while the program is still connecting to the new one. The program lives through
// each, and its notes reach the receiver again after each.
TEST_F(JackMidiPortsTest, PlaysOnThroughFiftyServerRestartsInARow) {
    Watchdog watchdog(170s);
    // As much resident as the program with its windows and SoundFont: a lock of the whole
    // process, where the library still does one, then takes long enough for the server to drop
    // the client while it activates.
    const std::vector<char> resident(std::size_t(1) << 30, 1);
    testsupport::JackPeerProcess peer(BEATLOOM_SOAK_JACK_PEER);
    ASSERT_TRUE(peer.start());
    ASSERT_NO_FATAL_FAILURE(openDevice("beatloom-soak-peer:in"));
    std::atomic<bool> playing{true};
    std::thread player([&] {
        for (int key = 0; playing.load(); key = (key + 1) % 12) {
            device_->send(noteOn(48 + key));
            std::this_thread::sleep_for(10ms);
        }
    });
    auto heardAgain = [&](std::chrono::milliseconds limit) {
        const long from = peer.heard();
        return waitUntil([&] { return peer.heard() >= from + 2; }, limit);
    };
    ASSERT_TRUE(heardAgain(3000ms)) << "no note reached the receiver at first";

    // Away mostly briefly, four times long; every fifth restart is stopped again 0 to 200 ms
    // after it began, before the program has its client on it.
    constexpr int kRestarts = 50;
    const std::chrono::milliseconds away[] = {100ms, 250ms, 500ms,  150ms, 900ms, 100ms,
                                              300ms, 200ms, 3000ms, 120ms, 400ms, 100ms};
    int silent = 0;
    double slowestBackMs = 0;
    for (int i = 0; i < kRestarts; ++i) {
        const bool killed = i % 3 == 1;
        server_->stop(killed ? SIGKILL : SIGTERM);
        peer.stop();
        std::this_thread::sleep_for(away[std::size_t(i) % std::size(away)]);
        ASSERT_TRUE(server_->launch()) << server_->log();
        ASSERT_TRUE(peer.start()) << "restart " << i << ": the receiver did not get on the server";
        if (i % 5 == 3) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40 * (i % 6)));
            continue;
        }
        const auto back = Clock::now();
        if (!heardAgain(8000ms)) {
            ++silent;
            ADD_FAILURE() << "restart " << i << " (" << (killed ? "SIGKILL" : "SIGTERM")
                          << "): the notes did not reach the receiver again";
            continue;
        }
        slowestBackMs = std::max(slowestBackMs,
                                 std::chrono::duration<double, std::milli>(Clock::now() - back).count());
    }
    EXPECT_TRUE(heardAgain(8000ms)) << "the program no longer plays after the last restart";
    playing = false;
    player.join();
    std::printf("[ measured ] %s: %d restarts, %d without notes after them; slowest back %.0f ms\n",
                serverKindName(), kRestarts, silent, slowestBackMs);
    device_->close();
}

// The system clock set back (NTP at boot, a user changing the time) while the program waits
// for its server to return: it still asks for it every quarter second and finds it.
TEST_F(JackMidiPortsTest, AServerBackIsFoundAlthoughTheSystemClockWasSetBack) {
    Watchdog watchdog(60s);
    testsupport::JackPeerProcess peer(BEATLOOM_SOAK_JACK_PEER);
    ASSERT_TRUE(peer.start());
    ASSERT_NO_FATAL_FAILURE(openDevice("beatloom-soak-peer:in"));
    ASSERT_EQ(device_->send(noteOn(36)), MMSYSERR_NOERROR);
    ASSERT_TRUE(waitUntil([&] { return peer.heard() > 0; }, 3000ms));

    wallClockBehindS = 3600;
    server_->stop(SIGTERM);
    peer.stop();
    ASSERT_TRUE(reports_.waitFor(MIDIERR_PORTGONE));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(server_->launch()) << server_->log();
    ASSERT_TRUE(peer.start());
    const bool back = reports_.waitFor(MMSYSERR_NOERROR, 3000ms);
    wallClockBehindS = 0;
    EXPECT_TRUE(back) << "the device did not find the port again";
    const long heard = peer.heard();
    EXPECT_EQ(device_->send(noteOn(37)), MMSYSERR_NOERROR);
    EXPECT_TRUE(waitUntil([&] { return peer.heard() > heard; }, 3000ms));
}

// When JACK cannot give the cycle's times, a note goes out in the next cycle, at its first
// frame: with periods of 32 frames (0.67 ms) well within the 48 frames of a millisecond.
TEST_F(JackMidiPortsTest, WithoutTheCycleTimesANoteGoesOutInTheNextCycle) {
    Watchdog watchdog(60s);
    constexpr jack_nframes_t kPeriod = 32;
    server_->stop(SIGTERM);
    ASSERT_TRUE(server_->start(int(kPeriod))) << server_->log();
    ASSERT_NO_FATAL_FAILURE(openDeviceOnPeer());
    ASSERT_EQ(device_->send(noteOn(36)), MMSYSERR_NOERROR);
    ASSERT_TRUE(peer_->waitForNoteOns(1));

    cycleTimesFail = true;
    std::vector<long> late;   // frames from the send to the note at the receiver
    for (int i = 0; i < 21; ++i) {
        const jack_nframes_t sentAt = peer_->frameNow();
        ASSERT_EQ(device_->send(noteOn(40 + i % 12)), MMSYSERR_NOERROR);
        ASSERT_TRUE(peer_->waitForNoteOns(2 + i));
        late.push_back(long(int32_t(peer_->heard().back().frame - sentAt)));
        std::this_thread::sleep_for(std::chrono::microseconds(1000 + 170 * i));
    }
    cycleTimesFail = false;
    std::sort(late.begin(), late.end());
    const long median = late[late.size() / 2];
    EXPECT_LE(median, long(kPeriod + kPeriod / 4))
        << "frames from the send to the note, middle of " << late.size();
    std::printf(
        "[ measured ] %s: without the cycle times, a note arrives %ld to %ld frames after its send "
        "(median %ld; period %u)\n",
        serverKindName(), late.front(), late.back(), median, kPeriod);
}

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
    MidiPeer newcomer("newcomer", "beatloom-test-newcomer");
    ASSERT_TRUE(peer->ok() && newcomer.ok());
    ASSERT_TRUE(listedSoon(api_, newcomer.portName()) && listedSoon(api_, peer->portName()));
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
    MidiPeer other("other", "beatloom-test-other");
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
        {"closing the devices", 1000ms,
         [&] {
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

}   // namespace
