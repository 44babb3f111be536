// SPDX-License-Identifier: GPL-3.0-or-later
// The "Sync" menu through the real window, against a private dummy JACK server and a client of
// the test's own: leading the transport from Play, Pause and Home in the window's meter and
// tempo, a master already there, the radio items of whom to follow, the status line.
#include "tests/support/MainWindow.h"

#include "look/ProgramSettings.h"
#include "platform/core/Log.h"
#include "tests/support/PrivateJack.h"
#include "ui/SyncMenu.h"

#include <QActionGroup>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>

using namespace privatejack;

namespace {

class SyncWindowTest : public testsupport::MainWindowTest {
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
        ASSERT_TRUE(openPeer());
        start();
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        if (peer_) jack_client_close(peer_);
        programSettings().remove(QStringLiteral("Sync"));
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
        return waitFor([&] { return form->MidiError->text().contains(text); }, 2000);
    }

    Watchdog watchdog_{90s};
    JackServer server_;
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
    EXPECT_EQ(sync.FollowGroup->actions(), (QList<QAction*>{sync.JackFolgen1, sync.MidiClockEmpfangen1}));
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
        << form->MidiError->text().toStdString();

    ASSERT_TRUE(server_.start()) << server_.log();
    EXPECT_TRUE(
        waitFor([&] { return form->MidiError->text().contains(QStringLiteral("BeatLoom führt")); }, 6000));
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

}   // namespace
