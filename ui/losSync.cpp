// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's "Sync" menu: Ableton Link (joining the session of the local network, the
// tempo both ways, the steps on the session's beat) and Play and Stop shared with its peers.
// Link's threads only count changes; this window looks at the session every few milliseconds.
#include "ui/los.h"

#include "engine/Rhythm.h"
#include "engine/Transport.h"
#include "look/ProgramSettings.h"
#include "platform/core/MonotonicClock.h"

#include <QCheckBox>
#include <QMenu>
#include <QSpinBox>
#include <QTimer>

#include <cmath>

namespace {

constexpr const char* AbletonLinkKey = "Sync/AbletonLink";
constexpr const char* StartStopSyncKey = "Sync/StartStopSync";
// The session's tempo reaches the tempo control within this, its peers the status line.
constexpr int SyncWatchMs = 10;

int64_t nowNs() { return static_cast<int64_t>(platform::monotonicNowNs()); }

}   // namespace

void TMainForm::setUpSyncMenu(QMenu* menu) {
    Sync1 = menu;
    Sync1->setObjectName(QStringLiteral("Sync1"));
    AbletonLink1 = Sync1->addAction(QString());
    AbletonLink1->setObjectName(QStringLiteral("AbletonLink1"));
    AbletonLink1->setCheckable(true);
    StartStopSync1 = Sync1->addAction(QString());
    StartStopSync1->setObjectName(QStringLiteral("StartStopSync1"));
    StartStopSync1->setCheckable(true);
    translated([this] {
        AbletonLink1->setText(tr("Ableton &Link"));
        StartStopSync1->setText(tr("&Start/Stop synchronisieren"));
        showSyncStatus();
    });
    StartStopSync1->setChecked(storedFlag(programSettings(), StartStopSyncKey).value_or(true));
    connect(AbletonLink1, &QAction::triggered, this, &TMainForm::AbletonLinkClick);
    connect(StartStopSync1, &QAction::triggered, this, &TMainForm::StartStopSyncClick);
}

void TMainForm::startSync() {
    SyncStatus = new StatusLabel(MidiError->parentWidget());
    SyncStatus->setObjectName(QStringLiteral("SyncStatus"));
    SyncStatus->setGeometry(430, 3, 190, 12);
    SyncStatus->setFont(MidiError->font());
    syncWatch_ = new QTimer(this);
    syncWatch_->setInterval(SyncWatchMs);
    connect(syncWatch_, &QTimer::timeout, this, &TMainForm::watchSync);

    AbletonLink1->setChecked(storedFlag(programSettings(), AbletonLinkKey).value_or(false));
    switchLink();
}

void TMainForm::AbletonLinkClick() {
    programSettings().setValue(QLatin1String(AbletonLinkKey), AbletonLink1->isChecked());
    switchLink();
}

void TMainForm::StartStopSyncClick() {
    programSettings().setValue(QLatin1String(StartStopSyncKey), StartStopSync1->isChecked());
    Link.SetStartStopSync(StartStopSync1->isChecked());
    linkPlaying_ = Link.Capture(nowNs()).Playing;
}

void TMainForm::switchLink() {
    if (!syncWatch_) {
        return;   // before the end of start-up
    }
    const bool on = AbletonLink1->isChecked();
    StartStopSync1->setEnabled(on);
    Link.SetStartStopSync(StartStopSync1->isChecked());
    Link.SetEnabled(on, Rhythm ? Rhythm->Tempo : 120.0);
    Following.Source = on ? &Link : nullptr;
    if (on) {
        // Joined while playing: on from the next step on the session's beat.
        Following.Join(nowNs());
        const Timeline session = Link.Capture(nowNs());
        linkPlaying_ = session.Playing;
        syncWatch_->start();
    } else {
        syncWatch_->stop();
    }
    linkChangesSeen_ = Link.Changes() - 1;   // the next look shows the state
    watchSync();
}

void TMainForm::watchSync() {
    if (!Link.Enabled()) {
        showSyncStatus();
        return;
    }
    const int64_t now = nowNs();
    // Sent that much earlier, the steps are heard on the session's beat.
    const TMidiDevice* device = Devices ? Devices->Current() : nullptr;
    Following.LatencyNs = device ? static_cast<int64_t>(device->OutputLatencyNs()) : 0;
    const FollowedTimeline session(Link.Capture(now));
    Link.SetQuantum(BarQuarters(Rhythm->BarMeter) / session.Ratio);
    // The session's tempo into the control; the user's own is proposed from there (TempoSpinChange).
    const auto shown = static_cast<int>(std::lround(session.Tempo()));
    if (shown != TempoSpin->value()) {
        linkSetsTempo_ = true;
        TempoSpin->setValue(shown);
        linkSetsTempo_ = false;
    }
    const uint32_t changes = Link.Changes();
    if (changes != linkChangesSeen_ || session.Ratio != linkRatio_) {
        linkChangesSeen_ = changes;
        linkRatio_ = session.Ratio;
        linkTempo_ = session.Source.Tempo;
        showSyncStatus();
    }
    // Play and Stop from the peers that share them.
    if (Link.StartStopSync() && session.Source.Playing != linkPlaying_) {
        linkPlaying_ = session.Source.Playing;
        const bool running = Transport && Transport->Clock.Running;
        if (linkPlaying_ && !running) {
            BitBtn1Click();
        } else if (!linkPlaying_ && running) {
            BitBtn2Click();
        }
    }
}

void TMainForm::showSyncStatus() {
    if (!SyncStatus) {
        return;
    }
    if (!Link.Enabled()) {
        SyncStatus->showText(QString());
        return;
    }
    const int peers = Link.Peers();
    QString text = peers == 0 ? tr("Link: allein") : tr("Link: %1 Teilnehmer").arg(peers);
    if (linkRatio_ != 1.0) {
        //: The session's tempo lies outside 45..180: played an octave (or more) slower or faster
        text += tr(", %1 bpm als %2").arg(linkTempo_, 0, 'f', 1).arg(linkTempo_ * linkRatio_, 0, 'f', 1);
    }
    SyncStatus->showText(text);
}

void TMainForm::proposeTempo(int tempo) {
    if (!Link.Enabled() || linkSetsTempo_) {
        return;
    }
    // In the session's octave: a session folded from 200 to 100 goes to 202 from 101.
    const double proposed = tempo / linkRatio_;
    Link.ProposeTempo(proposed >= 20 && proposed <= 999 ? proposed : tempo, nowNs());
}

void TMainForm::syncPlayed() {
    if (!Link.Enabled() || !Transport) {
        return;
    }
    // From the session's next bar line, the count-in the bar before it.
    Following.Start(PlayableMeter(Rhythm->Meter), IntroCheckBox->isChecked(), nowNs());
    linkPlaying_ = true;
    Link.ProposePlaying(true, nowNs());
}

void TMainForm::syncStopped() {
    if (!Link.Enabled()) {
        return;
    }
    linkPlaying_ = false;
    Link.ProposePlaying(false, nowNs());
}

void TMainForm::syncRewound() {
    if (Link.Enabled()) {
        Following.Join(nowNs());
        syncStopped();   // Home stops as Pause does
    }
}
