// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's start-up and shutdown, the message hook and the playhead, tempo and
// channel, the transport buttons and About.
#include "ui/los.h"

#include "engine/MidiDevice.h"
#include "engine/Rhythm.h"
#include "engine/Sequencer.h"
#include "engine/Transport.h"
#include "patterns/PatternGrid.h"
#include "platform/core/WindowRegistry.h"
#include "timerlib/tickwell.h"
#include "ui/About.h"
#include "ui/Application.h"
#include "ui/SyncMenu.h"
#include "ui/UndoState.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QScreen>
#include <QSpinBox>

#include <optional>

TMainForm* MainForm = nullptr;

const QColor TMainForm::PlayheadColor(0xB4, 0xDC, 0xFF);
const QColor TMainForm::SilentPlayheadColor(0xA0, 0xA0, 0xA0);

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    MainForm = this;
    buildLayout();
    FormCreate();
    startUndoHistory();
}

TMainForm::~TMainForm() {
    if (TApplication* app = TApplication::instance()) {
        app->setOnMessage({});
    }
    if (Transport) {
        Transport->Stop();
    }
    if (WindowHandle != 0) {
        midiOutNotifyWindow(0, 0);
        platform::unregisterWindow(WindowHandle);
    }
    if (MainForm == this) {
        MainForm = nullptr;
    }
}
// ---- Start-up and shutdown ------------------------------------------------------------------

namespace {

// The records the pattern selectors start on: the patterns the rhythm starts with, which the
// library files keep at these places.
constexpr int StartHiHatPattern = 1;      // eighths
constexpr int StartSnarePattern = 4;      // the backbeat on two and four
constexpr int StartBassDrumPattern = 0;   // four on the floor

}   // namespace

void TMainForm::FormCreate() {
    // Each step reports its own failure through the standard error handler; the later steps
    // still run, so the hook and the timer are in place and the default rhythm can play.
    Saved = true;
    Devices = std::make_unique<MidiDeviceTable>();
    Devices->Init();   // DeviceCount := midiOutGetNumDevs(), CurrentDevice := 99
    Rhythm = std::make_unique<TRhythm>();

    for (int i = 0; i < Devices->DeviceCount; ++i) {
        RunReportingErrors([&] { ShowResult(addDevice(i)); });
    }

    RunReportingErrors([&] { ActivateInstruments(); });
    RunReportingErrors([&] { ActivateHiHatPatterns(); });
    RunReportingErrors([&] { ActivateSnarePatterns(); });
    RunReportingErrors([&] { ActivateBassDrumPatterns(); });

    RunReportingErrors([&] { El1Click(); });

    RunReportingErrors([&] {
        HiHatPatternCombo->setCurrentIndex(StartHiHatPattern);
        SnarePatternCombo->setCurrentIndex(StartSnarePattern);
        BassDrumPatternCombo->setCurrentIndex(StartBassDrumPattern);
        // Selector and note from the same entry of the instrument table.
        HiHat->startOn(Instruments, ClosedHiHatEntry, *Rhythm);
        SnareDrum->startOn(Instruments, SnareDrum1Entry, *Rhythm);
        BassDrum->startOn(Instruments, BassDrumEntry, *Rhythm);
        Accomp1->startOn(Instruments, NoInstrumentEntry, *Rhythm);
        Accomp2->startOn(Instruments, NoInstrumentEntry, *Rhythm);
    });
    RunReportingErrors([&] {
        fillPatternGrid(Rhythm->HiHatPattern, HiHatRow);
        fillPatternGrid(Rhythm->SnarePattern, SnareRow);
        fillPatternGrid(Rhythm->BassDrumPattern, BassDrumRow);
    });

    if (TApplication* app = TApplication::instance()) {
        app->setOnMessage([this] { AppMessage(); });
    }
    WindowHandle = platform::registerWindow(this);
    midiOutNotifyWindow(WindowHandle, WM_MIDISTATUS);
    RESETTICKNUM();
    StartTimer();
    RunReportingErrors([&] { restoreLastState(); });
    Practice.StartFrom(static_cast<uint16_t>(TempoSpin->value()));
    startSync();
}

void TMainForm::StartTimer() {
    Transport = std::make_unique<::Transport>(*Rhythm);
    Transport->StartTimer(WindowHandle);
}

void TMainForm::EndeClick() {
    // Cancelled, or the save failed (its error is shown): the program keeps running.
    if (!offerToSaveOwnPatterns()) {
        return;
    }
    FormClose();
    PostQuitMessage(0);
}

void TMainForm::FormClose() {
    saveLastState();
    if (Transport) {
        // A receiver that runs would otherwise wait for clocks that never come.
        Transport->MidiClock.Pause(Devices->Current());
        Transport->Stop();
    }
    if (Sync) {
        Sync->quit();   // the timebase given back
    }
}

// While playing, the time label changes a hundred times a second and every change would be
// painted at once; the screen shows no more than its refresh rate, so an update that comes
// sooner waits for the rest of the frame. What the controls hold is never held up.
bool TMainForm::paintDeferred(QEvent* updateRequest) {
    if (updateRequest->type() != QEvent::UpdateRequest) {
        return false;
    }
    const double rate = screen() != nullptr && screen()->refreshRate() > 1 ? screen()->refreshRate() : 60.0;
    const auto frameMs = static_cast<qint64>(1000.0 / rate);
    const qint64 since = lastPaint_.isValid() ? lastPaint_.elapsed() : frameMs;
    if (since >= frameMs) {
        lastPaint_.start();
        return false;
    }
    if (paintLater_ == nullptr) {
        paintLater_ = new QTimer(this);
        paintLater_->setSingleShot(true);
        connect(paintLater_, &QTimer::timeout, this, [this] {
            QEvent request(QEvent::UpdateRequest);
            lastPaint_.start();
            QMainWindow::event(&request);
        });
    }
    if (!paintLater_->isActive()) {
        paintLater_->start(static_cast<int>(frameMs - since));
    }
    return true;
}

