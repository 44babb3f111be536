// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's "&Üben" menu: the tempo trainer and the silent bars (the rules live in
// engine/Practice, the sequencer plays them), and whether start-up loads the last state.
#include "ui/los.h"

#include "look/LastState.h"
#include "look/ProgramSettings.h"
#include "ui/PracticeDialog.h"
#include "ui/UndoState.h"

#include <QMenu>
#include <QSpinBox>

void TMainForm::setUpPracticeMenu(QMenu* menu) {
    Ueben1 = menu;
    Ueben1->setObjectName(QStringLiteral("Ueben1"));
    UebenEinstellen1 = Ueben1->addAction(QString());
    UebenEinstellen1->setObjectName(QStringLiteral("UebenEinstellen1"));
    Ueben1->addSeparator();
    LetzterStand1 = Ueben1->addAction(QString());
    translated([this] {
        UebenEinstellen1->setText(tr("Tempo-Trainer und stille &Takte..."));
        LetzterStand1->setText(tr("Beim Start den letzten Stand &laden"));
    });
    LetzterStand1->setObjectName(QStringLiteral("LetzterStand1"));
    LetzterStand1->setCheckable(true);
    LetzterStand1->setChecked(storedFlag(programSettings(), LoadLastStateKey).value_or(false));
    connect(UebenEinstellen1, &QAction::triggered, this, &TMainForm::UebenEinstellenClick);
    connect(LetzterStand1, &QAction::triggered, this, &TMainForm::LetzterStandClick);
    PracticeDialog::restore(Practice);
}

void TMainForm::UebenEinstellenClick() {
    PracticeDialog dialog(this, Practice);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    dialog.apply(Practice);
    PracticeDialog::remember(Practice);
    // The trainer starts from the tempo now, with the next bar.
    Practice.Trainer.StartTempo = static_cast<uint16_t>(TempoSpin->value());
    Practice.Restart();
}

void TMainForm::LetzterStandClick() {
    programSettings().setValue(QLatin1String(LoadLastStateKey), LetzterStand1->isChecked());
}

void TMainForm::practiceStopped() { Practice.Stop(); }

void TMainForm::practiceRestarted() {
    Practice.Restart();
    if (Practice.Trainer.On) {
        showTrainerTempo(Practice.Trainer.StartTempo);
    }
}

void TMainForm::showTrainerTempo(uint16_t tempo) {
    const ProgramEdit trainer(UndoHistory.get());
    trainerSetsTempo_ = true;
    TempoSpin->setValue(tempo);
    trainerSetsTempo_ = false;
}
