// SPDX-License-Identifier: GPL-3.0-or-later
// The "Sync" menu through the real window, against a private dummy JACK server and a client of
// the test's own: leading the transport from Play, Pause and Home in the window's meter and
// tempo, a master already there, the radio items of whom to follow, the status line.
#include "tests/support/MainWindow.h"

#include "tests/support/Application.h"

#include "engine/Meter.h"
#include "engine/MidiClock.h"
#include "engine/Rhythm.h"
#include "engine/Transport.h"
#include "look/ProgramSettings.h"
#include "platform/core/Log.h"
#include "platform/devices/MidiOut.h"
#include "platform/midi/JackMidiPorts.h"
#include "tests/support/PrivateJack.h"
#include "ui/SyncMenu.h"

#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

using namespace privatejack;

namespace {

// A timebase master at 97 bpm in 3/4: BBT from the frame.
void bbt97(jack_transport_state_t, jack_nframes_t, jack_position_t* pos, int, void*) {
    const double beats = double(pos->frame) * 97 / 60 / pos->frame_rate;
    const auto whole = static_cast<int32_t>(beats);
    pos->valid = JackPositionBBT;
    pos->bar = whole / 3 + 1;
    pos->beat = whole % 3 + 1;
    pos->ticks_per_beat = 1920;
    pos->tick = static_cast<int32_t>((beats - whole) * 1920);
    pos->bar_start_tick = (pos->bar - 1) * 3 * 1920;
    pos->beats_per_bar = 3;
    pos->beat_type = 4;
    pos->beats_per_minute = 97;
}

// A MIDI clock at 124 bpm with up to a millisecond of jitter, Start first; told to send Stop,
// to go silent (a sender that went) and to come back.
class ClockSender {
public:
    static constexpr double Bpm = 124;
    ClockSender() {
        std::mt19937 random(5);
        client_ = jack_client_open("clock-sender", JackNoStartServer, nullptr);
        if (!client_) return;
        rate_ = jack_get_sample_rate(client_);
        std::uniform_int_distribution<int> jitter(-int(rate_ / 1000), int(rate_ / 1000));
        for (int& j : jitter_) j = jitter(random);
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, &ClockSender::process, this);
        jack_activate(client_);
    }
    ~ClockSender() {
        if (client_) jack_client_close(client_);
    }
    bool ok() const { return client_ && out_; }
    std::atomic<bool> clocks{false};              // on once connected
    std::atomic<uint8_t> message{StartMessage};   // sent with the next clock, then 0
    std::atomic<int> songPosition{-1};            // in sixteenths: sent before `message`, then -1

private:
    static int process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<ClockSender*>(arg);
        void* buffer = jack_port_get_buffer(self->out_, frames);
        jack_midi_clear_buffer(buffer);
        const double first = double(jack_last_frame_time(self->client_));
        const double interval = self->rate_ * 60 / (Bpm * ClocksPerBeat);
        if (self->next_ < 0 || !self->clocks.load()) {
            self->next_ = first + frames;
            return 0;
        }
        while (self->next_ < first + frames) {
            const double at = self->next_ + self->jitter_[self->count_++ % self->jitter_.size()];
            const auto offset = jack_nframes_t(std::clamp(at - first, 0.0, double(frames - 1)));
            if (const int spp = self->songPosition.exchange(-1); spp >= 0) {
                const uint8_t position[] = {0xF2, uint8_t(spp & 0x7F), uint8_t(spp >> 7)};
                jack_midi_event_write(buffer, offset, position, 3);
            }
            if (const uint8_t m = self->message.exchange(0)) jack_midi_event_write(buffer, offset, &m, 1);
            const uint8_t clock = TimingClockMessage;
            jack_midi_event_write(buffer, offset, &clock, 1);
            self->next_ += interval;
        }
        return 0;
    }
    jack_client_t* client_ = nullptr;
    jack_port_t* out_ = nullptr;
    double rate_ = 48000;
    std::array<int, 97> jitter_{};
    double next_ = -1;   // the process thread's
    size_t count_ = 0;
};

