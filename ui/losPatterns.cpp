// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's instrument panels, pattern library selectors and step grid. The tables
// and the grid's click rules live in patterns/; these handlers read the controls, change
// Rhythm and redraw.
#include "ui/los.h"

#include "engine/MidiDevice.h"
#include "engine/Rhythm.h"
#include "patterns/PatternGrid.h"
#include "ui/PlatformText.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>
#include <QToolButton>

#include <iterator>

namespace {

// Reads the whole file before the first item is added, so the selector shows all of the
// file's patterns or none; a file error leaves here with the selector empty.
void activatePatterns(QWidget* window, const char* fileName, PatternTable& table, QComboBox* selector) {
    const PatternLoadResult result = loadInstalledPatternLibrary(fileName, table);
    // Items go in by table index, so item j of the selector stands for table[j]; choosePattern
    // relies on that when it looks up by the current index. Nothing is cleared first: a second
    // call would append the names again.
    for (int j = 0; j < result.loaded; ++j) selector->addItem(PlatformText(table[j]->Name));
    // Entries that were left out don't stop the loading; the others are already listed by now.
    if (result.leftOut > 0) {
        auto* notice = new QMessageBox(QMessageBox::Warning, QStringLiteral("BeatLoom"),
                                       QString::fromStdString(leftOutNotice(result.path, result)),
                                       QMessageBox::Ok, window);
        notice->setObjectName(QStringLiteral("LeftOutNotice"));
        // open() returns at once, so the box outlives this function; closing it deletes it.
        notice->setAttribute(Qt::WA_DeleteOnClose);
        notice->open();
    }
}

// Replaces the row's mask as a whole; the selector stays on the entry, whatever edits follow.
void choosePattern(TMainForm& form, const PatternTable& table, const QComboBox* selector, uint16_t& mask,
                   int16_t row) {
    // Without a pattern for the selector's index, neither the mask nor the grid changes.
    if (const TPattern* pattern = patternAt(table, selector->currentIndex(), selector->count())) {
        // mask refers to the field in Rhythm itself, so this line changes the rhythm; the grid is
        // then drawn from the stored value.
        mask = pattern->Mask;
        form.fillPatternGrid(mask, row);
    }
}

// PatternGridClick checks its row against PatternGrid::Rows and then indexes RhythmRows with it,
// so the two sizes must agree.
static_assert(RhythmRows.size() == PatternGrid::Rows);

}   // namespace

void TMainForm::ActivateInstruments() {
    buildInstruments(Instruments);
    // Every panel gets the instruments in the same order, so an index means the same instrument in
    // all of them; showSongBar sets the selectors by such an index.
    for (const auto& instrument : Instruments)
        for (InstrumentPanel* panel : instrumentPanels())
            panel->Combo->addItem(PlatformText(instrument->Name));
}

// The panels' handlers by their stored names.
void TMainForm::BassDrumComboChange() { BassDrum->chooseInstrument(Instruments, *Rhythm); }
void TMainForm::SnareDrumComboChange() { SnareDrum->chooseInstrument(Instruments, *Rhythm); }
void TMainForm::HiHatComboChange() { HiHat->chooseInstrument(Instruments, *Rhythm); }
void TMainForm::Accomp1ComboChange() { Accomp1->chooseInstrument(Instruments, *Rhythm); }
void TMainForm::Accomp2ComboChange() { Accomp2->chooseInstrument(Instruments, *Rhythm); }
void TMainForm::BassDrumVolumeChange() { BassDrum->moveVolume(*Rhythm); }
void TMainForm::SnareDrumVolumeChange() { SnareDrum->moveVolume(*Rhythm); }
void TMainForm::HiHatVolumeChange() { HiHat->moveVolume(*Rhythm); }
void TMainForm::Accomp1VolumeChange() { Accomp1->moveVolume(*Rhythm); }
void TMainForm::Accomp2VolumeChange() { Accomp2->moveVolume(*Rhythm); }
void TMainForm::SpeedButton1Click() { BassDrum->sound(*Devices, *Rhythm); }
void TMainForm::SpeedButton2Click() { SnareDrum->sound(*Devices, *Rhythm); }
void TMainForm::SpeedButton3Click() { HiHat->sound(*Devices, *Rhythm); }
// The button numbers jump from 3 to 7: 7 and 8 belong to the accompaniment panels.
void TMainForm::SpeedButton7Click() { Accomp1->sound(*Devices, *Rhythm); }
void TMainForm::SpeedButton8Click() { Accomp2->sound(*Devices, *Rhythm); }

void TMainForm::orderPatternAreaFocus() {
    for (InstrumentPanel* panel : instrumentPanels()) {
        panel->Volume->setFocusPolicy(Qt::StrongFocus);
        // A click on a test button leaves the keyboard focus where it was, and Tab passes the
        // button by.
        panel->Test->setFocusPolicy(Qt::NoFocus);
    }
    QWidget* const order[] = {
        BassDrum->Combo, BassDrum->Volume,  SnareDrum->Combo,  SnareDrum->Volume,    HiHat->Combo,
        HiHat->Volume,   HiHatPatternCombo, SnarePatternCombo, BassDrumPatternCombo, PatternGrid,
        Accomp1->Combo,  Accomp1->Volume,   Accomp2->Combo,    Accomp2->Volume,
    };
    // Each call puts one widget right after its predecessor, so the chain must be built from front
    // to back: 14 widgets, 13 calls, starting at k = 1.
    for (std::size_t k = 1; k < std::size(order); ++k) QWidget::setTabOrder(order[k - 1], order[k]);
}

void TMainForm::ActivateHiHatPatterns() {
    activatePatterns(this, HiHatLibraryFile, HiHatPatterns, HiHatPatternCombo);
}

void TMainForm::ActivateSnarePatterns() {
    activatePatterns(this, SnareLibraryFile, SnarePatterns, SnarePatternCombo);
}

void TMainForm::ActivateBassDrumPatterns() {
    activatePatterns(this, BassDrumLibraryFile, BassDrumPatterns, BassDrumPatternCombo);
}

// Table, selector, mask and row must all belong to the same instrument; a wrong row would draw
// this mask over another instrument's steps.
void TMainForm::HiHatPatternComboChange() {
    choosePattern(*this, HiHatPatterns, HiHatPatternCombo, Rhythm->HiHatPattern, HiHatRow);
}

void TMainForm::SnarePatternComboChange() {
    choosePattern(*this, SnarePatterns, SnarePatternCombo, Rhythm->SnarePattern, SnareRow);
}

void TMainForm::BassDrumPatternComboChange() {
    choosePattern(*this, BassDrumPatterns, BassDrumPatternCombo, Rhythm->BassDrumPattern, BassDrumRow);
}

void TMainForm::fillPatternGrid(uint32_t mask, int16_t row) { PatternGrid->fillRow(mask, row); }

void TMainForm::PatternGridClick() {
    const int row = PatternGrid->currentRow();
    const int column = PatternGrid->currentColumn();
    // Before "::" the name means the class, before "->" the window's grid. Positions outside the
    // grid end here, before row is used as an index.
    if (row < 0 || row >= PatternGrid::Rows || column < 0 || column >= PatternGrid::Steps) return;
    // RhythmRows holds pointers to members, so the row picks which field of Rhythm the reference
    // binds to.
    uint16_t& mask = (*Rhythm).*RhythmRows[row].Mask;
    mask = toggledStep(mask, column);
    fillPatternGrid(mask, static_cast<int16_t>(row));
}
