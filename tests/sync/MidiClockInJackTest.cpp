// SPDX-License-Identifier: GPL-3.0-or-later
// A MIDI clock into "BeatLoom In" on the program's JACK client, from a sender of the test's own
// on a private dummy server: 124 bpm with a millisecond of jitter, Start after a beat.
#include "engine/MidiClock.h"
#include "platform/core/Log.h"
#include "platform/core/MonotonicClock.h"
#include "platform/midi/JackMidiInput.h"
#include "sync/MidiClockSource.h"

#include "tests/support/Percentile.h"
#include "tests/support/PrivateJackTest.h"
#include "tests/support/TimelineCaptures.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace privatejack;

using testsupport::captureUntil;

namespace {

constexpr double kRate = 48000;
constexpr double kBpm = 124;
constexpr int kStartAfter = 24;   // clocks before Start

// Clocks at their frames, each up to a millisecond early or late; Start before clock kStartAfter.
class ClockSender {
public:
    ClockSender() {
        std::mt19937 random(11);
        std::uniform_int_distribution<int> jitter(-int(kRate / 1000), int(kRate / 1000));
        for (int& j : jitter_) j = jitter(random);
        client_ = jack_client_open("clock-sender", JackNoStartServer, nullptr);
        if (!client_) return;
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, &ClockSender::process, this);
        jack_set_xrun_callback(client_, &ClockSender::xrun, this);
        jack_activate(client_);
    }
    ~ClockSender() {
        if (client_) jack_client_close(client_);
    }
    bool ok() const { return client_ && out_; }
    int sent() const { return sent_.load(); }
    // What the server told of its own late cycles, and the cycles this client was not run in:
    // around either the clocks are not all on time, nor all delivered once.
    std::string hiccups() const {
        return "; the server's xruns: " + std::to_string(xruns_.load()) +
               ", the sender's skipped cycles: " + std::to_string(skipped_.load());
    }

private:
    static int process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<ClockSender*>(arg);
        void* buffer = jack_port_get_buffer(self->out_, frames);
        jack_midi_clear_buffer(buffer);
        const jack_nframes_t cycleFrame = jack_last_frame_time(self->client_);
        if (self->originFrame_ >= 0 && cycleFrame != self->lastCycleFrame_ + frames)
            self->skipped_.fetch_add(1);
        self->lastCycleFrame_ = cycleFrame;
        const double first = double(cycleFrame);
        if (self->originFrame_ < 0) self->originFrame_ = first + frames;
        const double interval = kRate * 60 / (kBpm * ClocksPerBeat);
        for (;;) {
            const int k = self->sent_.load();
            const double at = self->originFrame_ + k * interval + self->jitter_[k % self->jitter_.size()];
            if (at >= first + frames) break;
            const auto offset = jack_nframes_t(std::max(0.0, at - first));
            if (k == kStartAfter) {
                const uint8_t start = StartMessage;
                jack_midi_event_write(buffer, offset, &start, 1);
            }
            const uint8_t clock = TimingClockMessage;
            jack_midi_event_write(buffer, offset, &clock, 1);
            self->sent_.fetch_add(1);
        }
        return 0;
    }
    static int xrun(void* arg) {
        static_cast<ClockSender*>(arg)->xruns_.fetch_add(1);
        return 0;
    }
    jack_client_t* client_ = nullptr;
    jack_port_t* out_ = nullptr;
    std::array<int, 97> jitter_{};
    double originFrame_ = -1;             // the process thread's
    jack_nframes_t lastCycleFrame_ = 0;   // ...
    std::atomic<int> sent_{0};
    std::atomic<int> xruns_{0}, skipped_{0};
};

using MidiClockInJackTest = PrivateJackTest;

