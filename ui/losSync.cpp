// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's "Sync" menu: JACK transport and MIDI clock (ui/SyncMenu), its news on the
// status line.
#include "ui/SyncMenu.h"
#include "ui/los.h"

#include <QMenu>
#include <QSpinBox>

void TMainForm::setUpSyncMenu(QMenu* menu) {
    menu->setObjectName(QStringLiteral("Sync1"));
    Sync = new SyncMenu(
        menu, [this](std::function<QString()> text) { MidiError->showText(std::move(text)); }, this);
    translated([this, menu] {
        //: The menu of whose time the program follows or leads
        menu->setTitle(tr("Sync"));
        Sync->retranslate();
    });
}

void TMainForm::restoreSync() {
    Sync->tempoChanged(TempoSpin->value());
    showMeter();
    Sync->restore();
}
