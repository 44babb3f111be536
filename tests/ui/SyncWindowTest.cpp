// SPDX-License-Identifier: GPL-3.0-or-later
// The "Sync" menu driven through the real window, with a second Link peer in a process of its
// own (tests/support/LinkPeer): joining, the peers in the status line, the tempo both ways and
// folded, Play and Stop shared.
#include "tests/support/LinkPeerProcess.h"
#include "tests/support/MainWindow.h"
#include "tests/support/TimeLimit.h"
#include "ui/SyncMenu.h"

#include "look/ProgramSettings.h"
#include "platform/core/MonotonicClock.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>

#include <chrono>
#include <cmath>
#include <thread>

using namespace std::chrono_literals;
using testsupport::LinkPeerProcess;

namespace {

double msSince(uint64_t startNs) { return double(platform::monotonicNowNs() - startNs) / 1e6; }

}   // namespace

class SyncWindowTest : public testsupport::MainWindowTest {
protected:
    testsupport::TimeLimit limit{90s, "a Link window test"};
    LinkPeerProcess peer;

    // The peer's session, older than Link's half second, so that the window joins it.
    void peerSession(double tempo, bool startStopSync) {
        ASSERT_TRUE(peer.start(tempo, startStopSync));
        std::this_thread::sleep_for(700ms);
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        programSettings().remove(QStringLiteral("Sync"));   // each case from the defaults
    }
    QString status() const { return form->SyncStatus->text(); }
    // How long until `holds`, in ms, -1 after `limitMs`.
    double msUntil(const std::function<bool()>& holds, int limitMs) {
        const uint64_t start = platform::monotonicNowNs();
        return waitFor(holds, limitMs) ? msSince(start) : -1;
    }
};

TEST_F(SyncWindowTest, TheMenuFollowsUebenWithLinkOffAtFirst) {
    start();
    QStringList menus;
    for (QAction* a : form->menuBar()->actions()) menus << a->text();
    const auto ueben = menus.indexOf("&Üben");
    ASSERT_GE(ueben, 0);
    ASSERT_GT(menus.size(), ueben + 1);
    EXPECT_EQ(menus[ueben + 1], "Sync");
    // Whom to follow first (one choice, Link's with the DAW's), then what goes with each.
    EXPECT_EQ(form->Sync1->actions(),
              (QList<QAction*>{form->AbletonLink1, form->Sync->JackFolgen1, form->Sync->MidiClockEmpfangen1,
                               form->StartStopSync1, form->Sync->MidiClockVon1->menuAction(),
                               form->Sync1->actions()[5], form->Sync->JackFuehren1}));
    EXPECT_TRUE(form->Sync1->actions()[5]->isSeparator());
    EXPECT_TRUE(form->Sync->FollowGroup->actions().contains(form->AbletonLink1));
    EXPECT_EQ(form->AbletonLink1->text(), "Ableton &Link");
    EXPECT_EQ(form->StartStopSync1->text(), "&Start/Stop synchronisieren");
    EXPECT_FALSE(form->AbletonLink1->isChecked());
    EXPECT_FALSE(form->StartStopSync1->isEnabled());
    EXPECT_TRUE(status().isEmpty());
    EXPECT_EQ(form->Following.Source, nullptr);
}

// Link is one of the sources to follow: choosing a DAW leaves the session, and back.
TEST_F(SyncWindowTest, LinkAndTheDawAreOneChoice) {
    start();
    run(form->AbletonLink1);
    ASSERT_TRUE(form->Link.Enabled());
    EXPECT_EQ(form->Following.Source, &form->Link);
    run(form->Sync->JackFolgen1);
    EXPECT_FALSE(form->AbletonLink1->isChecked());
    EXPECT_FALSE(form->Link.Enabled());
    EXPECT_EQ(programSettings().value(QStringLiteral("Sync/AbletonLink")).toBool(), false);
    ASSERT_NE(form->Sync->followed(), nullptr);
    EXPECT_EQ(form->Following.Source, form->Sync->followed());
    EXPECT_FALSE(form->TempoSpin->isEnabled());
    run(form->AbletonLink1);
    EXPECT_FALSE(form->Sync->JackFolgen1->isChecked());
    EXPECT_EQ(form->Sync->followed(), nullptr);
    EXPECT_EQ(form->Following.Source, &form->Link);
    EXPECT_TRUE(form->TempoSpin->isEnabled());
    EXPECT_EQ(programSettings().value(QStringLiteral("Sync/Follow")).toString(), QString());
    run(form->AbletonLink1);   // none followed
    EXPECT_EQ(form->Following.Source, nullptr);
}

