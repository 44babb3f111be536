// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's keys: the standard shortcuts of its menu items, and the keys musicians
// reach for, Space for Play and Pause, T for tapping the tempo and Home for Rewind, which work
// wherever the focus is in the window. All are shortcuts of the window, so none of them fires
// while a dialog is open, and a control that is being typed into keeps its keys (one rule,
// LeaveKeysToWindow, below); nothing looks at every event of the program.
#include "ui/los.h"

#include "engine/Transport.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QSpinBox>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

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

// The spin controls move in steps of 1 only, not by pages.
class NoPageSteps : public QObject {
public:
    explicit NoPageSteps(QWidget* spin) : QObject(spin) { spin->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}   // namespace

void TMainForm::setUpShortcuts() {
    Save1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    Load1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    Export1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    PatternExport1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    Ende->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    TempoTippen1->setShortcut(QKeySequence(Qt::Key_T));
    TempoTippen1->setAutoRepeat(false);   // a held key is one tap
    // Rewind is a button and Play/Pause two, not menu items: their keys are actions of the
    // window itself.
    auto windowKey = [this](const char* name, const QString& text, Qt::Key key,
                            void (TMainForm::*handler)()) {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(QKeySequence(key));
        action->setAutoRepeat(false);
        addAction(action);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    Rewind1 = windowKey("Rewind1", QString(), Qt::Key_Home, &TMainForm::ResetButtonClick);
    PlayPause1 = windowKey("PlayPause1", QString(), Qt::Key_Space, &TMainForm::togglePlayback);
    translated([this] {
        Rewind1->setText(tr("Rewind"));
        PlayPause1->setText(tr("Play/Pause"));
    });
}

// Space, T and Home are the window's wherever the focus is in it; the grid keeps its Home
// (it moves the current cell), and a field being typed into keeps Home and the letters. The
// pattern selectors list numbers, so a T there is a tap; the spin controls take no typing.
void TMainForm::setUpWindowKeys() {
    for (QSpinBox* spin : {TempoSpin, ChannelSpin}) {
        new LeaveKeysToWindow(spin, {Qt::Key_Space, Qt::Key_T, Qt::Key_Home});
        new NoPageSteps(spin);
    }
    for (QComboBox* selector : {HiHatPatternCombo, SnarePatternCombo, BassDrumPatternCombo}) {
        new LeaveKeysToWindow(selector, {Qt::Key_Space, Qt::Key_T});
    }
    for (InstrumentPanel* panel : instrumentPanels()) {
        new LeaveKeysToWindow(panel->Combo, {Qt::Key_Space});
    }
}

void TMainForm::togglePlayback() {
    if (Transport && Transport->Clock.Running) {
        BitBtn2Click();
    } else {
        BitBtn1Click();
    }
}
