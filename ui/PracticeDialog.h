// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "Üben" menu's dialog: the tempo trainer (step, bars, target) and the silent bars (bars
// played, bars muted, whether the click stays). What it shows is kept in the settings file.
#include "engine/Practice.h"

#include <QDialog>

class QCheckBox;
class QSpinBox;

class PracticeDialog : public QDialog {
    Q_OBJECT

public:
    // Offers what `practice` holds.
    PracticeDialog(QWidget* parent, const Practice& practice);

    // What the dialog shows, into practice's trainer and silent bars (the start tempo stays).
    void apply(Practice& practice) const;

    // The settings file's choices into practice (both off where it has none), and back.
    static void restore(Practice& practice);
    static void remember(const Practice& practice);

    QCheckBox* TrainerBox = nullptr;     // "Tempo-&Trainer"
    QSpinBox* StepSpin = nullptr;        // bpm per move
    QSpinBox* EverySpin = nullptr;       // bars per move
    QSpinBox* TargetSpin = nullptr;      // target tempo
    QCheckBox* SilentBox = nullptr;      // "&Stille Takte"
    QSpinBox* PlaySpin = nullptr;        // bars played
    QSpinBox* MuteSpin = nullptr;        // bars muted
    QCheckBox* KeepClickBox = nullptr;   // "&Klick bleibt"
};