// Joining a session at 97 takes its tempo and leaves it there; the peers show within half a
// second; the peer's tempo reaches the tempo control within 100 ms and ours the peer; a tempo
// outside 45..180 plays folded, and the status line says so.
TEST_F(SyncWindowTest, JoinsTheSessionAndSharesItsTempo) {
    peerSession(97, false);
    start();
    run(form->AbletonLink1);
    EXPECT_TRUE(form->AbletonLink1->isChecked());
    EXPECT_TRUE(programSettings().value("Sync/AbletonLink").toBool());
    const double seen = msUntil([&] { return status() == "Link: 1 Teilnehmer"; }, 3000);
    EXPECT_GE(seen, 0) << status().toStdString();
    EXPECT_LE(seen, 500);
    EXPECT_TRUE(waitFor([&] { return form->TempoSpin->value() == 97; }, 1000));
    EXPECT_EQ(peer.state().tempo, 0.0) << "joining changed the session's tempo";

    for (const int tempo : {133, 61}) {
        peer.send("tempo " + std::to_string(tempo));
        const double arrived = msUntil([&] { return form->TempoSpin->value() == tempo; }, 2000);
        EXPECT_GE(arrived, 0) << tempo;
        EXPECT_LE(arrived, 100) << tempo;
    }
    // Set here (the spin box, as every way of setting the tempo ends there): proposed.
    form->TempoSpin->setValue(111);
    EXPECT_TRUE(
        peer.waitFor([](const LinkPeerProcess::State& s) { return std::abs(s.tempo - 111) < 0.01; }, 1s));
    EXPECT_EQ(form->Rhythm->Tempo, 111);

    peer.send("tempo 200");
    EXPECT_TRUE(waitFor([&] { return form->TempoSpin->value() == 100; }, 1000));
    EXPECT_TRUE(waitFor([&] { return status().contains("200.0 bpm als 100.0"); }, 1000))
        << status().toStdString();
    // Ours goes to the session in its octave.
    form->TempoSpin->setValue(90);
    EXPECT_TRUE(
        peer.waitFor([](const LinkPeerProcess::State& s) { return std::abs(s.tempo - 180) < 0.01; }, 1s));

    peer.stop();
    const double left = msUntil([&] { return status() == "Link: allein"; }, 3000);
    EXPECT_GE(left, 0) << status().toStdString();
    EXPECT_LE(left, 500);
    run(form->AbletonLink1);
    EXPECT_TRUE(status().isEmpty());
    EXPECT_EQ(form->Following.Source, nullptr);
    EXPECT_FALSE(programSettings().value("Sync/AbletonLink").toBool());
}

// Play and Pause shared both ways with a peer that shares them; Link on from the settings, as
// the last run left it.
TEST_F(SyncWindowTest, StartAndStopGoBothWays) {
    peerSession(120, true);
    programSettings().setValue("Sync/AbletonLink", true);
    start();
    ASSERT_TRUE(form->AbletonLink1->isChecked());
    EXPECT_EQ(form->Following.Source, &form->Link);
    ASSERT_TRUE(form->StartStopSync1->isChecked());
    ASSERT_TRUE(waitFor([&] { return status() == "Link: 1 Teilnehmer"; }, 3000));
    peer.send("play");
    EXPECT_TRUE(waitFor([&] { return form->Transport->Clock.Running; }, 1000));
    // Notes come, the first on the session's bar line (within 0.2 ms at 120 bpm).
    ASSERT_TRUE(waitFor([&] { return !notesOf(0).empty(); }, 3000));
    const auto first = int64_t(devices[0]->messages().front().monotonicNs);
    const auto [beat, at] = peer.beat(4);
    double phase = std::fmod(beat - double(at - first) * 120 / 60e9, 4.0);
    if (phase > 2) phase -= 4;
    EXPECT_NEAR(phase, 0, 0.2 * 120 / 60e3);
    click(form->BitBtn2);
    EXPECT_FALSE(form->Transport->Clock.Running);
    EXPECT_TRUE(
        peer.waitFor([](const LinkPeerProcess::State& s) { return !s.playing && s.playingAtNs != 0; }, 1s));
    click(form->BitBtn1);
    EXPECT_TRUE(peer.waitFor([](const LinkPeerProcess::State& s) { return s.playing; }, 1s));
    peer.send("stop");
    EXPECT_TRUE(waitFor([&] { return !form->Transport->Clock.Running; }, 1000));
    // Home while playing stops the peers too.
    peer.send("play");
    ASSERT_TRUE(waitFor([&] { return form->Transport->Clock.Running; }, 1000));
    click(form->ResetButton);
    EXPECT_TRUE(peer.waitFor([](const LinkPeerProcess::State& s) { return !s.playing; }, 1s));
}
