// SPDX-License-Identifier: GPL-3.0-or-later
// The ALSA sequencer devices: without a sequencer they fail cleanly; with one (/dev/snd/seq),
// against peer clients of the test's own: ports are listed and receive notes, a port that leaves
// while playing is told at once and taken again by itself when it returns, a receiver that stops
// reading is told once per episode.
#include "platform/core/Log.h"
#include "platform/devices/MidiOut.h"
#include "platform/midi/AlsaMidiPorts.h"
#include "platform/midi/MidiOutputPort.h"
#include "tests/support/SequencerPeer.h"
#include "tests/support/TimeLimit.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace platform;
using testsupport::haveSequencer;
using testsupport::SequencerPeer;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

uint32_t noteOn(int key) { return 0x90u | (uint32_t(key) << 8) | (100u << 16); }

std::chrono::milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// What a device told through its status reporter, from whichever thread.
class Reports {
public:
    MidiOutputPort::StatusReporter reporter() {
        return [this](MMRESULT code) {
            std::lock_guard lock(mutex_);
            reports_.push_back({code, Clock::now()});
            told_.notify_all();
        };
    }
    // The report number `index` (from 0), waited for at most `limit`.
    std::optional<std::pair<MMRESULT, Clock::time_point>> wait(std::size_t index,
                                                               std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        if (!told_.wait_for(lock, limit, [&] { return reports_.size() > index; })) return std::nullopt;
        return reports_[index];
    }
    std::vector<MMRESULT> codes() {
        std::lock_guard lock(mutex_);
        std::vector<MMRESULT> codes;
        for (const auto& report : reports_) codes.push_back(report.first);
        return codes;
    }

private:
    std::mutex mutex_;
    std::condition_variable told_;
    std::vector<std::pair<MMRESULT, Clock::time_point>> reports_;
};

// Sends a note every 2 ms from a thread of its own, as the program's timer does while playing.
class Player {
public:
    explicit Player(MidiOutputPort& device)
        : thread_([this, &device] {
              while (running_) {
                  last_ = device.send(noteOn(60));
                  std::this_thread::sleep_for(2ms);
              }
          }) {}
    ~Player() {
        running_ = false;
        thread_.join();
    }
    MMRESULT last() const { return last_; }

private:
    std::atomic<bool> running_{true};
    std::atomic<MMRESULT> last_{MMSYSERR_NOERROR};
    std::thread thread_;
};

// A patchbay's view: our client's output port as the sequencer lists it.
std::optional<snd_seq_addr_t> ourOutputPort(snd_seq_t* seq) {
    snd_seq_client_info_t* client;
    snd_seq_port_info_t* port;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq, client) >= 0) {
        if (std::strcmp(snd_seq_client_info_get_name(client), "BeatLoom") != 0) continue;
        snd_seq_port_info_set_client(port, snd_seq_client_info_get_client(client));
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq, port) >= 0)
            if (std::strcmp(snd_seq_port_info_get_name(port), "BeatLoom Out") == 0)
                return *snd_seq_port_info_get_addr(port);
    }
    return std::nullopt;
}

class AlsaMidiPortsTest : public ::testing::Test {
protected:
    void SetUp() override {
        quietSoundLibraries();
        if (!haveSequencer() && needsSequencer_)
            GTEST_SKIP() << "no ALSA sequencer on this machine (/dev/snd/seq)";
    }
    // The device of the peer's port, opened, telling `reports`; empty when that failed.
    std::unique_ptr<MidiOutputPort> openOn(const SequencerPeer& peer, Reports& reports) {
        if (!peer.ok()) return nullptr;
        auto device = api_.makePort(peer.portName());
        device->setStatusReporter(reports.reporter());
        if (device->open() != MMSYSERR_NOERROR) return nullptr;
        return device;
    }

    MidiApi api_ = alsaMidiApi();
    bool needsSequencer_ = true;
};

class AlsaWithoutSequencerTest : public AlsaMidiPortsTest {
protected:
    AlsaWithoutSequencerTest() { needsSequencer_ = false; }
};

