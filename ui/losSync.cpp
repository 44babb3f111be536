// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's "Sync" menu: Ableton Link (joining the session of the local network, the
// tempo both ways, the steps on the session's beat) and Play and Stop shared with its peers;
// a DAW followed by JACK transport or MIDI clock (ui/SyncMenu), whose start, stop, position and
// tempo drive the window. Link's threads only count changes; this window looks at the session
// every few milliseconds, at a followed DAW every pass.
#include "ui/SyncMenu.h"
#include "ui/los.h"

#include "engine/Meter.h"
#include "engine/Rhythm.h"
#include "engine/Transport.h"
#include "look/ProgramSettings.h"
#include "platform/core/MonotonicClock.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QMenu>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStringList>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

constexpr const char* AbletonLinkKey = "Sync/AbletonLink";
constexpr const char* StartStopSyncKey = "Sync/StartStopSync";
// The session's tempo reaches the tempo control within this, its peers the status line.
constexpr int SyncWatchMs = 10;
// A DAW back after it went: followed again from its bar line, a little before it is due.
constexpr int64_t TakeOverEarlyNs = 1'000'000;
// A followed DAW's start is looked for this often while nothing plays.
constexpr int DawWatchMs = 1;

int64_t nowNs() { return static_cast<int64_t>(platform::monotonicNowNs()); }

}   // namespace

void TMainForm::setUpSyncMenu(QMenu* menu) {
    Sync1 = menu;
    Sync1->setObjectName(QStringLiteral("Sync1"));
    AbletonLink1 = Sync1->addAction(QString());
    AbletonLink1->setObjectName(QStringLiteral("AbletonLink1"));
    AbletonLink1->setCheckable(true);
    // The DAW's items after Link's; the one choice of whom to follow includes Link.
    Sync = new SyncMenu(
        menu, [this](const std::function<QString()>&) { showSyncStatus(); }, this);
    Sync->FollowGroup->addAction(AbletonLink1);
    StartStopSync1 = new QAction(Sync1);
    StartStopSync1->setObjectName(QStringLiteral("StartStopSync1"));
    StartStopSync1->setCheckable(true);
    Sync1->insertAction(Sync->MidiClockVon1->menuAction(), StartStopSync1);
    translated([this] {
        //: The menu of whose time the program follows or leads
        Sync1->setTitle(tr("Sync"));
        AbletonLink1->setText(tr("Ableton &Link"));
        StartStopSync1->setText(tr("&Start/Stop synchronisieren"));
        Sync->retranslate();
        showSyncStatus();
    });
    StartStopSync1->setChecked(storedFlag(programSettings(), StartStopSyncKey).value_or(true));
    // Toggled: also when choosing a DAW unchecks it.
    connect(AbletonLink1, &QAction::toggled, this, &TMainForm::AbletonLinkClick);
    connect(StartStopSync1, &QAction::triggered, this, &TMainForm::StartStopSyncClick);
    connect(Sync, &SyncMenu::followChanged, this, &TMainForm::followChosen);
}