// The window on a private JACK server of the test's own, with nothing in "Sync" chosen yet.
class JackWindowTest : public testsupport::MainWindowTest {
protected:
    void SetUp() override {
        if (const std::string why = whyNoServer(); !why.empty()) GTEST_SKIP() << why;
        MainWindowTest::SetUp();
        programSettings().remove(QStringLiteral("Sync"));
        writeSmallLibraries();
        std::signal(SIGPIPE, SIG_IGN);
        platform::quietSoundLibraries();
        ASSERT_TRUE(server_.haveName());
        ASSERT_TRUE(server_.start()) << server_.log();
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        programSettings().remove(QStringLiteral("Sync"));
    }

    Watchdog watchdog_{90s};
    JackServer server_;
};

class SyncWindowTest : public JackWindowTest {
protected:
    void SetUp() override {
        JackWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(openPeer());
        start();
    }
    void TearDown() override {
        JackWindowTest::TearDown();
        if (peer_) jack_client_close(peer_);
    }
    // A running client of the test's own (PipeWire tells the transport only to running ones).
    bool openPeer() {
        peer_ = jack_client_open("transport-peer", JackNoStartServer, nullptr);
        if (!peer_) return false;
        jack_set_process_callback(
            peer_, [](jack_nframes_t, void*) { return 0; }, nullptr);
        return jack_activate(peer_) == 0;
    }
    QAction* meterItem(const char* caption) const {
        for (QAction* a : form->MeterItems)
            if (a->text() == QLatin1String(caption)) return a;
        ADD_FAILURE() << "no meter item " << caption;
        return form->MeterItems.front();
    }
    jack_transport_state_t transport(jack_position_t& pos) const { return jack_transport_query(peer_, &pos); }
    bool statusShows(const QString& text) {
        return waitFor([&] { return form->SyncStatus->text().contains(text); }, 2000);
    }

    jack_client_t* peer_ = nullptr;
};

// The menu comes after "Üben"; whom to follow is one choice, remembered.
TEST_F(SyncWindowTest, TheMenuOffersOneSourceToFollow) {
    QStringList titles;
    for (QAction* a : form->menuBar()->actions()) titles << a->text();
    const auto practice = titles.indexOf(QStringLiteral("&Üben"));
    ASSERT_GE(practice, 0);
    ASSERT_LT(practice + 1, titles.size());
    EXPECT_EQ(titles[practice + 1], QStringLiteral("Sync"));

    SyncMenu& sync = *form->Sync;
    EXPECT_EQ(sync.FollowGroup->actions(),
              (QList<QAction*>{sync.JackFolgen1, sync.MidiClockEmpfangen1, form->AbletonLink1}));
    EXPECT_FALSE(sync.JackFolgen1->isChecked());
    EXPECT_EQ(sync.followed(), nullptr) << "off by default";

    run(sync.JackFolgen1);
    EXPECT_TRUE(statusShows(QStringLiteral("Folgt JACK-Transport")));
    EXPECT_NE(sync.followed(), nullptr);
    EXPECT_EQ(programSettings().value(QStringLiteral("Sync/Follow")).toString(), QStringLiteral("jack"));
    // Following, Play and Pause move the transport too.
    jack_position_t pos{};
    click(form->BitBtn1);
    EXPECT_TRUE(waitFor([&] { return transport(pos) == JackTransportRolling; }, 2000));
    click(form->BitBtn2);
    EXPECT_TRUE(waitFor([&] { return transport(pos) == JackTransportStopped; }, 2000));
    run(sync.MidiClockEmpfangen1);
    EXPECT_FALSE(sync.JackFolgen1->isChecked());
    EXPECT_TRUE(statusShows(QStringLiteral("MIDI-Clock empfangen: keine Clock")));
    EXPECT_EQ(programSettings().value(QStringLiteral("Sync/Follow")).toString(), QStringLiteral("midiclock"));
    run(sync.MidiClockEmpfangen1);   // the checked item again: nobody followed
    EXPECT_EQ(sync.followed(), nullptr);
    EXPECT_EQ(programSettings().value(QStringLiteral("Sync/Follow")).toString(), QString());
}

