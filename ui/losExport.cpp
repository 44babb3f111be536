// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's file exports: the tempo alone and the rhythm as notes into MIDI files, and
// the rhythm as audio into a WAV file.
#include "ui/los.h"

#include "engine/Rhythm.h"
#include "export/PatternMidiFile.h"
#include "export/TempoMidiFile.h"
#include "look/FileDialogs.h"
#include "ownpatterns/OwnPatterns.h"
#include "ui/WavExportDialog.h"
#include "ui/WavExportRun.h"

#include <QCheckBox>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>

#include <optional>

namespace {

// A tempo of 0 (only from an own-pattern file made elsewhere) has no beat length to write.
bool tempoCanBeWritten(TMainForm& form) {
    if (form.Rhythm->Tempo != 0) return true;
    QMessageBox box(QMessageBox::Warning, form.windowTitle(), QString::fromUtf8(ZeroTempoMessage),
                    QMessageBox::Ok, &form);
    box.setObjectName(QStringLiteral("ExportNotice"));
    box.exec();
    return false;
}

struct PatternExportChoice {
    std::string path;
    PatternExportOptions options;
};

// The Click and Intro boxes and the groove as they are now.
PatternExportOptions playingOptions(const TMainForm& form) {
    PatternExportOptions options;
    options.bars = form.PatternExportBars;
    options.click = form.CheckBox1->isChecked();
    options.countIn = form.IntroCheckBox->isChecked();
    options.groove = form.Groove;
    return options;
}

// The number of bars (the last one chosen is offered), then the file. Nothing when the user
// cancels either dialog.
std::optional<PatternExportChoice> choosePatternExport(TMainForm& form, const QString& title,
                                                       QFileDialog& save) {
    QInputDialog bars(&form);
    bars.setObjectName(QStringLiteral("PatternBarsDialog"));
    bars.setWindowTitle(title);
    bars.setLabelText(TMainForm::tr("Anzahl der Takte (1 bis 64):"));
    bars.setInputMode(QInputDialog::IntInput);
    bars.setIntRange(PatternExportMinBars, PatternExportMaxBars);
    bars.setIntValue(form.PatternExportBars);
    if (bars.exec() != QDialog::Accepted) return std::nullopt;
    form.PatternExportBars = bars.intValue();

    const auto path = chooseFileName(save);
    if (!path) return std::nullopt;
    return PatternExportChoice{*path, playingOptions(form)};
}

// With "Song spielen" on, the exports write the song, one pass through it; nothing (after saying
// so) when it has no entry to play.
std::optional<ExportBars> songToExport(TMainForm& form) {
    OwnPatterns& own = form.ownPatterns();
    ExportBars bars = songBars(*form.Rhythm, own.Song, own.songParts());
    if (!bars.empty()) return bars;
    QMessageBox box(QMessageBox::Warning, form.windowTitle(),
                    TMainForm::tr("Der Song hat keinen Eintrag, der gespielt werden kann."), QMessageBox::Ok,
                    &form);
    box.setObjectName(QStringLiteral("ExportNotice"));
    box.exec();
    return std::nullopt;
}

}   // namespace

void TMainForm::ExportClick() {
    if (!tempoCanBeWritten(*this)) return;
    if (const auto path = chooseFileName(*ExportSave)) writeTempoMidiFile(*path, Rhythm->Tempo);
}

void TMainForm::setUpPatternExport() {
    // Above Ende, in the order they are made.
    auto addItem = [this](const char* name, const QString& caption, void (TMainForm::*handler)()) {
        auto* item = new QAction(caption, this);
        item->setObjectName(QString::fromLatin1(name));
        Datei1->insertAction(Ende, item);
        connect(item, &QAction::triggered, this, handler);
        return item;
    };
    PatternExport1 = addItem("PatternExport1", QString(), &TMainForm::PatternExportClick);
    PatternWavExport1 = addItem("PatternWavExport1", QString(), &TMainForm::PatternWavExportClick);

    PatternExportSave = makeFileDialog(this, "PatternExportSave", QFileDialog::AcceptSave, QString(),
                                       QStringLiteral("mid"));
    PatternWavExportSave = makeFileDialog(this, "PatternWavExportSave", QFileDialog::AcceptSave, QString(),
                                          QStringLiteral("wav"));
    translated([this] {
        PatternExport1->setText(tr("&Pattern als MIDI-Datei exportieren..."));
        PatternWavExport1->setText(tr("Pattern als &WAV-Datei exportieren..."));
        //: File type filter; keep the patterns in brackets
        PatternExportSave->setNameFilter(tr("MID (MIDI-Files) (*.MID *.mid)"));
        //: File type filter; keep the patterns in brackets
        PatternWavExportSave->setNameFilter(tr("WAV (Wave-Dateien) (*.WAV *.wav)"));
    });
}

// Writes the tempo that plays, which a recalled foreign pattern's Tempo of 0 does not stop.
void TMainForm::PatternExportClick() {
    if (SongPlayer.On) {
        const auto bars = songToExport(*this);
        if (!bars) return;
        PatternExportSave->setWindowTitle(tr("Song als MIDI-Datei exportieren"));
        const auto path = chooseFileName(*PatternExportSave);
        PatternExportSave->setWindowTitle(QString());
        if (path) writePatternMidiFile(*path, *bars, playingOptions(*this));
        return;
    }
    const auto choice = choosePatternExport(*this, tr("Pattern als MIDI-Datei exportieren"),
                                            *PatternExportSave);
    if (choice) writePatternMidiFile(choice->path, *Rhythm, choice->options);
}

// The bars and the format (kept for the next time once chosen), then the file. The render goes
// on after this returns; the item waits until it has ended.
void TMainForm::PatternWavExportClick() {
    std::optional<ExportBars> song;
    if (SongPlayer.On && !(song = songToExport(*this))) return;
    const QString title = song ? tr("Song als WAV-Datei exportieren")
                               : tr("Pattern als WAV-Datei exportieren");
    WavExportDialog dialog(this, title, PatternExportBars);
    if (song) dialog.showSong(int(song->size()), ownPatterns().Song.StopAtEnd);
    if (dialog.exec() != QDialog::Accepted) return;
    if (!song) {
        // The song's end choice is the song's: the loop the user chose stays kept for patterns.
        PatternExportBars = dialog.bars();
        dialog.remember();
    }
    const auto path = chooseFileName(*PatternWavExportSave);
    if (!path) return;
    const PatternExportOptions options = playingOptions(*this);
    PatternWavExport1->setEnabled(false);
    auto* run = new WavExportRun(this, title, *path, song ? std::move(*song) : patternBars(*Rhythm, options),
                                 options, dialog.format());
    connect(run, &WavExportRun::finished, PatternWavExport1, [this] { PatternWavExport1->setEnabled(true); });
}
