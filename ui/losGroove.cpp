// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's "&Groove" menu: swing, the accent on one and tap tempo (its key is in
// losKeys.cpp). The rules live in engine/Groove and engine/TapTempo; here the window lends them
// its menu and its tempo control.
#include "ui/los.h"

#include "look/ProgramSettings.h"
#include "platform/core/MonotonicClock.h"

#include <QActionGroup>
#include <QMenu>
#include <QSpinBox>

namespace {

QAction* makeItem(QMenu* menu, QActionGroup* group, const char* name, const QString& caption) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    item->setCheckable(true);
    if (group != nullptr) {
        group->addAction(item);
    }
    return item;
}

// The swing items and the share each gives.
struct SwingItem {
    QAction* TMainForm::*item;
    int percent;
};
constexpr SwingItem SwingItems[] = {
    {&TMainForm::Gerade1, StraightSwingPercent},
    {&TMainForm::Swing551, 55},
    {&TMainForm::Swing601, 60},
    {&TMainForm::Shuffle671, 67},
};

// The choices in the settings file, from run to run.
constexpr const char* SwingKey = "Groove/Swing";             // the share in percent
constexpr const char* SixteenthsKey = "Groove/Sixteenths";   // the sixteenths are swung
constexpr const char* AccentKey = "Groove/AccentOne";

}   // namespace

void TMainForm::setUpGrooveMenu(QMenu* menu) {
    Groove1 = menu;
    Groove1->setObjectName(QStringLiteral("Groove1"));
    auto* swing = new QActionGroup(this);
    Gerade1 = makeItem(Groove1, swing, "Gerade1", QString());
    Swing551 = makeItem(Groove1, swing, "Swing551", QStringLiteral("Swing &55 %"));
    Swing601 = makeItem(Groove1, swing, "Swing601", QStringLiteral("Swing &60 %"));
    Shuffle671 = makeItem(Groove1, swing, "Shuffle671", QStringLiteral("Shuffle (&67 %)"));
    Gerade1->setChecked(true);
    Groove1->addSeparator();
    auto* swung = new QActionGroup(this);
    Achteln1 = makeItem(Groove1, swung, "Achteln1", QString());
    Sechzehnteln1 = makeItem(Groove1, swung, "Sechzehnteln1", QString());
    Achteln1->setChecked(true);
    Groove1->addSeparator();
    BetonungAufEins1 = makeItem(Groove1, nullptr, "BetonungAufEins1", QString());
    Groove1->addSeparator();
    setUpMeterMenu(Groove1);
    Groove1->addSeparator();
    TempoTippen1 = Groove1->addAction(QString());
    TempoTippen1->setObjectName(QStringLiteral("TempoTippen1"));
    translated([this] {
        //: No swing: even eighths or sixteenths
        Gerade1->setText(tr("&Gerade"));
        //: Swing the eighth notes
        Achteln1->setText(tr("auf &Achteln"));
        //: Swing the sixteenth notes
        Sechzehnteln1->setText(tr("auf &Sechzehnteln"));
        BetonungAufEins1->setText(tr("&Betonung auf Eins"));
        TempoTippen1->setText(tr("Tempo &tippen"));
    });

    for (QAction* item :
         {Gerade1, Swing551, Swing601, Shuffle671, Achteln1, Sechzehnteln1, BetonungAufEins1}) {
        connect(item, &QAction::triggered, this, &TMainForm::GrooveClick);
    }
    connect(TempoTippen1, &QAction::triggered, this, &TMainForm::TempoTippen1Click);
    restoreGroove();
}

void TMainForm::GrooveClick() {
    grooveFromMenu();
    QSettings settings = programSettings();
    settings.setValue(QLatin1String(SwingKey), Groove.SwingPercent);
    settings.setValue(QLatin1String(SixteenthsKey), Groove.SwingSixteenths);
    settings.setValue(QLatin1String(AccentKey), Groove.AccentOne);
}

void TMainForm::grooveFromMenu() {
    Groove.SwingPercent = StraightSwingPercent;
    for (const SwingItem& s : SwingItems) {
        if ((this->*s.item)->isChecked()) {
            Groove.SwingPercent = s.percent;
        }
    }
    Groove.SwingSixteenths = Sechzehnteln1->isChecked();
    Groove.AccentOne = BetonungAufEins1->isChecked();
}

// The choices of the last run; a share the menu does not offer plays straight, and a flag
// that is not "true" is off.
void TMainForm::restoreGroove() {
    const QSettings settings = programSettings();
    bool isNumber = false;
    const int percent = settings.value(QLatin1String(SwingKey)).toInt(&isNumber);
    for (const SwingItem& s : SwingItems) {
        if (isNumber && s.percent == percent) {
            (this->*s.item)->setChecked(true);
        }
    }
    (storedFlag(settings, SixteenthsKey).value_or(false) ? Sechzehnteln1 : Achteln1)->setChecked(true);
    BetonungAufEins1->setChecked(storedFlag(settings, AccentKey).value_or(false));
    grooveFromMenu();
}

void TMainForm::showGroove(int swingPercent, bool sixteenths, bool accentOne) {
    for (const SwingItem& s : SwingItems) {
        if (s.percent == swingPercent) {
            (this->*s.item)->setChecked(true);
        }
    }
    (sixteenths ? Sechzehnteln1 : Achteln1)->setChecked(true);
    BetonungAufEins1->setChecked(accentOne);
    GrooveClick();
}

void TMainForm::TempoTippen1Click() {
    const auto nowMs = static_cast<int64_t>(platform::monotonicNowNs() / 1000000);
    const std::optional<uint16_t> tempo = TapTempo.Tap(nowMs);
    if (!tempo) {
        return;
    }
    // Through the control, so that its change handler runs SetTempo; it also runs when the
    // control shows that tempo already but Tempo says otherwise (a recalled foreign pattern).
    if (TempoSpin->value() == *tempo) {
        TempoSpinChange();
    } else {
        TempoSpin->setValue(*tempo);
    }
}