// Leading: Play, Pause and Home move the transport, whose BBT is the window's meter and tempo;
// switched off, the timebase is free again.
TEST_F(SyncWindowTest, LeadingTheTransportInTheWindowsMeter) {
    run(meterItem("3/4"));
    form->TempoSpin->setValue(97);
    SyncMenu& sync = *form->Sync;
    run(sync.JackFuehren1);
    EXPECT_TRUE(statusShows(QStringLiteral("BeatLoom führt den JACK-Transport")));

    jack_position_t pos{};
    click(form->BitBtn1);
    ASSERT_TRUE(waitFor(
        [&] { return transport(pos) == JackTransportRolling && (pos.valid & JackPositionBBT); }, 2000));
    EXPECT_EQ(pos.beats_per_bar, 3);
    EXPECT_EQ(pos.beat_type, 4);
    EXPECT_NEAR(pos.beats_per_minute, 97, 1e-9);
    click(form->BitBtn2);
    EXPECT_TRUE(waitFor([&] { return transport(pos) == JackTransportStopped; }, 2000));
    run(meterItem("7/8"));
    click(form->ResetButton);
    ASSERT_TRUE(waitFor([&] { return transport(pos) == JackTransportStopped && pos.frame == 0; }, 2000));
    ASSERT_TRUE(waitFor(
        [&] { return transport(pos), pos.beats_per_bar == 7 && pos.bar == 1 && pos.beat == 1; }, 2000));
    EXPECT_EQ(pos.beat_type, 8);
    EXPECT_NEAR(pos.beats_per_minute, 97 * 2, 1e-9) << "eighths a minute";

    run(sync.JackFuehren1);
    EXPECT_EQ(programSettings().value(QStringLiteral("Sync/LeadJack")).toBool(), false);
    EXPECT_EQ(
        jack_set_timebase_callback(
            peer_, 1, [](jack_transport_state_t, jack_nframes_t, jack_position_t*, int, void*) {}, nullptr),
        0);
}

// The server going away is told; started again, BeatLoom leads its transport again.
TEST_F(SyncWindowTest, LeadingGoesOnOnAServerStartedAgain) {
    // Seen on PipeWire 0.3.65: with the window up, its daemon stopped, the window goes on
    // reading our client as running; not found out yet.
    if (server_.kind() == ServerKind::PipeWire)
        GTEST_SKIP() << "the window does not see PipeWire's daemon go";
    SyncMenu& sync = *form->Sync;
    run(sync.JackFuehren1);
    ASSERT_TRUE(statusShows(QStringLiteral("BeatLoom führt den JACK-Transport")));
    jack_client_close(peer_);   // before its server goes: a dead server's client may not close
    peer_ = nullptr;
    server_.stop(SIGTERM);
    EXPECT_TRUE(statusShows(QStringLiteral("JACK-Transport führen: kein JACK-Server")))
        << form->SyncStatus->text().toStdString();

    ASSERT_TRUE(server_.start()) << server_.log();
    EXPECT_TRUE(
        waitFor([&] { return form->SyncStatus->text().contains(QStringLiteral("BeatLoom führt")); }, 6000));
    ASSERT_TRUE(openPeer());
    jack_transport_locate(peer_, 48000);
    jack_position_t pos{};
    EXPECT_TRUE(
        waitFor([&] { return transport(pos), (pos.valid & JackPositionBBT) && pos.frame == 48000; }, 2000));
    EXPECT_EQ(pos.beats_per_bar, 4);
    EXPECT_EQ(pos.ticks_per_beat, 1920);
}

