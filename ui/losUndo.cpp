// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's "&Bearbeiten" menu: undo and redo of the user's edits. The history
// (UndoState.h) keeps states of the window; here the window says what its state is and applies
// one through the code its controls run, and the controls report their edits.
#include "ui/los.h"

#include "engine/Rhythm.h"
#include "ownpatterns/OwnPatterns.h"
#include "patterns/PatternGrid.h"
#include "ui/PlatformText.h"
#include "ui/UndoState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSpinBox>
#include <QTreeWidget>
#include <QUndoStack>

namespace {

// A field being typed into keeps Ctrl+Z and Ctrl+Shift+Z while it has typing of its own to
// take back; otherwise they are the window's, so that stepping the tempo and pressing Ctrl+Z
// undoes the tempo.
class FieldUndoFirst : public QObject {
public:
    explicit FieldUndoFirst(QWidget* control) : QObject(control) { control->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool undo = key->matches(QKeySequence::Undo);
            const bool redo = key->matches(QKeySequence::Redo) || isCtrlY(*key);
            if (undo || redo) {
                const auto* field = watched->findChild<QLineEdit*>();
                const bool fieldHasIt = field != nullptr && !field->isReadOnly() &&
                                        (undo ? field->isUndoAvailable() : field->isRedoAvailable());
                if (!fieldHasIt) return true;   // not accepted: the window's
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static bool isCtrlY(const QKeyEvent& key) {
        return key.key() == Qt::Key_Y && key.modifiers() == Qt::ControlModifier;
    }
};

}   // namespace

UndoableEdit TMainForm::undoableEdit(EditKind kind) { return UndoableEdit(*UndoHistory, kind); }

void TMainForm::setUpEditMenu(QMenu* menu) {
    Bearbeiten1 = menu;
    Bearbeiten1->setObjectName(QStringLiteral("Bearbeiten1"));
    Undo1 = Bearbeiten1->addAction(tr("&Rückgängig"));
    Undo1->setObjectName(QStringLiteral("Undo1"));
    Undo1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    Redo1 = Bearbeiten1->addAction(tr("&Wiederholen"));
    Redo1->setObjectName(QStringLiteral("Redo1"));
    Redo1->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    Undo1->setEnabled(false);
    Redo1->setEnabled(false);
}

EditState TMainForm::editState() const {
    EditState s;
    for (std::size_t row = 0; row < RhythmRows.size(); ++row) {
        const RhythmRow& rhythmRow = RhythmRows[row];
        s.masks[row] = (*Rhythm).*rhythmRow.Mask;
        s.notes[row] = (*Rhythm).*rhythmRow.Note;
        s.velocities[row] = (*Rhythm).*rhythmRow.Velocity;
        s.instrumentSelections[row] = rowPanel(row)->Combo->currentIndex();
        s.volumePositions[row] = rowPanel(row)->Volume->value();
    }
    const auto picks = patternSelectors();
    for (std::size_t k = 0; k < picks.size(); ++k) s.patternSelections[k] = picks[k]->currentIndex();
    s.tempo = Rhythm->Tempo;
    s.stepInterval = Rhythm->StepInterval;
    s.channel = Rhythm->Channel;
    s.meter = Rhythm->Meter;
    s.tempoControl = TempoSpin->value();
    s.channelControl = ChannelSpin->value();
    s.click = CheckBox1->isChecked();
    s.intro = IntroCheckBox->isChecked();
    s.swingPercent = Groove.SwingPercent;
    s.swingSixteenths = Groove.SwingSixteenths;
    s.accentOne = Groove.AccentOne;
    if (OwnPatterns) {
        const PreferredPatterns& table = OwnPatterns->PreferredPatterns;
        for (int slot = 1; slot <= table.count(); ++slot) s.ownPatterns.push_back(*table[slot]);
        s.song = OwnPatterns->Song;
    }
    const QList<QTreeWidgetItem*> highlighted = PatternList->selectedItems();
    s.ownPatternHighlight = highlighted.isEmpty() ? 0
                                                  : PatternList->indexOfTopLevelItem(highlighted.first()) + 1;
    return s;
}

// Through the controls, whose handlers run as for the user's change; the rhythm's fields then
// as they were, since some edits (a recalled own pattern's tempo) set them apart from their
// controls. Playback and its position are left alone.
void TMainForm::applyEditState(const EditState& s) {
    for (std::size_t row = 0; row < RhythmRows.size(); ++row) {
        rowPanel(row)->Combo->setCurrentIndex(s.instrumentSelections[row]);
        rowPanel(row)->Volume->setValue(s.volumePositions[row]);
    }
    const auto picks = patternSelectors();
    for (std::size_t k = 0; k < picks.size(); ++k) picks[k]->setCurrentIndex(s.patternSelections[k]);
    TempoSpin->setValue(s.tempoControl);
    ChannelSpin->setValue(s.channelControl);
    CheckBox1->setChecked(s.click);
    IntroCheckBox->setChecked(s.intro);
    if (Rhythm->Meter != s.meter) {
        setMeter(s.meter);   // while playing, from the next bar line
    }
    if (Groove.SwingPercent != s.swingPercent || Groove.SwingSixteenths != s.swingSixteenths ||
        Groove.AccentOne != s.accentOne) {
        showGroove(s.swingPercent, s.swingSixteenths, s.accentOne);
    }

    for (std::size_t row = 0; row < RhythmRows.size(); ++row) {
        const RhythmRow& rhythmRow = RhythmRows[row];
        (*Rhythm).*rhythmRow.Mask = s.masks[row];
        (*Rhythm).*rhythmRow.Note = s.notes[row];
        (*Rhythm).*rhythmRow.Velocity = s.velocities[row];
        fillPatternGrid(s.masks[row], static_cast<int16_t>(row));
    }
    Rhythm->Tempo = s.tempo;
    Rhythm->StepInterval = s.stepInterval;
    Rhythm->Channel = s.channel;

    const EditState now = editState();
    if (now.ownPatterns != s.ownPatterns) {
        ownPatterns().replaceAll(s.ownPatterns);
        Saved = false;   // the list is no longer what a file holds
    }
    if (now.song != s.song) {
        ownPatterns().Song = s.song;
        Saved = false;
    }
    if (now.ownPatterns != s.ownPatterns || now.song != s.song) songChanged();
    if (s.ownPatternHighlight >= 1 && s.ownPatternHighlight <= PatternList->topLevelItemCount()) {
        PatternList->setCurrentItem(PatternList->topLevelItem(s.ownPatternHighlight - 1));
    }
}

void TMainForm::startUndoHistory() {
    UndoHistory = std::make_shared<::UndoHistory>([this] { return editState(); },
                                                  [this](const EditState& s) { applyEditState(s); });
    QUndoStack* stack = &UndoHistory->stack();
    connect(Undo1, &QAction::triggered, stack, &QUndoStack::undo);
    connect(Redo1, &QAction::triggered, stack, &QUndoStack::redo);
    auto showSteps = [this, stack] {
        auto caption = [](const QString& verb, const QString& step) {
            return step.isEmpty() ? verb : verb + QStringLiteral(": ") + step;
        };
        Undo1->setEnabled(stack->canUndo());
        Undo1->setText(caption(tr("&Rückgängig"), translatedPlatformText(stack->undoText())));
        Redo1->setEnabled(stack->canRedo());
        Redo1->setText(caption(tr("&Wiederholen"), translatedPlatformText(stack->redoText())));
    };
    translated(showSteps);
    connect(stack, &QUndoStack::indexChanged, this, showSteps);
    connect(stack, &QUndoStack::undoTextChanged, this, showSteps);
    connect(stack, &QUndoStack::redoTextChanged, this, showSteps);

    // Each control reports its edit after its own handler has run (connected later), named
    // as the table names the field it sets.
    // Weak: the window's controls still signal (a focus that leaves them) while the window is
    // taken down, after its history has gone.
    const std::weak_ptr<::UndoHistory> history = UndoHistory;
    auto report = [this, history](auto* sender, auto signal, EditKind kind, int slot = 0) {
        connect(sender, signal, this, [history, kind, slot] {
            if (const auto h = history.lock()) h->record(kind, slot);
        });
    };
    report(PatternGrid, &PatternGrid::gridClick, editKindOf(&EditFields::masks));
    for (QComboBox* selector : patternSelectors()) {
        report(selector, &QComboBox::activated, editKindOf(&EditFields::patternSelections));
    }
    const auto panels = instrumentPanels();
    for (std::size_t i = 0; i < panels.size(); ++i) {
        report(panels[i]->Combo, &QComboBox::activated, editKindOf(&EditFields::instrumentSelections));
        report(panels[i]->Volume, &QScrollBar::valueChanged, editKindOf(&EditFields::volumePositions),
               static_cast<int>(i));
        connect(panels[i]->Volume, &QScrollBar::sliderReleased, this, [history] {
            if (const auto h = history.lock()) h->endRun();
        });
    }
    report(TempoSpin, &QSpinBox::valueChanged, editKindOf(&EditFields::tempoControl));
    report(TempoTippen1, &QAction::triggered,
           editKindOf(&EditFields::tempoControl));   // a tap on the tempo it shows
    report(ChannelSpin, &QSpinBox::valueChanged, editKindOf(&EditFields::channelControl));
    for (QSpinBox* spin : {TempoSpin, ChannelSpin}) {
        // Leaving the control or Enter ends a run of steps.
        connect(spin, &QSpinBox::editingFinished, this, [history] {
            if (const auto h = history.lock()) h->endRun();
        });
    }
    report(CheckBox1, &QCheckBox::clicked, editKindOf(&EditFields::click));
    report(IntroCheckBox, &QCheckBox::clicked, editKindOf(&EditFields::intro));
    for (QAction* item :
         {Gerade1, Swing551, Swing601, Shuffle671, Achteln1, Sechzehnteln1, BetonungAufEins1}) {
        report(item, &QAction::triggered, editKindOf(&EditFields::swingPercent));
    }
    for (QAction* item : MeterItems) report(item, &QAction::triggered, editKindOf(&EditFields::meter));
    for (QAction* item : {AndererTakt1, Triolen1})
        report(item, &QAction::triggered, editKindOf(&EditFields::meter));

    for (QWidget* field : std::initializer_list<QWidget*>{TempoSpin, ChannelSpin}) new FieldUndoFirst(field);
    for (QComboBox* selector : findChildren<QComboBox*>()) {
        if (selector->isEditable()) new FieldUndoFirst(selector);
    }
}
