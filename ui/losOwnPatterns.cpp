// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's own-pattern list with its buttons, and the own-pattern file. The rules live
// in ownpatterns/; here the window lends them its controls.
#include "ui/los.h"

#include "engine/Rhythm.h"
#include "look/FileDialogs.h"
#include "ownpatterns/OwnPatternPictures.h"
#include "ownpatterns/OwnPatterns.h"
#include "ownpatterns/Prefname.h"
#include "ui/UndoState.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Height in pixels of a row in the own-pattern list, given to each item as its size hint in
// appendListItem(). The 11-pixel icon set in setUpOwnPatternArea() fits in it with 2 pixels to
// spare.
constexpr int ItemHeight = 13;

// The window as the rules in OwnPatterns see it: each call is passed on to a control of the main
// form, and no state is kept here. List items count from 1, with 0 for none, while the selectors
// use Qt's index from 0, with -1 for none.
class MainFormOwnPatternWindow : public OwnPatternWindow {
public:
    explicit MainFormOwnPatternWindow(TMainForm& form) : f(form) {}

    std::optional<std::string> askPatternName() override {
        // Made at the first question and kept in the form for later ones. The form is its parent,
        // so Qt deletes it with the window.
        if (!Form2) Form2 = new TForm2(&f);
        if (Form2->exec() != TForm2::ResultTake) return std::nullopt;
        return Form2->PatternName->text().toStdString();
    }

    void showMessage(const std::string& text) override {
        QMessageBox box(QMessageBox::Information, f.windowTitle(), QString::fromStdString(text),
                        QMessageBox::Ok, &f);
        box.setObjectName(QStringLiteral("OwnPatternNotice"));
        box.exec();
    }

    void appendListItem(const std::string& text) override {
        // Giving the list as parent appends the item at the end and makes the list its owner.
        auto* item = new QTreeWidgetItem(f.PatternList, {QString::fromStdString(text)});
        item->setIcon(0, patternLeafIcon());
        item->setSizeHint(0, QSize(0, ItemHeight));
    }

    int listItemCount() const override { return f.PatternList->topLevelItemCount(); }

    // The meter passed in is not used: the form's showMeter() reads Rhythm->Meter, so the rhythm
    // must have its new meter before this is called.
    void showMeter(const Meter&) override { f.showMeter(); }

    // Item 1 is row 0. takeTopLevelItem() only detaches the item and hands over its ownership, so
    // it has to be deleted here; for a row that does not exist it gives null, and the delete does
    // nothing.
    void deleteListItem(int item) override { delete f.PatternList->takeTopLevelItem(item - 1); }

    // Not a plain query: with nothing highlighted it picks the top visible row and highlights it,
    // so that the user sees which item is acted on. If the list is scrolled so that row 4 is at
    // the top, row 4 gets highlighted and the result is 5. An empty list gives 0.
    int selectedListItem() override {
        QTreeWidget* list = f.PatternList;
        if (list->topLevelItemCount() == 0) return 0;
        const QList<QTreeWidgetItem*> highlighted = list->selectedItems();
        QTreeWidgetItem* item = highlighted.isEmpty() ? nullptr : highlighted.first();
        if (!item) {
            item = list->itemAt(QPoint(1, 1));   // the top visible row
            // When no item lies at that point, the first one is taken; the list is known not to be
            // empty here.
            if (!item) item = list->topLevelItem(0);
            list->setCurrentItem(item);
        }
        return list->indexOfTopLevelItem(item) + 1;
    }

    void setEditButtonsEnabled(bool enabled) override {
        f.SpeedButton5->setEnabled(enabled);
        f.SpeedButton6->setEnabled(enabled);
    }

    int patternSelection(Row row) const override {
        switch (row) {
        case Row::HiHat:
            return f.HiHatPatternCombo->currentIndex();
        case Row::Snare:
            return f.SnarePatternCombo->currentIndex();
        case Row::BassDrum:
            return f.BassDrumPatternCombo->currentIndex();
        // The accompaniment rows have no pattern selector; -1 is also what a combo box reports
        // when nothing is selected.
        default:
            return -1;
        }
    }

    int instrumentSelection(Row row) const override { return selector(row)->currentIndex(); }

    void selectInstrument(Row row, int index) override { selector(row)->setCurrentIndex(index); }