// A master already there stays, and the status line says so.
TEST_F(SyncWindowTest, AMasterAlreadyThereStaysAndIsTold) {
    ASSERT_EQ(jack_set_timebase_callback(
                  peer_, 0,
                  [](jack_transport_state_t, jack_nframes_t, jack_position_t* pos, int, void*) {
                      pos->valid = JackPositionBBT;
                      pos->bar = pos->beat = 1;
                      pos->tick = 0;
                      pos->beats_per_bar = 4;
                      pos->beat_type = 4;
                      pos->ticks_per_beat = 960;
                      pos->beats_per_minute = 120;
                  },
                  nullptr),
              0);
    jack_transport_locate(peer_, 0);
    SyncMenu& sync = *form->Sync;
    run(sync.JackFolgen1);   // the window sees the master's BBT
    ASSERT_TRUE(statusShows(QStringLiteral("Folgt JACK-Transport")));
    QTest::qWait(300);
    run(sync.JackFuehren1);
    EXPECT_TRUE(statusShows(QStringLiteral("Ein anderer Timebase-Master führt den JACK-Transport")));
}

// Followed, the transport moves the window: started, located and stopped there by its
// timebase master, at the master's tempo, in a tempo field that takes no edits meanwhile.
TEST_F(SyncWindowTest, FollowingTheTransportMovesTheWindow) {
    ASSERT_EQ(jack_set_timebase_callback(peer_, 0, bbt97, nullptr), 0);
    jack_transport_locate(peer_, 0);
    SyncMenu& sync = *form->Sync;
    run(sync.JackFolgen1);
    ASSERT_TRUE(statusShows(QStringLiteral("Folgt JACK-Transport")));
    EXPECT_TRUE(statusShows(QStringLiteral("Tempo-Trainer und Tempo tippen aus")));
    EXPECT_FALSE(form->TempoSpin->isEnabled());
    EXPECT_FALSE(form->TempoTippen1->isEnabled());
    EXPECT_FALSE(form->Transport->Clock.Running) << "a stopped transport starts nothing";

    jack_transport_start(peer_);
    EXPECT_TRUE(waitFor([&] { return form->Transport->Clock.Running; }, 1000));
    EXPECT_TRUE(waitFor([&] { return form->TempoSpin->value() == 97; }, 1000)) << form->TempoSpin->value();
    EXPECT_TRUE(waitFor([&] { return form->Rhythm->Meter == MeterOfSteps(12); }, 1000)) << "the master's 3/4";
    EXPECT_TRUE(meterItem("3/4")->isChecked());
    // Located while rolling: the step of the new position, bar 5 (beat 12 in 3/4).
    const jack_nframes_t rate = jack_get_sample_rate(peer_);
    jack_transport_locate(peer_, jack_nframes_t(std::lround(12 * 60.0 / 97 * rate)));
    EXPECT_TRUE(waitFor(
        [&] { return form->Following.LastBeat() >= 12 - 1e-6 && form->Following.LastBeat() < 12.5; }, 1000))
        << form->Following.LastBeat();
    jack_transport_stop(peer_);
    EXPECT_TRUE(waitFor([&] { return !form->Transport->Clock.Running; }, 1000));

    run(sync.JackFolgen1);   // off again: the field is the user's
    EXPECT_TRUE(form->TempoSpin->isEnabled());
    EXPECT_TRUE(form->TempoTippen1->isEnabled());
    EXPECT_EQ(form->Following.Source, nullptr);
}

