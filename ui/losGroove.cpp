// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's "&Groove" menu (swing, the accent on one, tap tempo) and the keys musicians
// reach for: the standard shortcuts of the menu items, T for tapping and Home for Rewind, which
// like Space work wherever the focus is in the window: shortcuts of the window, not a look at
// every event of the program. The rules live in engine/Groove and engine/TapTempo; here the
// window lends them its menu and its tempo control.
#include "ui/los.h"

#include "engine/Transport.h"
#include "ownpatterns/ProgramSettings.h"
#include "patterns/PatternGrid.h"
#include "platform/MonotonicClock.h"

#include <QActionGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QSpinBox>

#include <algorithm>
#include <initializer_list>
#include <vector>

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

// A flag as QSettings writes it; anything else is off.
bool storedFlag(const QSettings& settings, const char* key) {
    return settings.value(QLatin1String(key)).toString() == QLatin1String("true");
}

// A control that would claim a key for itself (a spin control its Home, a selector being
// typed into its letters) leaves these to the window's shortcuts: it answers no
// ShortcutOverride for them, so the shortcut takes the key before the control sees it.
class LeaveKeysToWindow : public QObject {
public:
    LeaveKeysToWindow(QWidget* control, std::initializer_list<int> keys) : QObject(control), keys_(keys) {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->modifiers() == Qt::NoModifier &&
                std::find(keys_.begin(), keys_.end(), key->key()) != keys_.end()) {
                return true;   // not accepted: the shortcut's
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::vector<int> keys_;
};

}   // namespace

void TMainForm::setUpGrooveMenu(QMenu* menu) {
    Groove1 = menu;
    Groove1->setObjectName(QStringLiteral("Groove1"));
    auto* swing = new QActionGroup(this);
    Gerade1 = makeItem(Groove1, swing, "Gerade1", QStringLiteral("&Gerade"));
    Swing551 = makeItem(Groove1, swing, "Swing551", QStringLiteral("Swing &55 %"));
    Swing601 = makeItem(Groove1, swing, "Swing601", QStringLiteral("Swing &60 %"));
    Shuffle671 = makeItem(Groove1, swing, "Shuffle671", QStringLiteral("Shuffle (&67 %)"));
    Gerade1->setChecked(true);
    Groove1->addSeparator();
    auto* swung = new QActionGroup(this);
    Achteln1 = makeItem(Groove1, swung, "Achteln1", QStringLiteral("auf &Achteln"));
    Sechzehnteln1 = makeItem(Groove1, swung, "Sechzehnteln1", QStringLiteral("auf &Sechzehnteln"));
    Achteln1->setChecked(true);
    Groove1->addSeparator();
    BetonungAufEins1 = makeItem(Groove1, nullptr, "BetonungAufEins1", QStringLiteral("&Betonung auf Eins"));
    Groove1->addSeparator();
    TempoTippen1 = Groove1->addAction(QStringLiteral("Tempo &tippen"));
    TempoTippen1->setObjectName(QStringLiteral("TempoTippen1"));
    TempoTippen1->setShortcut(QKeySequence(Qt::Key_T));
    TempoTippen1->setAutoRepeat(false);   // a held key is one tap

    for (QAction* item :
         {Gerade1, Swing551, Swing601, Shuffle671, Achteln1, Sechzehnteln1, BetonungAufEins1}) {
        connect(item, &QAction::triggered, this, &TMainForm::GrooveClick);
    }
    connect(TempoTippen1, &QAction::triggered, this, &TMainForm::TempoTippen1Click);
    restoreGroove();
}

void TMainForm::setUpShortcuts() {
    Save1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    Load1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    Export1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    PatternExport1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    Ende->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Rewind is a button, not a menu item: its key is an action of the window itself.
    Rewind1 = new QAction(QStringLiteral("Rewind"), this);
    Rewind1->setObjectName(QStringLiteral("Rewind1"));
    Rewind1->setShortcut(QKeySequence(Qt::Key_Home));
    Rewind1->setAutoRepeat(false);
    addAction(Rewind1);
    connect(Rewind1, &QAction::triggered, this, &TMainForm::ResetButtonClick);
    PlayPause1 = new QAction(QStringLiteral("Play/Pause"), this);
    PlayPause1->setObjectName(QStringLiteral("PlayPause1"));
    PlayPause1->setShortcut(QKeySequence(Qt::Key_Space));
    PlayPause1->setAutoRepeat(false);
    addAction(PlayPause1);
    connect(PlayPause1, &QAction::triggered, this, &TMainForm::togglePlayback);
}

// Space, T and Home are the window's wherever the focus is in it; the grid keeps its Home
// (it moves the current cell), and a field being typed into keeps Home and the letters. The
// pattern selectors list numbers, so a T there is a tap; the spin controls take no typing.
void TMainForm::setUpWindowKeys() {
    for (QSpinBox* spin : {TempoSpin, ChannelSpin}) {
        new LeaveKeysToWindow(spin, {Qt::Key_Space, Qt::Key_T, Qt::Key_Home});
        spin->installEventFilter(this);   // no steps by pages
    }
    for (QComboBox* selector : {HiHatPatternCombo, SnarePatternCombo, BassDrumPatternCombo}) {
        new LeaveKeysToWindow(selector, {Qt::Key_Space, Qt::Key_T});
    }
    for (TInstrumentPanel* panel : instrumentPanels()) {
        new LeaveKeysToWindow(panel->Combo, {Qt::Key_Space});
    }
}

// The spin controls move in steps of 1 only, not by pages.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((watched == TempoSpin || watched == ChannelSpin) &&
            (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::togglePlayback() {
    if (Transport && Transport->Clock.Running) {
        BitBtn2Click();
    } else {
        BitBtn1Click();
    }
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
    (storedFlag(settings, SixteenthsKey) ? Sechzehnteln1 : Achteln1)->setChecked(true);
    BetonungAufEins1->setChecked(storedFlag(settings, AccentKey));
    grooveFromMenu();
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
