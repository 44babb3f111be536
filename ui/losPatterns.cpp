// The main window's instrument panels, pattern library selectors and step grid.
#include "ui/los.h"

#include "engine/Rhythm.h"

#include <QTableWidget>

void TMainForm::ActivateInstruments() {}

void TMainForm::BassDrumComboChange() {}
void TMainForm::SnareDrumComboChange() {}
void TMainForm::HiHatComboChange() {}
void TMainForm::Accomp1ComboChange() {}
void TMainForm::Accomp2ComboChange() {}

void TMainForm::BassDrumVolumeChange() {}
void TMainForm::SnareDrumVolumeChange() {}
void TMainForm::HiHatVolumeChange() {}
void TMainForm::Accomp1VolumeChange() {}
void TMainForm::Accomp2VolumeChange() {}

void TMainForm::SpeedButton1Click() {}
void TMainForm::SpeedButton2Click() {}
void TMainForm::SpeedButton3Click() {}
void TMainForm::SpeedButton7Click() {}
void TMainForm::SpeedButton8Click() {}

void TMainForm::ActivateHiHatPatterns() {}
void TMainForm::ActivateSnarePatterns() {}
void TMainForm::ActivateBassDrumPatterns() {}

void TMainForm::HiHatPatternComboChange() {}
void TMainForm::SnarePatternComboChange() {}
void TMainForm::BassDrumPatternComboChange() {}

void TMainForm::fillPatternGrid(uint32_t mask, int16_t row) {
    static const char symbols[] = {'x', '0', '/', '^', '^'};
    if (row < 0 || row > 4) {
        return;
    }
    for (int column = 0; column < 16; ++column) {
        const bool set = (mask >> column) & 1u;
        PatternGrid->item(row, column)->setText(set ? QString(QLatin1Char(symbols[row]))
                                                    : QStringLiteral(" "));
    }
}

void TMainForm::PatternGridClick() {}