// A MIDI clock followed: Start plays, the field shows its tempo, Stop pauses, Continue goes on
// (from the Song Position Pointer when one came); a clock that goes
// without Stop leaves the window playing at its last tempo, and the status line says so.
TEST_F(SyncWindowTest, FollowingAMidiClockAndItsGoing) {
    SyncMenu& sync = *form->Sync;
    run(sync.MidiClockEmpfangen1);
    ClockSender sender;
    ASSERT_TRUE(sender.ok());
    ASSERT_TRUE(
        waitFor([&] { return jack_port_by_name(peer_, "BeatLoom MIDI:BeatLoom In") != nullptr; }, 2000));
    ASSERT_EQ(jack_connect(peer_, "clock-sender:out", "BeatLoom MIDI:BeatLoom In"), 0);
    sender.clocks = true;
    EXPECT_TRUE(waitFor([&] { return form->Transport->Clock.Running; }, 2000));
    EXPECT_TRUE(waitFor([&] { return form->TempoSpin->value() == 124; }, 2000)) << form->TempoSpin->value();
    EXPECT_FALSE(form->TempoSpin->isEnabled());
    EXPECT_TRUE(statusShows(QStringLiteral("Folgt MIDI-Clock (124 bpm)")));

    sender.message = StopMessage;
    EXPECT_TRUE(waitFor([&] { return !form->Transport->Clock.Running; }, 1000));
    sender.message = ContinueMessage;
    EXPECT_TRUE(waitFor([&] { return form->Transport->Clock.Running; }, 1000));
    // Stopped, put at bar 3 (sixteenth 32: beat 8) and continued there.
    sender.message = StopMessage;
    EXPECT_TRUE(waitFor([&] { return !form->Transport->Clock.Running; }, 1000));
    sender.songPosition = 32;
    sender.message = ContinueMessage;
    EXPECT_TRUE(waitFor([&] { return form->Transport->Clock.Running; }, 1000));
    EXPECT_TRUE(waitFor([&] { return form->Following.LastBeat() >= 8 - 1e-6; }, 1000))
        << form->Following.LastBeat();
    EXPECT_LT(form->Following.LastBeat(), 9);

    sender.clocks = false;   // gone without Stop
    EXPECT_TRUE(statusShows(QStringLiteral("MIDI-Clock fehlt: läuft mit 124 bpm weiter")));
    EXPECT_TRUE(form->Transport->Clock.Running);
    EXPECT_EQ(form->Following.Source, nullptr) << "free-running";
    sender.clocks = true;   // back: followed again from a bar line
    EXPECT_TRUE(waitFor([&] { return form->Following.Source != nullptr; }, 3000));
    EXPECT_TRUE(form->Transport->Clock.Running);
}

// A running client of its own that is timebase master at 97 bpm in 3/4 until it is closed.
jack_client_t* openMaster97() {
    jack_client_t* master = jack_client_open("transport-master", JackNoStartServer, nullptr);
    if (!master) return nullptr;
    jack_set_process_callback(
        master, [](jack_nframes_t, void*) { return 0; }, nullptr);
    if (jack_set_timebase_callback(master, 0, bbt97, nullptr) != 0 || jack_activate(master) != 0) {
        jack_client_close(master);
        return nullptr;
    }
    return master;
}

// The transport's timebase master quitting while it rolls (the server stays, the BBT goes):
// the window plays on at the last tempo, free-running, and says so; a master back for a moment
// only changes nothing, one that stays is followed from its next bar line; the transport
// stopped then stops the window.
TEST_F(SyncWindowTest, FollowingATimebaseMasterAndItsGoing) {
    jack_client_t* master = openMaster97();
    ASSERT_NE(master, nullptr);
    jack_transport_locate(peer_, 0);
    SyncMenu& sync = *form->Sync;
    run(sync.JackFolgen1);
    ASSERT_TRUE(statusShows(QStringLiteral("Folgt JACK-Transport")));
    jack_transport_start(peer_);
    ASSERT_TRUE(
        waitFor([&] { return form->Transport->Clock.Running && form->TempoSpin->value() == 97; }, 2000))
        << form->TempoSpin->value();
    ASSERT_TRUE(waitFor([&] { return form->Following.LastBeat() >= 1; }, 2000));

    jack_client_close(master);   // gone while the transport rolls on
    EXPECT_TRUE(statusShows(QStringLiteral("Timebase-Master fehlt: läuft mit 97 bpm weiter")))
        << form->SyncStatus->text().toStdString();
    EXPECT_EQ(form->Following.Source, nullptr) << "free-running";
    QTest::qWait(700);   // longer than a source is waited for: still on our own
    EXPECT_TRUE(form->Transport->Clock.Running);
    EXPECT_EQ(form->TempoSpin->value(), 97);
    EXPECT_EQ(form->Following.Source, nullptr);
    EXPECT_TRUE(form->SyncStatus->text().contains(QStringLiteral("Folgt JACK-Transport")))
        << "the transport is still followed for Stop";

    // Back for a moment only, gone again before its bar line: still on our own.
    master = openMaster97();
    ASSERT_NE(master, nullptr);
    QTest::qWait(50);
    jack_client_close(master);
    QTest::qWait(700);
    EXPECT_EQ(form->Following.Source, nullptr);

    const double lastFollowed = form->Following.LastBeat();
    master = openMaster97();   // back: followed again, the first step on a bar line of its 3/4
    ASSERT_NE(master, nullptr);
    EXPECT_TRUE(waitFor([&] { return form->Following.Source != nullptr; }, 3000));
    ASSERT_TRUE(waitFor([&] { return form->Following.LastBeat() != lastFollowed; }, 2000));
    const double first = form->Following.LastBeat();
    EXPECT_EQ(std::remainder(first, 3), 0) << "the first step followed again is on beat " << first;
    jack_position_t pos{};
    transport(pos);
    EXPECT_NEAR(first, double(pos.frame) * 97 / 60 / pos.frame_rate, 1) << "on the master's beat";
    EXPECT_TRUE(form->Transport->Clock.Running);
    EXPECT_TRUE(statusShows(QStringLiteral("Folgt JACK-Transport")));
    EXPECT_FALSE(form->SyncStatus->text().contains(QStringLiteral("fehlt")))
        << form->SyncStatus->text().toStdString();

    jack_transport_stop(peer_);
    EXPECT_TRUE(waitFor([&] { return !form->Transport->Clock.Running; }, 1000));
    jack_client_close(master);
}


