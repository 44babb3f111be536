// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's "Song" menu: the song window, playing the song and its end choice. The
// song lives with the own patterns (ownpatterns/), engine/Song plays it on the bar lines; here
// the window shows what plays.
#include "ui/los.h"

#include "engine/Rhythm.h"
#include "engine/Transport.h"
#include "ownpatterns/OwnPatterns.h"
#include "platform/files/ShortText.h"
#include "ui/SongWindow.h"
#include "ui/UndoState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>

void TMainForm::setUpSongMenu(QMenu* menu) {
    Song1 = menu;
    Song1->setObjectName(QStringLiteral("Song1"));
    SongBearbeiten1 = Song1->addAction(QString());
    SongBearbeiten1->setObjectName(QStringLiteral("SongBearbeiten1"));
    SongSpielen1 = Song1->addAction(QString());
    SongSpielen1->setObjectName(QStringLiteral("SongSpielen1"));
    SongSpielen1->setCheckable(true);
    SongSpielen1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    AmEndeAnhalten1 = Song1->addAction(QString());
    AmEndeAnhalten1->setObjectName(QStringLiteral("AmEndeAnhalten1"));
    AmEndeAnhalten1->setCheckable(true);
    translated([this] {
        //: The menu of the song: own patterns played one after another
        Song1->setTitle(tr("&Song"));
        SongBearbeiten1->setText(tr("Song &bearbeiten..."));
        SongSpielen1->setText(tr("Song &spielen"));
        AmEndeAnhalten1->setText(tr("Am &Ende anhalten"));
    });
    connect(SongBearbeiten1, &QAction::triggered, this, &TMainForm::SongBearbeitenClick);
    connect(SongSpielen1, &QAction::triggered, this, &TMainForm::SongSpielenClick);
    connect(AmEndeAnhalten1, &QAction::triggered, this, &TMainForm::AmEndeAnhaltenClick);
}

void TMainForm::SongBearbeitenClick() {
    if (!SongForm) {
        SongForm = new SongWindow(this);
        SongForm->Edited = [this](const ::Song& song) { editSong(song); };
        SongForm->StartAt = [this](int entry) { startSongAt(entry); };
        songChanged();
    }
    SongForm->show();
    SongForm->raise();
    SongForm->activateWindow();
}

void TMainForm::SongSpielenClick() {
    SongPlayer.On = SongSpielen1->isChecked();
    // On, the next bar line starts the song at its top.
    SongPlayer.Restart();
    songChanged();
    showSongPosition();
}

void TMainForm::AmEndeAnhaltenClick() {
    ::Song song = ownPatterns().Song;
    song.StopAtEnd = AmEndeAnhalten1->isChecked();
    editSong(song);
}

void TMainForm::editSong(const ::Song& song) {
    if (ownPatterns().Song == song) return;
    {
        const auto edit = undoableEdit(EditKind::Song);
        ownPatterns().Song = song;
        Saved = false;   // kept with the own patterns
    }
    songChanged();
}

void TMainForm::songChanged() {
    const ::OwnPatterns& own = ownPatterns();
    SongPlayer.SetSong(own.Song, own.songParts());
    AmEndeAnhalten1->setChecked(own.Song.StopAtEnd);
    if (SongForm) {
        QStringList names;
        for (int slot = 1; slot <= own.PreferredPatterns.count(); ++slot)
            names.push_back(
                QString::fromStdString(platform::fromShortText(own.PreferredPatterns[slot]->Name)));
        SongForm->showSong(own.Song, names);
    }
    shownSongPlace_ = {-2, 0, false};   // shown anew
    showSongPosition();
}

void TMainForm::startSongAt(int entry) {
    if (!Transport) return;
    if (!SongSpielen1->isChecked()) {
        SongSpielen1->setChecked(true);
        SongPlayer.On = true;
    }
    Transport->Rewind(Devices->Current());
    practiceRestarted();
    SongPlayer.Restart(entry);
    Transport->Play(Devices->Current());
    showSongPosition();
}

void TMainForm::showSongBar() {
    // What the pass put into the rhythm is the program's change, not an edit to undo.
    const ProgramEdit songBar(UndoHistory.get());
    const SongPart* part = SongPlayer.TakenPart();   // none at the count-in: its meter alone
    for (std::size_t row = 0; row < RhythmRows.size(); ++row) {
        fillPatternGrid((*Rhythm).*RhythmRows[row].Mask, static_cast<int16_t>(row));
        if (part && part->Instruments[row] >= 0)
            rowPanel(row)->Combo->setCurrentIndex(part->Instruments[row]);
    }
    showMeter();
}

void TMainForm::songEnded() {
    BitBtn2Click();
    ResetButtonClick();
}

void TMainForm::showSongPosition() {
    const bool on = SongPlayer.On;
    const SongPlace place = on ? SongPlayer.Playing() : SongPlace{};
    if (place == shownSongPlace_ && SongPosition->isHidden() == !on) return;
    shownSongPlace_ = place;
    SongPosition->setVisible(on);
    if (on) {
        SongPosition->setText(place.Entry < 0 || place.Entry >= SongPlayer.Entries()
                                  ? tr("Song")
                                  : tr("Song %1/%2 · Takt %3/%4")
                                        .arg(place.Entry + 1)
                                        .arg(SongPlayer.Entries())
                                        .arg(place.Bar)
                                        .arg(SongPlayer.RepeatsOf(place.Entry)));
    }
    if (SongForm) SongForm->showPlaying(place, on);
}