bool TMainForm::event(QEvent* event) {
    if (paintDeferred(event)) {
        return true;
    }
    if (event->type() == static_cast<QEvent::Type>(WM_MIDISTATUS)) {
        midiStatusChanged(*static_cast<platform::PostedMessageEvent*>(event));
        return true;
    }
    return QMainWindow::event(event);
}

// The close box, Alt+F4, the session ending: unsaved own patterns are offered for saving as
// "&Beenden" does. Refused until the user lets the window go, also when the save fails.
void TMainForm::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (!offerToSaveOwnPatterns()) {
        return;
    }
    FormClose();
    event->accept();
}

void TMainForm::AppMessage() {
    if (!Transport) {
        return;   // the hook must not run before the clock exists
    }
    // While a user's edit stays open (a dialog's own loop), what the pass changes (the trainer's
    // tempo, set before the window shows it; the count-in's end) is the program's change.
    std::optional<ProgramEdit> duringAnEdit;
    if (UndoHistory && UndoHistory->editing() && Transport->Clock.Running)
        duringAnEdit.emplace(UndoHistory.get());
    followDaw();
    // The trainer is off while a DAW sets the tempo.
    const SequencerPassResult pass = AppMessagePass(
        *Rhythm, Transport->Clock, CheckBox1->isChecked(), IntroCheckBox->isChecked(), Devices->Current(),
        Groove, &Transport->MidiClock, followedDaw() ? nullptr : &Practice, &Following, &SongPlayer);
    if (pass.UncheckIntro) {
        const ProgramEdit countInOver(UndoHistory.get());
        IntroCheckBox->setChecked(false);
    }
    if (pass.TrainerTempo != 0) {
        showTrainerTempo(pass.TrainerTempo);
    }
    if (pass.SongTaken) {
        showSongBar();
    }
    if (pass.SongEnded) {
        songEnded();
    }
    if (SongPlayer.On) {
        showSongPosition();
    }
    // Runs for every tick: the captions (digits and ASCII only) are compared in place, and a
    // new string is made only when one has changed.
    const QLatin1String time(pass.TimeText.data(), static_cast<qsizetype>(pass.TimeText.size()));
    if (Label2->text() != time) {
        Label2->setText(QString(time));
    }
    const QLatin1String count(pass.CountText.data(), static_cast<qsizetype>(pass.CountText.size()));
    if (Label1->text() != count) {
        Label1->setText(QString(count));
    }
    showPlayhead();
}

int TMainForm::playheadColumn() const { return PatternGrid->markedColumn(); }

// The playhead follows the sequencer's Step: it moves with each step, stays while paused and
// goes when a rewind sets Step back to 0. The grid draws it behind the symbols, one repaint of
// two columns a step; no cell changes.
void TMainForm::showPlayhead() {
    const int column = Rhythm && Rhythm->Step >= 1 && Rhythm->Step <= 16 ? Rhythm->Step - 1 : -1;
    PatternGrid->setMarkedColumn(column, Practice.Silent() ? SilentPlayheadColor : PlayheadColor);
}
// ---- Tempo, channel, About ---------------------------------------------------------------

void TMainForm::TempoSpinChange() {
    Rhythm->SetTempo(static_cast<uint16_t>(TempoSpin->value()));
    if (Sync) {
        Sync->tempoChanged(TempoSpin->value());
    }
    // The user's tempo is where the trainer goes on from (and starts again after Home).
    if (!trainerSetsTempo_) {
        Practice.StartFrom(static_cast<uint16_t>(TempoSpin->value()));
    }
    proposeTempo(TempoSpin->value());
}

void TMainForm::ChannelSpinChange() { Rhythm->SetChannel(static_cast<int16_t>(ChannelSpin->value())); }
void TMainForm::About1Click() {
    if (Form1 != nullptr) {
        Form1->exec();
    }
}

// ---- Transport ------------------------------------------------------------------------------

void TMainForm::BitBtn1Click() {
    const bool wasPlaying = Transport && Transport->Clock.Running;
    if (Transport) {
        Transport->Play(Devices->Current());
    }
    if (!wasPlaying) {
        syncPlayed();
    }
    if (Sync) {
        Sync->playing(true);
    }
}

void TMainForm::BitBtn2Click() {
    if (Transport) {
        Transport->Pause(Devices->Current());
    }
    if (Sync) {
        Sync->playing(false);
    }
    practiceStopped();
    syncStopped();
}

void TMainForm::ResetButtonClick() {
    if (Transport) {
        Transport->Rewind(Devices->Current());
    }
    if (Sync) {
        Sync->rewound();
    }
    practiceRestarted();
    syncRewound();
    SongPlayer.Restart();
    showPlayhead();
    showSongPosition();
}

void TMainForm::IntroCheckBoxClick() {
    if (!Transport) {
        return;
    }
    const bool checked = IntroCheckBox->isChecked();
    if (!Transport->Clock.Running) {
        SongPlayer.Restart();   // stopped, the box rewinds: the song too
    }
    const bool keep = Transport->IntroToggled(checked, Devices->Current());
    if (keep != checked) {
        IntroCheckBox->setChecked(keep);   // runs this handler once more, which changes nothing
    }
}