TEST_F(AlsaWithoutSequencerTest, NothingIsOfferedAndOpeningFails) {
    if (haveSequencer()) GTEST_SKIP() << "this machine has an ALSA sequencer; the peer tests cover it";
    EXPECT_THROW(api_.outputPortNames(), std::exception);
    auto device = api_.makePort("Midi Through:Midi Through Port-0");
    EXPECT_EQ(device->name(), "Midi Through:Midi Through Port-0");
    EXPECT_EQ(device->open(), MIDIERR_PORTFAILED);
    EXPECT_EQ(device->send(noteOn(60)), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(device->reset(), MMSYSERR_INVALHANDLE);
    device->refresh();
    device->close();
}

// ---- Names: listed, opened by name, played, and named in the code page ----------------------

struct PortNames {
    const char* test;
    const char* client;
    const char* port;
    const char* productName;   // as midiOutGetDevCaps gives it: Windows-1252
};

void PrintTo(const PortNames& names, std::ostream* out) { *out << names.test; }

class AlsaPortNamesTest : public AlsaMidiPortsTest, public ::testing::WithParamInterface<PortNames> {};

TEST_P(AlsaPortNamesTest, APeerPortIsListedOpenedByNameAndPlayed) {
    testsupport::TimeLimit limit(30s, "a peer port on the sequencer");
    const PortNames& names = GetParam();
    SequencerPeer peer(names.client, names.port);
    ASSERT_TRUE(peer.ok());
    const auto listed = api_.outputPortNames();
    EXPECT_NE(std::find(listed.begin(), listed.end(), peer.portName()), listed.end());
    for (const std::string& name : listed) EXPECT_NE(name.rfind("BeatLoom:", 0), 0u) << name;

    auto device = api_.makePort(peer.portName());
    ASSERT_EQ(device->open(), MMSYSERR_NOERROR);
    EXPECT_EQ(device->reset(), MMSYSERR_NOERROR);
    const auto sent = Clock::now();
    EXPECT_EQ(device->send(noteOn(60)), MMSYSERR_NOERROR);
    EXPECT_TRUE(peer.noteAfter(sent, 2s, 60));
    EXPECT_EQ(device->send(0x12), MMSYSERR_INVALPARAM) << "running status is no short message";
    device->close();

    // Through the numbered services, as the device menu is filled.
    installMidiOutputPorts({}, {alsaMidiApi()});
    const uint16_t count = midiOutRescan();
    std::optional<uint16_t> number;
    for (uint16_t id = 0; id < count && !number; ++id) {
        uint8_t caps[MIDIOUTCAPS_SIZE] = {};
        ASSERT_EQ(midiOutGetDevCaps(id, caps, sizeof caps), MMSYSERR_NOERROR);
        if (std::string(reinterpret_cast<const char*>(caps + MIDIOUTCAPS_NAME_OFFSET)) == names.productName)
            number = id;
    }
    ASSERT_TRUE(number) << "no device named " << names.productName;
    HMIDIOUT handle = 0;
    ASSERT_EQ(midiOutOpen(&handle, *number, 0, 0, 0), MMSYSERR_NOERROR);
    const auto again = Clock::now();
    EXPECT_EQ(midiOutShortMsg(handle, noteOn(61)), MMSYSERR_NOERROR);
    EXPECT_TRUE(peer.noteAfter(again, 2s, 61));
    installMidiOutputPorts({});
}

const PortNames kPortNames[] = {
    {"Plain", "beatloom-test-peer", "in", "beatloom-test-peer:in"},
    {"NonAscii", "Größe Synth", "Eingang ü",
     "Gr\xF6\xDF"
     "e Synth:Eingang \xFC"},
};
INSTANTIATE_TEST_SUITE_P(Names, AlsaPortNamesTest, ::testing::ValuesIn(kPortNames),
                         [](const auto& info) { return std::string(info.param.test); });

// ---- A port that leaves while playing and comes back -----------------------------------------

struct Stage {
    SequencerPeer& peer;
    MidiOutputPort& device;
    int clientBefore = -1;
    std::vector<std::unique_ptr<SequencerPeer>> standIns;
};

struct Departure {
    const char* test;
    std::function<void(Stage&)> leave;
    std::function<void(Stage&)> comeBack;
};

void PrintTo(const Departure& departure, std::ostream* out) { *out << departure.test; }

class AlsaDepartureTest : public AlsaMidiPortsTest, public ::testing::WithParamInterface<Departure> {};

TEST_P(AlsaDepartureTest, TheGoneReportComesAtOnceAndPlayingGoesOnWhenItIsBack) {
    testsupport::TimeLimit limit(60s, "a peer port that leaves and returns");
    SequencerPeer peer("beatloom-test-peer", "in");
    Reports reports;
    auto device = openOn(peer, reports);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->reset(), MMSYSERR_NOERROR);
    Stage stage{peer, *device, peer.client(), {}};
    Player player(*device);
    ASSERT_TRUE(peer.noteAfter(Clock::now(), 2s));

    const auto leaving = Clock::now();
    GetParam().leave(stage);
    const auto gone = reports.wait(0, 5s);
    ASSERT_TRUE(gone) << "no report after the port left";
    EXPECT_EQ(gone->first, MIDIERR_PORTGONE);
    const auto toldAfter = std::chrono::duration_cast<std::chrono::milliseconds>(gone->second - leaving);
    EXPECT_LT(toldAfter, 500ms);
    std::printf("gone told after %lld ms\n", static_cast<long long>(toldAfter.count()));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(player.last(), MIDIERR_PORTGONE);
    const auto sending = Clock::now();
    EXPECT_EQ(device->send(noteOn(62)), MIDIERR_PORTGONE);
    EXPECT_LT(since(sending), 10ms) << "a send to a gone port returns at once";

    const auto returning = Clock::now();
    GetParam().comeBack(stage);
    const auto back = reports.wait(1, 5s);
    ASSERT_TRUE(back) << "no report after the port came back";
    EXPECT_EQ(back->first, MMSYSERR_NOERROR);
    const auto note = peer.noteAfter(returning, 5s);
    ASSERT_TRUE(note) << "no note after the port came back";
    const auto notesAfter = std::chrono::duration_cast<std::chrono::milliseconds>(*note - returning);
    EXPECT_LT(notesAfter, 1000ms);
    std::printf("back told after %lld ms, notes after %lld ms\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(back->second - returning).count()),
                static_cast<long long>(notesAfter.count()));
    EXPECT_EQ(player.last(), MMSYSERR_NOERROR);
    EXPECT_EQ(reports.codes(), (std::vector<MMRESULT>{MIDIERR_PORTGONE, MMSYSERR_NOERROR}));
}