    std::optional<std::int16_t> instrumentNote(int index) const override {
        if (const TInstrument* instrument = instrumentAt(f.Instruments, index)) return instrument->Note;
        return std::nullopt;
    }

    void fillPatternGrid(std::uint16_t mask, int row) override {
        f.fillPatternGrid(mask, static_cast<int16_t>(row));
    }

    // The spin box limits the value to its range and signals only a real change, so its change
    // handler does not run when it shows this tempo already.
    void setTempoControl(int value) override { f.TempoSpin->setValue(value); }

private:
    QComboBox* selector(Row row) const {
        switch (row) {
        case Row::HiHat:
            return f.HiHat->Combo;
        case Row::Snare:
            return f.SnareDrum->Combo;
        case Row::BassDrum:
            return f.BassDrum->Combo;
        case Row::Accomp1:
            return f.Accomp1->Combo;
        case Row::Accomp2:
            // Leaves the switch for the return below it, which gives the function a result on
            // every path.
            break;
        }
        return f.Accomp2->Combo;
    }

    TMainForm& f;
};

// The highlight moves only to a chosen item; nothing takes it away, since update, delete and
// recall would then act on the top visible row instead. So a click that hits no item leaves it
// where it is (a double click there recalls the highlighted or top visible item, as one on an
// item does through the list's own signal), and Ctrl with a click or Space chooses like a plain
// click or Space instead of clearing it.
class HighlightKeeper : public QObject {
public:
    // A child of the list, so it is deleted together with the widget it filters.
    HighlightKeeper(TMainForm& form) : QObject(form.PatternList), f(form) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (!f.PatternList->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint())) {
                // Remembered until the release, so that the list never gets the moves or the
                // release of a press it did not see.
                swallowing_ = true;
                f.PatternList->setFocus(Qt::MouseFocusReason);
                if (event->type() == QEvent::MouseButtonDblClick) f.PatternListClick();
                return true;
            }
            withoutCtrl(event);
            break;
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            if (swallowing_) {
                if (event->type() == QEvent::MouseButtonRelease) swallowing_ = false;
                return true;
            }
            // Ctrl may also go down after the press, so it is taken out of the moves and the
            // release too.
            withoutCtrl(event);
            break;
        case QEvent::KeyPress:
            // Other keys keep their modifiers.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) withoutCtrl(event);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Changes the event in place before the list handles it; Ctrl+Shift becomes Shift. The cast
    // holds because only mouse and key events are passed in, and both are QInputEvents.
    static void withoutCtrl(QEvent* event) {
        auto* input = static_cast<QInputEvent*>(event);
        input->setModifiers(input->modifiers() & ~Qt::ControlModifier);
    }

    TMainForm& f;
    bool swallowing_ = false;   // the press hit no item: its moves and release go nowhere
};

}   // namespace

void TMainForm::setUpOwnPatternArea() {
    SpeedButton4->setIcon(ownPatternButtonIcon(OwnPatternButton::Add));
    SpeedButton6->setIcon(ownPatternButtonIcon(OwnPatternButton::Update));
    SpeedButton5->setIcon(ownPatternButtonIcon(OwnPatternButton::Delete));
    for (QToolButton* button : {SpeedButton4, SpeedButton6, SpeedButton5}) button->setIconSize(QSize(9, 9));
    PatternList->setIconSize(QSize(11, 11));
    PatternList->setStyleSheet(patternTreeLineStyle());
    PatternList->setUniformRowHeights(true);
    // At most one item is highlighted, which is why selectedListItem() can take the first of the
    // selected ones.
    PatternList->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* keeper = new HighlightKeeper(*this);
    // Both installs are needed: in a Qt item view mouse events arrive at the viewport, key events
    // at the view itself.
    PatternList->viewport()->installEventFilter(keeper);   // the mouse
    PatternList->installEventFilter(keeper);               // the keys
}

// Made at the first use, so Rhythm must exist by then. The host comes first because the rules
// object is built on it.
OwnPatterns& TMainForm::ownPatterns() {
    if (!OwnPatterns) {
        OwnPatternHost = std::make_shared<MainFormOwnPatternWindow>(*this);
        // The leading :: names the class; inside TMainForm the plain name is the member.
        OwnPatterns = std::make_shared<::OwnPatterns>(*OwnPatternHost, *Rhythm, Saved);
    }
    return *OwnPatterns;
}

