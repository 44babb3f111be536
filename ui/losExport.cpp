// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's MIDI file exports: the tempo alone, and the rhythm as notes.
#include "ui/los.h"

#include "engine/Rhythm.h"
#include "export/PatternMidiFile.h"
#include "export/TempoMidiFile.h"
#include "ownpatterns/FileDialogs.h"

#include <QCheckBox>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>

namespace {

// A tempo of 0 (only from an own-pattern file made elsewhere) has no beat length to write.
bool tempoCanBeWritten(TMainForm& form)
{
    if (form.Rhythm->Tempo != 0)
        return true;
    QMessageBox box(QMessageBox::Warning, form.windowTitle(), QString::fromUtf8(ZeroTempoMessage),
                    QMessageBox::Ok, &form);
    box.setObjectName(QStringLiteral("ExportNotice"));
    box.exec();
    return false;
}

}  // namespace

void TMainForm::ExportClick()
{
    if (!tempoCanBeWritten(*this))
        return;
    if (const auto path = chooseFileName(*ExportSave))
        writeTempoMidiFile(*path, Rhythm->Tempo);
}

void TMainForm::setUpPatternExport()
{
    PatternExport1 = new QAction(QStringLiteral("&Pattern als MIDI-Datei exportieren..."), this);
    PatternExport1->setObjectName(QStringLiteral("PatternExport1"));
    Datei1->insertAction(Ende, PatternExport1);
    connect(PatternExport1, &QAction::triggered, this, &TMainForm::PatternExportClick);

    PatternExportSave = makeFileDialog(this, "PatternExportSave", QFileDialog::AcceptSave,
                                       QStringLiteral("MID (MIDI-Files) (*.MID *.mid)"),
                                       QStringLiteral("mid"));
}

// Writes the tempo that plays, which a recalled foreign pattern's Tempo of 0 does not stop.
void TMainForm::PatternExportClick()
{
    QInputDialog bars(this);
    bars.setObjectName(QStringLiteral("PatternBarsDialog"));
    bars.setWindowTitle(QStringLiteral("Pattern als MIDI-Datei exportieren"));
    bars.setLabelText(QStringLiteral("Anzahl der Takte (1 bis 64):"));
    bars.setInputMode(QInputDialog::IntInput);
    bars.setIntRange(PatternExportMinBars, PatternExportMaxBars);
    bars.setIntValue(PatternExportBars);
    if (bars.exec() != QDialog::Accepted)
        return;
    PatternExportBars = bars.intValue();

    const auto path = chooseFileName(*PatternExportSave);
    if (!path)
        return;
    PatternExportOptions options;
    options.bars = PatternExportBars;
    options.click = CheckBox1->isChecked();
    options.countIn = IntroCheckBox->isChecked();
    options.groove = Groove;
    writePatternMidiFile(*path, *Rhythm, options);
}