const Departure kDepartures[] = {
    {"TheReceivingProgramQuitsAndStartsAgain", [](Stage& s) { s.peer.quit(); },
     [](Stage& s) {
         // The old client number taken by another program, so that it comes back under a new one.
         while (s.standIns.size() < 8) {
             s.standIns.push_back(std::make_unique<SequencerPeer>("beatloom-stand-in", "other"));
             if (s.standIns.back()->client() == s.clientBefore) break;
         }
         s.peer.join();
         EXPECT_NE(s.peer.client(), s.clientBefore);
     }},
    {"ThePortIsDeletedAndMadeAgain", [](Stage& s) { s.peer.removePort(); },
     [](Stage& s) { s.peer.addPort(); }},
    // A patchbay takes our connection away; choosing the device again makes it anew.
    {"APatchbayDisconnectsUs",
     [](Stage& s) {
         snd_seq_t* patchbay = nullptr;
         ASSERT_GE(snd_seq_open(&patchbay, "default", SND_SEQ_OPEN_OUTPUT, 0), 0);
         const auto ours = ourOutputPort(patchbay);
         ASSERT_TRUE(ours);
         const snd_seq_addr_t theirs = s.peer.address();
         snd_seq_port_subscribe_t* subscription;
         snd_seq_port_subscribe_alloca(&subscription);
         snd_seq_port_subscribe_set_sender(subscription, &*ours);
         snd_seq_port_subscribe_set_dest(subscription, &theirs);
         EXPECT_EQ(snd_seq_unsubscribe_port(patchbay, subscription), 0);
         snd_seq_close(patchbay);
     },
     [](Stage& s) { EXPECT_EQ(s.device.reset(), MMSYSERR_NOERROR); }},
};
INSTANTIATE_TEST_SUITE_P(Departures, AlsaDepartureTest, ::testing::ValuesIn(kDepartures),
                         [](const auto& info) { return std::string(info.param.test); });

// ---- A receiver that stops reading -----------------------------------------------------------

