// SPDX-License-Identifier: GPL-3.0-or-later
// The meter in the main window's "&Groove" menu: the bar's length in steps ("&Takt", the menu
// meters and any other length) and the triplet grid ("&Triolen"). The rules live in
// engine/Meter; the rhythm takes a new meter at the next bar line while playing, and the grid
// shows the steps the bar plays from the moment it is chosen. With "Beim Start den letzten
// Stand laden" checked the last state brings the meter back at start-up (losLastState.cpp);
// otherwise every start plays the plain bar of sixteen sixteenths.
#include "engine/Meter.h"
#include "patterns/PatternGrid.h"
#include "ui/SyncMenu.h"
#include "ui/los.h"

#include <QAction>
#include <QActionGroup>
#include <QInputDialog>
#include <QMenu>

void TMainForm::setUpMeterMenu(QMenu* menu) {
    Takt1 = menu->addMenu(QString());
    Takt1->setObjectName(QStringLiteral("Takt1"));
    auto* meters = new QActionGroup(this);
    for (const MenuMeter& m : MenuMeters) {
        QAction* item = Takt1->addAction(QString::fromLatin1(m.Caption));
        item->setObjectName(QStringLiteral("Takt_") + QString::fromLatin1(m.Caption).replace('/', '_'));
        item->setCheckable(true);
        meters->addAction(item);
        MeterItems.push_back(item);
        const Meter meter = m.Meter;
        connect(item, &QAction::triggered, this, [this, meter] { setMeter(meter); });
    }
    Takt1->addSeparator();
    AndererTakt1 = Takt1->addAction(QString());
    AndererTakt1->setObjectName(QStringLiteral("AndererTakt1"));
    AndererTakt1->setCheckable(true);
    meters->addAction(AndererTakt1);
    connect(AndererTakt1, &QAction::triggered, this, &TMainForm::AndererTakt1Click);

    Triolen1 = menu->addAction(QString());
    Triolen1->setObjectName(QStringLiteral("Triolen1"));
    Triolen1->setCheckable(true);
    connect(Triolen1, &QAction::triggered, this, &TMainForm::Triolen1Click);
    translated([this] {
        //: The menu of the time signatures (meter)
        Takt1->setTitle(tr("&Takt"));
        Triolen1->setText(tr("T&riolen"));
        // The rhythm is made later; until then the menu shows the meter it starts in.
        showMeter(Rhythm ? Rhythm->Meter : Meter{});
    });
}

// Any bar of 2 to 16 steps on the grid shown now; the menu stays as it was when cancelled.
void TMainForm::AndererTakt1Click() {
    QInputDialog steps(this);
    steps.setObjectName(QStringLiteral("MeterStepsDialog"));
    steps.setWindowTitle(tr("Anderer Takt"));
    steps.setLabelText(tr("Schritte im Takt (2 bis 16):"));
    steps.setInputMode(QInputDialog::IntInput);
    steps.setIntRange(MinBarSteps, MaxBarSteps);
    steps.setIntValue(Rhythm->Meter.Steps);
    if (steps.exec() != QDialog::Accepted) {
        showMeter();
        return;
    }
    setMeter(MeterOfSteps(steps.intValue(), Rhythm->Meter.Triplets));
}

void TMainForm::Triolen1Click() { setMeter(WithTripletGrid(Rhythm->Meter, Triolen1->isChecked())); }

void TMainForm::setMeter(const Meter& meter) {
    Rhythm->SetMeter(meter);
    showMeter();
}

void TMainForm::showMeter() { showMeter(Rhythm->Meter); }

void TMainForm::showMeter(const Meter& meter) {
    if (Sync) {
        Sync->meterShown(meter);
    }
    bool listed = false;
    for (size_t i = 0; i < MeterItems.size(); ++i) {
        const bool chosen = MenuMeters[i].Meter == meter;
        MeterItems[i]->setChecked(chosen);
        listed = listed || chosen;
    }
    AndererTakt1->setChecked(!listed);
    AndererTakt1->setText(listed
                              ? tr("&Anderer Takt...")
                              : tr("&Anderer Takt (%1)...").arg(QString::fromStdString(MeterCaption(meter))));
    Triolen1->setChecked(meter.Triplets);
    // The triplet grid plays straight: its swing is written in the grid.
    for (QAction* swing : {Gerade1, Swing551, Swing601, Shuffle671, Achteln1, Sechzehnteln1})
        swing->setEnabled(!meter.Triplets);
    if (PatternGrid) PatternGrid->setPlayingSteps(meter.Steps);   // none yet while the menus are made
}
