// SPDX-License-Identifier: GPL-3.0-or-later
// A MIDI clock into "BeatLoom In" on the program's ALSA sequencer client, from a sender client of
// the test's own: 124 bpm with a millisecond of jitter, Start after a beat; and our own output
// patched back to our input, which is not taken.
#include "engine/MidiClock.h"
#include "platform/core/Log.h"
#include "platform/core/MonotonicClock.h"
#include "platform/midi/AlsaMidiInput.h"
#include "platform/midi/AlsaMidiPorts.h"
#include "platform/midi/AlsaSequencerParts.h"
#include "sync/MidiClockSource.h"
#include "tests/support/SequencerPeer.h"
#include "tests/support/TimeLimit.h"
#include "tests/support/TimelineCaptures.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include <time.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using testsupport::captureUntil;

namespace {

constexpr double kBpm = 124;
constexpr int kStartAfter = 24;

// A client "clock-sender" whose port "out" sends clocks at 124 bpm, each up to 1 ms off its time,
// from a thread that sleeps to each one's moment.
class ClockSender {
public:
    ClockSender() {
        if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) return;
        snd_seq_set_client_name(seq_, "clock-sender");
        port_ = snd_seq_create_simple_port(seq_, "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    }
    ~ClockSender() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        if (seq_) snd_seq_close(seq_);
    }
    bool ok() const { return seq_ && port_ >= 0; }
    void start() {
        thread_ = std::thread([this] { run(); });
    }
    int sent() const { return sent_.load(); }

private:
    void send(snd_seq_event_type_t type) {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        ev.type = type;
        snd_seq_ev_set_source(&ev, port_);
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        snd_seq_event_output_direct(seq_, &ev);
    }
    void run() {
        std::mt19937 random(5);
        std::uniform_int_distribution<int64_t> jitter(-1'000'000, 1'000'000);
        const double interval = 60e9 / (kBpm * ClocksPerBeat);
        const auto origin = int64_t(platform::monotonicNowNs()) + 20'000'000;
        for (int k = 0; !stop_.load(); ++k) {
            const int64_t at = origin + std::llround(k * interval) + jitter(random);
            const timespec until{time_t(at / 1'000'000'000), long(at % 1'000'000'000)};
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {}
            if (k == kStartAfter) send(SND_SEQ_EVENT_START);
            send(SND_SEQ_EVENT_CLOCK);
            sent_.fetch_add(1);
        }
    }
    snd_seq_t* seq_ = nullptr;
    int port_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> sent_{0};
};

// The address of a port by its name, among those `nameOf` names (the sequencer parses numbers
// only).
snd_seq_addr_t portNamed(snd_seq_t* seq, platform::PortNamer nameOf, const std::string& wanted) {
    snd_seq_addr_t found{};
    platform::forEachPortOf(seq, -1, nameOf, [&](const std::string& name, const snd_seq_addr_t& a) {
        if (name == wanted) found = a;
        return name == wanted;
    });
    return found;
}

class MidiClockInAlsaTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::haveSequencer()) GTEST_SKIP() << "no ALSA sequencer (/dev/snd/seq)";
        platform::quietSoundLibraries();
    }
    testsupport::TimeLimit limit_{60s, "a MIDI clock through the sequencer"};
};

TEST_F(MidiClockInAlsaTest, FollowsAJitteryClock) {
    platform::MidiInputPort& in = platform::alsaMidiInput();
    ASSERT_TRUE(in.open());
    auto sender = std::make_unique<ClockSender>();
    ASSERT_TRUE(sender->ok());
    const auto sources = in.sourcePorts();
    ASSERT_TRUE(sources);
    EXPECT_NE(std::find(sources->begin(), sources->end(), "clock-sender:out"), sources->end());
    in.connectTo("clock-sender:out");
    MidiClockSource source({&in, nullptr});
    sender->start();

    ASSERT_TRUE(captureUntil(source, [](const Timeline& t) { return t.Playing; }).Playing)
        << "no Start came in";
    std::vector<double> tempoOff;
    while (sender->sent() < kStartAfter + 12 * ClocksPerBeat) {
        std::this_thread::sleep_for(3ms);
        const int sent = sender->sent();
        source.Capture(int64_t(platform::monotonicNowNs()));
        if (sent >= kStartAfter + 2 * ClocksPerBeat) tempoOff.push_back(std::abs(source.Tempo() - kBpm));
    }
    ASSERT_FALSE(tempoOff.empty());
    const double worst = *std::max_element(tempoOff.begin(), tempoOff.end());
    EXPECT_LT(worst, 0.5);
    std::printf("124 bpm with 1 ms jitter through the ALSA sequencer: tempo off by %.3f bpm at most\n",
                worst);

    // The sender quits, and comes back as a new client under the same name: connected again.
    sender.reset();
    EXPECT_FALSE(captureUntil(source, [](const Timeline& t) { return !t.Present; }).Present);
    sender = std::make_unique<ClockSender>();
    ASSERT_TRUE(sender->ok());
    sender->start();
    EXPECT_TRUE(captureUntil(source, [](const Timeline& t) { return t.Present; }).Present);
}

// Our output connected to our input by someone else (a patchbay): what we send does not come in
// as a clock; the sender's clock on the same input still does.
TEST_F(MidiClockInAlsaTest, OurOwnOutputComingBackIsIgnored) {
    platform::MidiInputPort& in = platform::alsaMidiInput();
    ASSERT_TRUE(in.open());
    testsupport::SequencerPeer receiver("receiver", "in");
    ASSERT_TRUE(receiver.ok());
    auto out = platform::alsaMidiApi().makePort(receiver.portName());
    ASSERT_EQ(out->open(), MMSYSERR_NOERROR);

    // Where our two ports are, and a patchbay's subscription from one to the other.
    snd_seq_t* patchbay = nullptr;
    ASSERT_GE(snd_seq_open(&patchbay, "default", SND_SEQ_OPEN_DUPLEX, 0), 0);
    const snd_seq_addr_t from = portNamed(patchbay, platform::readableName, "BeatLoom:BeatLoom Out");
    const snd_seq_addr_t to = portNamed(patchbay, platform::playableName, "BeatLoom:BeatLoom In");
    ASSERT_NE(from.client, 0);
    ASSERT_NE(to.client, 0);
    snd_seq_port_subscribe_t* subscription;
    snd_seq_port_subscribe_alloca(&subscription);
    snd_seq_port_subscribe_set_sender(subscription, &from);
    snd_seq_port_subscribe_set_dest(subscription, &to);
    ASSERT_GE(snd_seq_subscribe_port(patchbay, subscription), 0);

    MidiClockSource source({&in, nullptr});
    out->send(StartMessage);
    for (int i = 0; i < 2 * ClocksPerBeat; ++i) {
        out->send(TimingClockMessage);
        std::this_thread::sleep_for(5ms);
        source.Capture(int64_t(platform::monotonicNowNs()));
    }
    const Timeline t = source.Capture(int64_t(platform::monotonicNowNs()));
    EXPECT_FALSE(t.Present);
    EXPECT_FALSE(t.Playing);
    EXPECT_EQ(source.Tempo(), 0);
    snd_seq_close(patchbay);
    out->close();
}

}   // namespace
