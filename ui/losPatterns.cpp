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

// Item k of the selector stands for entry k; typed text with no item selected changes nothing.
void chooseInstrument(const TInstrumentTable& instruments, const QComboBox* selector, int16_t& note) {
    if (const TInstrument* instrument = instrumentAt(instruments, selector->currentIndex()))
        note = instrument->Note;
}

void moveVolume(const QScrollBar* bar, QLabel* label, int16_t& velocity) {
    velocity = static_cast<int16_t>(velocityForVolumePosition(bar->value()));
    label->setText(QString::fromStdString(volumeCaption(velocity)));
}

// Reads the whole file before the first item is added, so the selector shows all of the
// file's patterns or none; a file error leaves here with the selector empty.
void activatePatterns(QWidget* window, const char* fileName, TPatternTable& table, QComboBox* selector) {
    const PatternLoadResult result = loadInstalledPatternLibrary(fileName, table);
    for (int j = 0; j < result.loaded; ++j) selector->addItem(PlatformText(table[j]->Name));
    if (result.leftOut > 0) {
        auto* notice = new QMessageBox(QMessageBox::Warning, QStringLiteral("BeatLoom"),
                                       QString::fromStdString(leftOutNotice(result.path, result)),
                                       QMessageBox::Ok, window);
        notice->setObjectName(QStringLiteral("LeftOutNotice"));
        notice->setAttribute(Qt::WA_DeleteOnClose);
        notice->open();
    }
}

// Replaces the row's mask as a whole; the selector stays on the entry, whatever edits follow.
void choosePattern(TMainForm& form, const TPatternTable& table, const QComboBox* selector, uint16_t& mask,
                   int16_t row) {
    if (const TPattern* pattern = patternAt(table, selector->currentIndex(), selector->count())) {
        mask = pattern->Mask;
        form.fillPatternGrid(mask, row);
    }
}

uint16_t TRhythm::*const RowMasks[TPatternGrid::Rows] = {
    &TRhythm::HiHatPattern,   &TRhythm::SnarePattern,   &TRhythm::BassDrumPattern,
    &TRhythm::Accomp1Pattern, &TRhythm::Accomp2Pattern,
};

}   // namespace

void TMainForm::ActivateInstruments() {
    buildInstruments(Instruments);
    for (const auto& instrument : Instruments)
        for (QComboBox* selector : {BassDrumCombo, SnareDrumCombo, HiHatCombo, Accomp1Combo, Accomp2Combo})
            selector->addItem(PlatformText(instrument->Name));
}

void TMainForm::BassDrumComboChange() { chooseInstrument(Instruments, BassDrumCombo, Rhythm->BassDrumNote); }

void TMainForm::SnareDrumComboChange() { chooseInstrument(Instruments, SnareDrumCombo, Rhythm->SnareNote); }

void TMainForm::HiHatComboChange() { chooseInstrument(Instruments, HiHatCombo, Rhythm->HiHatNote); }

void TMainForm::Accomp1ComboChange() { chooseInstrument(Instruments, Accomp1Combo, Rhythm->Accomp1Note); }

void TMainForm::Accomp2ComboChange() { chooseInstrument(Instruments, Accomp2Combo, Rhythm->Accomp2Note); }

void TMainForm::BassDrumVolumeChange() {
    moveVolume(BassDrumVolume, BassDrumVolumeLabel, Rhythm->BassDrumVelocity);
}

void TMainForm::SnareDrumVolumeChange() {
    moveVolume(SnareDrumVolume, SnareDrumVolumeLabel, Rhythm->SnareVelocity);
}

void TMainForm::HiHatVolumeChange() { moveVolume(HiHatVolume, HiHatVolumeLabel, Rhythm->HiHatVelocity); }

void TMainForm::Accomp1VolumeChange() {
    moveVolume(Accomp1Volume, Accomp1VolumeLabel, Rhythm->Accomp1Velocity);
}

void TMainForm::Accomp2VolumeChange() {
    moveVolume(Accomp2Volume, Accomp2VolumeLabel, Rhythm->Accomp2Velocity);
}

// A note-on once, no note-off; the device table sends nothing without a device or for
// "no Instrument".
void TMainForm::SpeedButton1Click() {
    Devices->NoteOn(Rhythm->Channel, Rhythm->BassDrumNote, Rhythm->BassDrumVelocity);
}

void TMainForm::SpeedButton2Click() {
    Devices->NoteOn(Rhythm->Channel, Rhythm->SnareNote, Rhythm->SnareVelocity);
}

void TMainForm::SpeedButton3Click() {
    Devices->NoteOn(Rhythm->Channel, Rhythm->HiHatNote, Rhythm->HiHatVelocity);
}

void TMainForm::SpeedButton7Click() {
    Devices->NoteOn(Rhythm->Channel, Rhythm->Accomp1Note, Rhythm->Accomp1Velocity);
}

void TMainForm::SpeedButton8Click() {
    Devices->NoteOn(Rhythm->Channel, Rhythm->Accomp2Note, Rhythm->Accomp2Velocity);
}

void TMainForm::orderPatternAreaFocus() {
    for (QScrollBar* bar : {BassDrumVolume, SnareDrumVolume, HiHatVolume, Accomp1Volume, Accomp2Volume})
        bar->setFocusPolicy(Qt::StrongFocus);
    for (QToolButton* button : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton7, SpeedButton8})
        button->setFocusPolicy(Qt::NoFocus);
    QWidget* const order[] = {
        BassDrumCombo, BassDrumVolume,    SnareDrumCombo,    SnareDrumVolume,      HiHatCombo,
        HiHatVolume,   HiHatPatternCombo, SnarePatternCombo, BassDrumPatternCombo, PatternGrid,
        Accomp1Combo,  Accomp1Volume,     Accomp2Combo,      Accomp2Volume,
    };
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
    if (row < 0 || row >= TPatternGrid::Rows || column < 0 || column >= TPatternGrid::Steps) return;
    uint16_t& mask = (*Rhythm).*RowMasks[row];
    mask = toggledStep(mask, column);
    fillPatternGrid(mask, static_cast<int16_t>(row));
}