TEST_F(AlsaMidiPortsTest, AFullQueueIsToldOncePerEpisodeAndItsEndToo) {
    testsupport::TimeLimit limit(60s, "a receiver that stops reading");
    SequencerPeer peer("beatloom-test-peer", "in");
    Reports reports;
    auto device = openOn(peer, reports);
    ASSERT_TRUE(device);
    for (int episode = 0; episode < 2; ++episode) {
        SCOPED_TRACE(episode);
        peer.setReading(false);
        int sent = 0;
        while (sent < 20000 && device->send(noteOn(60)) == MMSYSERR_NOERROR) ++sent;
        ASSERT_LT(sent, 20000) << "the receiver's queue never filled";
        for (int i = 0; i < 100; ++i) EXPECT_EQ(device->send(noteOn(60)), MIDIERR_QUEUEFULL);
        EXPECT_EQ(reports.codes().size(), std::size_t(2 * episode + 1));

        peer.setReading(true);
        const auto reading = Clock::now();
        MMRESULT result = MIDIERR_QUEUEFULL;
        while (result != MMSYSERR_NOERROR && since(reading) < 5s) {
            std::this_thread::sleep_for(5ms);
            result = device->send(noteOn(60));
        }
        EXPECT_EQ(result, MMSYSERR_NOERROR);
        for (int i = 0; i < 10; ++i) device->send(noteOn(60));
        std::this_thread::sleep_for(50ms);   // the peer reads what is queued
    }
    EXPECT_EQ(reports.codes(), (std::vector<MMRESULT>{MIDIERR_QUEUEFULL, MMSYSERR_NOERROR, MIDIERR_QUEUEFULL,
                                                      MMSYSERR_NOERROR}));
}

// ---- Messages at their moments -------------------------------------------------------------

// Whether the kernel has the high-resolution timer the devices' queue needs; without it they send
// directly (and say so in the log).
bool haveHighResolutionTimer() {
    FILE* timers = std::fopen("/proc/asound/timers", "r");
    if (!timers) return false;
    char line[256];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, timers)) found = std::strstr(line, "HR timer") != nullptr;
    std::fclose(timers);
    return found;
}

// Notes stamped with their moments and sent late by varying amounts (0 or 0.9 ms, as clocks due
// between two passes of the 1 ms timer are): they reach the receiver a fixed time after their
// stamps, as the kernel stamps their arrival. Sent directly they would keep the lateness of
// their sending, half of them 0.9 ms off the others.
TEST_F(AlsaMidiPortsTest, StampedNotesArriveAFixedTimeAfterTheirStampsHoweverLateTheyWereSent) {
    if (!haveHighResolutionTimer())
        GTEST_SKIP() << "this kernel has no high-resolution timer (snd-hrtimer): ALSA messages go directly";
    testsupport::TimeLimit limit(30s, "stamped notes to a peer");
    SequencerPeer peer("beatloom-test-peer", "in");
    ASSERT_TRUE(peer.stampArrivals());
    Reports reports;
    auto device = openOn(peer, reports);
    ASSERT_TRUE(device);
    constexpr int kNotes = 60;
    std::vector<int64_t> stamps;
    for (int i = 0; i < kNotes; ++i) {
        const int64_t stamp = SequencerPeer::monotonicNs();
        const int64_t late = i % 2 ? 900'000 : 0;
        while (SequencerPeer::monotonicNs() < stamp + late) {}
        ASSERT_EQ(device->sendStamped(noteOn(40 + i % 2), uint64_t(stamp)), MMSYSERR_NOERROR);
        stamps.push_back(stamp);
        std::this_thread::sleep_for(5ms);
    }
    std::vector<int64_t> arrivals;
    for (const auto start = Clock::now(); arrivals.size() < stamps.size() && since(start) < 5s;
         std::this_thread::sleep_for(5ms))
        arrivals = peer.stampedNoteOns();
    ASSERT_EQ(arrivals.size(), stamps.size());
    std::vector<int64_t> after;
    for (std::size_t i = 0; i < stamps.size(); ++i) after.push_back(arrivals[i] - stamps[i]);
    std::vector<int64_t> sorted = after;
    std::sort(sorted.begin(), sorted.end());
    const int64_t median = sorted[sorted.size() / 2];
    std::vector<int64_t> off;
    for (int64_t a : after) off.push_back(std::abs(a - median));
    std::sort(off.begin(), off.end());
    std::printf(
        "[ measured ] arrival after stamp: median %.0f us; off that by median %.0f us, at most %.0f us\n",
        median / 1e3, off[off.size() / 2] / 1e3, off.back() / 1e3);
    EXPECT_GE(median, 0) << "a note arrived before its moment";
    EXPECT_LT(median, 5'000'000);
    EXPECT_LT(off[off.size() / 2], 250'000) << "the notes kept the lateness of their sending";
}

// ---- The program's end ----------------------------------------------------------------------

// The program's way in: the system's devices on first use, the peer's opened by its name; its
// port then leaves and comes back once, so that reports wait for a window that never came.
void openThroughTheProgramsWay(SequencerPeer& peer) {
    const uint16_t count = midiOutGetNumDevs();
    for (uint16_t id = 0; id < count; ++id) {
        uint8_t caps[MIDIOUTCAPS_SIZE] = {};
        midiOutGetDevCaps(id, caps, sizeof caps);
        if (std::string(reinterpret_cast<const char*>(caps + MIDIOUTCAPS_NAME_OFFSET)) != peer.portName())
            continue;
        HMIDIOUT handle = 0;
        if (midiOutOpen(&handle, id, 0, 0, 0) != MMSYSERR_NOERROR) break;
        peer.removePort();
        std::this_thread::sleep_for(200ms);
        peer.addPort();
        std::this_thread::sleep_for(200ms);
        return;
    }
    std::fprintf(stderr, "the peer's device did not open\n");
    std::_Exit(2);
}

struct Ending {
    const char* test;
    bool endFirst;   // as the program ends: endMidiOutput, then exit
};
void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.test; }