// The notes as a receiver on the graph hears them, while the window follows a DAW: the window
// plays into the JACK port of a recording client of the test's own.
class FollowTimingTest : public JackWindowTest {
protected:
    void SetUp() override {
        JackWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        receiver_ = std::make_unique<MidiPeer>();
        ASSERT_TRUE(receiver_->ok());
        startWithSystemPorts(platform::jackMidiApi());
        ASSERT_EQ(form->El2->text(), QString::fromStdString(receiver_->portName()));
        run(form->El2);
        watch_ = jack_client_open("transport-watch", JackNoStartServer, nullptr);
        ASSERT_NE(watch_, nullptr);
        jack_set_process_callback(watch_, &FollowTimingTest::process, this);
        ASSERT_EQ(jack_activate(watch_), 0);
        period_ = jack_get_buffer_size(watch_);
        rate_ = jack_get_sample_rate(watch_);
    }
    void TearDown() override {
        JackWindowTest::TearDown();
        if (watch_) jack_client_close(watch_);
        receiver_.reset();
    }
    // The first frame of the cycle in which the transport rolled.
    static int process(jack_nframes_t, void* arg) {
        auto* self = static_cast<FollowTimingTest*>(arg);
        jack_position_t pos;
        if (jack_transport_query(self->watch_, &pos) == JackTransportRolling && self->rolledAt_.load() < 0) {
            self->rolledAt_.store(int64_t(jack_last_frame_time(self->watch_)));
            self->rolledFrom_.store(pos.frame);
        }
        return 0;
    }
    // The window thread kept busy, as the program's own loop keeps it (waitFor naps 10 ms).
    static bool busyUntil(const std::function<bool()>& done, int limitMs) {
        testsupport::processEventsUntil(done, limitMs);
        return done();
    }
    std::vector<HeardEvent> heard(uint8_t status) const {
        std::vector<HeardEvent> kept;
        for (const HeardEvent& e : receiver_->heard())
            if (e.status == status) kept.push_back(e);
        return kept;
    }

    std::unique_ptr<MidiPeer> receiver_;
    jack_client_t* watch_ = nullptr;
    std::atomic<int64_t> rolledAt_{-1};
    std::atomic<jack_nframes_t> rolledFrom_{0};   // the transport's frame then
    jack_nframes_t period_ = 0;
    jack_nframes_t rate_ = 48000;
};