void TMainForm::startSync() {
    SyncStatus = new StatusLabel(MidiError->parentWidget());
    SyncStatus->setObjectName(QStringLiteral("SyncStatus"));
    SyncStatus->setGeometry(430, 3, 190, 12);
    SyncStatus->setFont(MidiError->font());
    syncWatch_ = new QTimer(this);
    syncWatch_->setInterval(SyncWatchMs);
    connect(syncWatch_, &QTimer::timeout, this, &TMainForm::watchSync);
    dawWatch_ = new QTimer(this);
    dawWatch_->setTimerType(Qt::PreciseTimer);
    dawWatch_->setInterval(DawWatchMs);
    connect(dawWatch_, &QTimer::timeout, this, &TMainForm::followDaw);

    {
        const QSignalBlocker once(AbletonLink1);
        AbletonLink1->setChecked(storedFlag(programSettings(), AbletonLinkKey).value_or(false));
    }
    switchLink();
    // The DAW's items, with the tempo and meter restored.
    Sync->tempoChanged(TempoSpin->value());
    showMeter();
    Sync->restore();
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
    Following.Source = on ? &Link : followedDaw();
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

void TMainForm::followChosen() {
    TimeSource* daw = followedDaw();
    // The DAW sets the tempo: neither the field, tap tempo nor the trainer meanwhile.
    TempoSpin->setEnabled(!daw);
    TempoTippen1->setEnabled(!daw);
    if (daw) {
        dawWatch_->start();
    } else {
        dawWatch_->stop();
    }
    dawMissing_ = false;
    dawTakeOverNs_ = 0;
    if (!Link.Enabled()) {
        Following.Source = daw;
        Following.Join(std::numeric_limits<int64_t>::min());
        // What plays here is set against the DAW's transport at the next pass.
        dawPlaying_ = Transport && Transport->Clock.Running;
    }
    showSyncStatus();
}

TimeSource* TMainForm::followedDaw() const { return Sync ? Sync->followed() : nullptr; }

void TMainForm::followDaw() {
    TimeSource* daw = followedDaw();
    if (!daw) {
        return;
    }
    const int64_t now = nowNs();
    TMidiDevice* device = Devices ? Devices->Current() : nullptr;
    Following.LatencyNs = device ? static_cast<int64_t>(device->OutputLatencyNs()) : 0;
    const FollowedTimeline followed(daw->Capture(now), Following.LatencyNs);
    const bool running = Transport->Clock.Running;
    if (!followed.Source.Present) {
        // Gone while playing: on at the last tempo, free-running from here. Gone again before
        // it took over, it is given its bar line anew once it is back.
        dawTakeOverNs_ = 0;
        if (running && !dawMissing_) {
            dawMissing_ = true;
            Following.Source = nullptr;
            showSyncStatus();
        }
        return;
    }
    if (followed.Source.Playing != dawPlaying_) {
        dawPlaying_ = followed.Source.Playing;
        if (dawPlaying_ && !running) {
            // Started there: the step at the transport's position, at once.
            Following.Source = daw;
            dawMissing_ = false;
            Following.Join(std::numeric_limits<int64_t>::min());
            Transport->Play(device);
        } else if (!dawPlaying_ && running) {
            Transport->Pause(device);
            practiceStopped();
        }
        if (!dawPlaying_ && dawMissing_) {
            dawMissing_ = false;
            Following.Source = daw;
            showSyncStatus();
        }
    }
    if (dawMissing_ && dawPlaying_) {
        // Back: its beat again from its next bar line.
        if (dawTakeOverNs_ == 0) {
            const double quarters = BarQuarters(Rhythm->BarMeter);
            const double bar = std::ceil(followed.BeatAt(now) / quarters) * quarters;
            dawTakeOverNs_ = followed.SendTimeOf(bar) - TakeOverEarlyNs;
        }
        if (now < dawTakeOverNs_) {
            return;
        }
        Following.Source = daw;
        Following.Join(dawTakeOverNs_);
        dawMissing_ = false;
        dawTakeOverNs_ = 0;
        showSyncStatus();
    }
    if (Following.Source != daw) {
        return;
    }
    // The DAW's tempo into the field, which passes it to nobody.
    const auto shown = static_cast<int>(std::lround(followed.Tempo()));
    if (shown != TempoSpin->value()) {
        linkSetsTempo_ = true;
        TempoSpin->setValue(shown);
        linkSetsTempo_ = false;
    }
    // The master's bar, where the menu has it, from the next bar line on.
    const std::optional<TimeSignature> bar = Sync->masterMeter();
    const TimeSignature ours = TimeSignatureOf(Rhythm->Meter);
    if (bar && (bar->Numerator != ours.Numerator || bar->Denominator != ours.Denominator)) {
        for (const MenuMeter& offered : MenuMeters) {
            const TimeSignature it = TimeSignatureOf(offered.Meter);
            if (it.Numerator == bar->Numerator && it.Denominator == bar->Denominator) {
                setMeter(offered.Meter);
                break;
            }
        }
    }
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
    if (SyncStatus) {
        // Made again in the other language from what stands now.
        SyncStatus->showText([this] { return syncStatus(); });
    }
}

QString TMainForm::syncStatus() const {
    QStringList parts;
    if (Link.Enabled()) {
        const int peers = Link.Peers();
        QString text = peers == 0 ? tr("Link: allein") : tr("Link: %1 Teilnehmer").arg(peers);
        if (linkRatio_ != 1.0) {
            //: The session's tempo lies outside 45..180: played an octave (or more) slower or faster
            text += tr(", %1 bpm als %2").arg(linkTempo_, 0, 'f', 1).arg(linkTempo_ * linkRatio_, 0, 'f', 1);
        }
        parts << text;
    }
    const QString daw = Sync ? Sync->state() : QString();
    if (!daw.isEmpty()) {
        parts << daw;
    }
    if (dawMissing_) {
        parts << (!Sync->JackFolgen1->isChecked() ? tr("MIDI-Clock fehlt: läuft mit %1 bpm weiter")
                  : Sync->masterGone()            ? tr("Timebase-Master fehlt: läuft mit %1 bpm weiter")
                                                  : tr("JACK-Transport fehlt: läuft mit %1 bpm weiter"))
                     .arg(TempoSpin->value());
    }
    if (followedDaw()) {
        parts << tr("Tempo-Trainer und Tempo tippen aus");
    }
    return parts.join(QStringLiteral(" · "));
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