class AlsaEndTest : public AlsaMidiPortsTest, public ::testing::WithParamInterface<Ending> {};

// The program quits while the port it plays to leaves: the watcher tells that while the static
// objects are taken down (an exit handler of the test's own, run after the ones made later,
// makes the port leave then). Clean, also under the sanitizers, with the program's end and
// without it, and soon: an end that waits for good (a watcher that missed its stop) fails.
TEST_P(AlsaEndTest, QuittingWhileThePortLeavesReportsNothingIntoWhatIsGone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool endFirst = GetParam().endFirst;
    EXPECT_EXIT(
        {
            const testsupport::TimeLimit limit(30s, "the program's end");
            static SequencerPeer* peer = new SequencerPeer("beatloom-test-peer", "in");
            midiOutGetNumDevs();   // the sequencer's watcher and its exit handler come first
            std::atexit([] {
                peer->quit();
                std::this_thread::sleep_for(300ms);   // the watcher tells it, if it still can
            });
            openThroughTheProgramsWay(*peer);
            if (endFirst) endMidiOutput();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

const Ending kEndings[] = {{"TheProgramsEnd", true}, {"AnExitWithOpenDevices", false}};
INSTANTIATE_TEST_SUITE_P(Endings, AlsaEndTest, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.test); });

// ---- Many ports -----------------------------------------------------------------------------

TEST_F(AlsaMidiPortsTest, OverAHundredPortsAreAllOfferedWithinAUserInterfaceCall) {
    testsupport::TimeLimit limit(60s, "many peer ports");
    // The kernel has room for 64 clients of programs, some taken already: three ports on each of 40.
    std::vector<std::unique_ptr<SequencerPeer>> peers;
    std::vector<std::string> wanted;
    for (int c = 0; c < 40; ++c) {
        peers.push_back(std::make_unique<SequencerPeer>("beatloom-many-" + std::to_string(c), "in"));
        ASSERT_TRUE(peers.back()->ok()) << c;
        wanted.push_back(peers.back()->portName());
        for (const char* port : {"in 2", "in 3"}) wanted.push_back(peers.back()->addOtherPort(port));
    }
    const auto listing = Clock::now();
    const auto listed = api_.outputPortNames();
    const auto took = since(listing);
    EXPECT_LT(took, 100ms);
    std::printf("%zu ports listed in %lld ms\n", listed.size(), static_cast<long long>(took.count()));
    for (const std::string& name : wanted)
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;

    // The menu opening: every one of them becomes a device.
    installMidiOutputPorts({}, {alsaMidiApi()});
    const auto rescanning = Clock::now();
    EXPECT_GE(midiOutRescan(), wanted.size());
    const auto rescanned = since(rescanning);
    EXPECT_LT(rescanned, 100ms);
    std::printf("rescanned in %lld ms\n", static_cast<long long>(rescanned.count()));
    installMidiOutputPorts({});
}

}   // namespace