// Started by the transport's master at 97 bpm in 3/4: the first note within one period of the
// start (seen only in the start's own cycle, it goes out in the next, however late the window's
// pass took it within that period); every note after it on the transport's grid of sixteenths
// at 97 bpm, within a millisecond.
TEST_F(FollowTimingTest, TheTransportsStartIsOurFirstNote) {
    ASSERT_EQ(jack_set_timebase_callback(watch_, 0, bbt97, nullptr), 0);
    jack_transport_locate(watch_, 0);
    run(form->Sync->JackFolgen1);
    busyUntil([] { return false; }, 200);
    jack_transport_start(watch_);
    ASSERT_TRUE(busyUntil([&] { return heard(0x90).size() >= 8; }, 5000)) << heard(0x90).size();
    jack_transport_stop(watch_);
    const std::vector<HeardEvent> notes = heard(0x90);
    ASSERT_GE(rolledAt_.load(), 0);
    const double zero = double(rolledAt_.load()) - rolledFrom_.load();   // where frame 0 lies
    const double latency = double(notes.front().frame) - zero;
    std::printf("first note %.0f frames after the transport's start (period %u)\n", latency, period_);
    EXPECT_GE(latency, 0);
    EXPECT_LE(latency, period_);
    const double step = rate_ * 60.0 / 97 / 4;
    double worst = 0;
    for (size_t i = 1; i < notes.size(); ++i) {
        if (notes[i].frame < notes.front().frame + step / 2) continue;   // the first step's others
        const double steps = (double(notes[i].frame) - zero) / step;
        worst = std::max(worst, std::abs(steps - std::round(steps)) * step);
    }
    std::printf("later notes off the transport's 97 bpm grid by %.1f frames at most\n", worst);
    EXPECT_LE(worst, rate_ / 1000.0);
}

// A MIDI clock at 124 bpm with a millisecond of jitter: every note after the first within 2 ms
// of a clock whose count from Start is a multiple of six (each step on its sixth clock); the
// first step, which can only follow the clock that starts it, within a period of it.
TEST_F(FollowTimingTest, AClocksStepsFallOnEverySixthClock) {
    run(form->Sync->MidiClockEmpfangen1);
    ASSERT_TRUE(
        waitFor([&] { return jack_port_by_name(watch_, "BeatLoom MIDI:BeatLoom In") != nullptr; }, 2000));
    ClockSender sender;
    ASSERT_TRUE(sender.ok());
    ASSERT_EQ(jack_connect(watch_, "clock-sender:out", "BeatLoom MIDI:BeatLoom In"), 0);
    ASSERT_EQ(jack_connect(watch_, "clock-sender:out", receiver_->portName().c_str()), 0);
    sender.clocks = true;
    ASSERT_TRUE(busyUntil([&] { return heard(0x90).size() >= 24; }, 8000)) << heard(0x90).size();
    EXPECT_EQ(form->TempoSpin->value(), 124);
    const std::vector<HeardEvent> clocks = heard(TimingClockMessage);
    const std::vector<HeardEvent> notes = heard(0x90);
    ASSERT_GT(clocks.size(), 24u);
    // The first clock, with Start, is beat 0.
    const double first = double(notes.front().frame) - double(clocks.front().frame);
    std::vector<double> offsets;
    const double step = rate_ * 60.0 / ClockSender::Bpm / 4;
    for (size_t i = 1; i < notes.size(); ++i) {
        if (notes[i].frame < notes.front().frame + step / 2) continue;   // the first step's others
        double best = 1e9;
        for (size_t k = 0; k < clocks.size(); k += 6)
            best = std::min(best, std::abs(double(notes[i].frame) - double(clocks[k].frame)));
        offsets.push_back(best);
    }
    std::sort(offsets.begin(), offsets.end());
    std::printf(
        "first note %.2f ms after its clock; later notes from their sixth clock: p50 %.2f ms, "
        "max %.2f ms over %zu notes\n",
        first * 1000 / rate_, offsets[offsets.size() / 2] * 1000 / rate_, offsets.back() * 1000 / rate_,
        offsets.size());
    EXPECT_GE(first, 0);
    EXPECT_LE(first, period_);
    EXPECT_LE(offsets.back(), 2.0 * rate_ / 1000);
}

}   // namespace