void TMainForm::SpeedButton4Click() {
    {
        // The inner block ends the life of this object before songChanged() runs; update and
        // delete do the same.
        const auto edit = undoableEdit(EditKind::OwnPatternAdd);
        ownPatterns().add();
    }
    songChanged();
}

void TMainForm::SpeedButton6Click() {
    {
        const auto edit = undoableEdit(EditKind::OwnPatternUpdate);
        ownPatterns().update();
    }
    songChanged();
}

void TMainForm::SpeedButton5Click() {
    {
        // An own pattern that the song plays goes only when the user says so, with its entries.
        const int chosen = ownPatterns().PreferredPatterns.count() > 0 ? OwnPatternHost->selectedListItem()
                                                                       : 0;
        // The member can be used directly, since the ownPatterns() call above has made it.
        if (chosen > 0 && OwnPatterns->Song.Uses(chosen)) {
            QMessageBox question(
                QMessageBox::Question, windowTitle(),
                tr("Der Song spielt das Pattern „%1“.\nSoll es gelöscht und aus dem Song entfernt werden?")
                    .arg(PatternList->topLevelItem(chosen - 1)->text(0)),
                QMessageBox::Yes | QMessageBox::No, this);
            question.setObjectName(QStringLiteral("SongUseQuestion"));
            question.button(QMessageBox::Yes)->setText(tr("&Ja"));
            question.button(QMessageBox::No)->setText(tr("&Nein"));
            question.setDefaultButton(QMessageBox::No);
            // Any answer but Yes leaves before the undoable edit begins, so neither the list nor
            // the song is touched.
            if (question.exec() != QMessageBox::Yes) return;
        }
        const auto edit = undoableEdit(EditKind::OwnPatternDelete);
        ownPatterns().remove();
    }
    songChanged();
}

void TMainForm::PatternListClick() {
    const auto edit = undoableEdit(EditKind::OwnPatternRecall);
    ownPatterns().recall();
}

void TMainForm::deletePrefPat() { ownPatterns().clear(); }

namespace {

// The save command; false when the user cancelled its dialog. A failure throws.
bool saveToChosenFile(TMainForm& f) {
    // A cancelled dialog returns before anything is written.
    const auto path = chooseFileName(*f.PrefSave);
    if (!path) return false;
    f.ownPatterns().save(*path);
    return true;
}

}   // namespace

// The result does not matter here, as nothing follows the save.
void TMainForm::Save1Click() { saveToChosenFile(*this); }

// True means the caller may go on and replace the list: it was saved already, has just been saved,
// or the user gave up the changes with No. False means stay. A save that fails throws through
// here, so the caller does not go on either.
bool TMainForm::offerToSaveOwnPatterns() {
    if (Saved) return true;
    QMessageBox question(QMessageBox::Warning, windowTitle(),
                         tr("Die eigenen Pattern sind geändert und noch nicht "
                            "gespeichert.\nSollen sie jetzt gespeichert werden?"),
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    question.setObjectName(QStringLiteral("UnsavedQuestion"));
    question.button(QMessageBox::Yes)->setText(tr("&Ja"));
    question.button(QMessageBox::No)->setText(tr("&Nein"));
    question.button(QMessageBox::Cancel)->setText(tr("Abbrechen"));
    question.setDefaultButton(QMessageBox::Yes);
    // Escape and closing the box count as Cancel, not as No, so the changes are not given up by
    // accident.
    question.setEscapeButton(QMessageBox::Cancel);
    switch (question.exec()) {
    case QMessageBox::Yes:
        return saveToChosenFile(*this);   // its dialog cancelled: stay
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

// The unsaved list is dealt with first, then the file is chosen. Cancelling at either point only
// brings the edit buttons up to date and keeps the list and its undo steps.
void TMainForm::Load1Click() {
    if (!offerToSaveOwnPatterns()) {
        ownPatterns().syncEditButtons();
        return;
    }
    const auto path = chooseFileNameOrCreate(*PrefOpen);
    if (!path) {
        ownPatterns().syncEditButtons();
        return;
    }
    // If this throws, the lines below are skipped and the undo steps stay.
    ownPatterns().load(*path);
    UndoHistory->clear();   // the steps were edits of another list
    songChanged();
}