// The tempo reads within 0.5 bpm of 124 from the second beat on, Start puts beat 0 on the next
// clock, and the beat keeps with the clocks sent; the sender coming back is connected again.
TEST_F(MidiClockInJackTest, FollowsAJitteryClock) {
    platform::MidiInputPort& in = platform::jackMidiInput();
    ASSERT_TRUE(in.open());
    MidiClockSource source({&in, nullptr});
    auto sender = std::make_unique<ClockSender>();
    ASSERT_TRUE(sender->ok());
    in.connectTo("clock-sender:out");

    Timeline t = captureUntil(source, [](const Timeline& t) { return t.Playing; });
    ASSERT_TRUE(t.Playing) << "no Start came in";
    std::vector<double> tempoOff, beatOff;
    while (sender->sent() < kStartAfter + 12 * ClocksPerBeat) {
        std::this_thread::sleep_for(3ms);
        const int sent = sender->sent();
        const int64_t now = int64_t(platform::monotonicNowNs());
        t = source.Capture(now);
        if (sent < kStartAfter + 2 * ClocksPerBeat) continue;
        tempoOff.push_back(std::abs(source.Tempo() - kBpm));
        // Between the last clock sent (whose beat lies a little behind) and the next.
        beatOff.push_back((t.BeatAtTime(now) - double(sent - 1 - kStartAfter) / ClocksPerBeat) *
                          ClocksPerBeat);
    }
    ASSERT_FALSE(tempoOff.empty());
    const double worst = *std::max_element(tempoOff.begin(), tempoOff.end());
    EXPECT_LT(worst, 0.5) << sender->hiccups();
    EXPECT_GT(testsupport::percentile(beatOff, 0.01), -1.5) << sender->hiccups();
    EXPECT_LT(testsupport::percentile(beatOff, 0.99), 1.5) << sender->hiccups();
    std::printf(
        "124 bpm with 1 ms jitter through JACK: tempo off by %.3f bpm at most; the beat %.2f..%.2f clocks "
        "from the last clock sent (1..99 %%)\n",
        worst, testsupport::percentile(beatOff, 0.01), testsupport::percentile(beatOff, 0.99));

    // Gone, then back under its name.
    sender.reset();
    EXPECT_FALSE(captureUntil(source, [](const Timeline& t) { return !t.Present; }).Present);
    sender = std::make_unique<ClockSender>();
    ASSERT_TRUE(sender->ok());
    EXPECT_TRUE(captureUntil(source, [](const Timeline& t) { return t.Present; }).Present);
}

// The server started again, a few times over: the input is registered on each new client and
// joins the sender there (the new client's cycles may run before the input hears of it).
TEST_F(MidiClockInJackTest, ComesBackOnAServerStartedAgain) {
    platform::MidiInputPort& in = platform::jackMidiInput();
    ASSERT_TRUE(in.open());
    MidiClockSource source({&in, nullptr});
    in.connectTo("clock-sender:out");
    for (int restart = 0; restart < 5; ++restart) {
        {
            ClockSender sender;
            ASSERT_TRUE(sender.ok());
            EXPECT_TRUE(captureUntil(source, [](const Timeline& t) { return t.Present; }).Present)
                << "after " << restart << " restarts";
        }   // closed before its server goes: a dead server's client may not close
        EXPECT_FALSE(captureUntil(source, [](const Timeline& t) { return !t.Present; }).Present);
        server_.stop(SIGTERM);
        ASSERT_TRUE(server_.start()) << server_.log();
        ASSERT_TRUE(in.open());
    }
}

// Our own output patched back into our input: nothing of it is taken.
TEST_F(MidiClockInJackTest, OurOwnOutputComingBackIsIgnored) {
    platform::MidiInputPort& in = platform::jackMidiInput();
    ASSERT_TRUE(in.open());
    MidiClockSource source({&in, nullptr});
    ClockSender sender;
    ASSERT_TRUE(sender.ok());
    in.connectTo("clock-sender:out");
    ASSERT_TRUE(captureUntil(source, [](const Timeline& t) { return t.Present; }).Present);

    // Our output is registered with the input on the one client; a patchbay connects the two.
    jack_client_t* patchbay = jack_client_open("patchbay", JackNoStartServer, nullptr);
    ASSERT_TRUE(patchbay);
    ASSERT_EQ(jack_connect(patchbay, "BeatLoom MIDI:BeatLoom Out", "BeatLoom MIDI:BeatLoom In"), 0);
    EXPECT_FALSE(captureUntil(source, [](const Timeline& t) { return !t.Present; }).Present);
    jack_disconnect(patchbay, "BeatLoom MIDI:BeatLoom Out", "BeatLoom MIDI:BeatLoom In");
    EXPECT_TRUE(captureUntil(source, [](const Timeline& t) { return t.Present; }).Present);
    jack_client_close(patchbay);
}

}   // namespace
