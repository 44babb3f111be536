// SPDX-License-Identifier: GPL-3.0-or-later
// Undo and redo driven through the real window: its cells, selectors, spin controls, boxes and
// menu items changed as the user changes them, then "Rückgängig" and "Wiederholen" from the
// "Bearbeiten" menu or their keys, and what the window shows and plays read back.
#include "look/ProgramSettings.h"
#include "tests/support/MainWindow.h"

#include "ui/PracticeDialog.h"
#include "ui/UndoState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoStack>

using namespace testsupport;

namespace {

// visualRect answers in the coordinates of the grid's viewport, not of the grid itself, so the
// point fits only events sent to the viewport, as clickCell does.
QPoint cellCenter(const PatternGrid* grid, int row, int column) {
    return grid->visualRect(grid->model()->index(row, column)).center();
}

// Sends a real mouse press and release, so the edit takes the same path as a user's click and is
// recorded as a step.
void clickCell(PatternGrid* grid, int row, int column) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCenter(grid, row, column));
}


// Without prefix or padding: the mask 0x1111 reads "1111" in the snapshot lines.
QString hex(unsigned value) { return QString::number(value, 16); }

// Starts each case with a newly built window. The cases make an edit, take it back through the
// menu or keys, and compare either single controls or the whole of shown() from before and after.
class UndoWindowTest : public MainWindowTest {
protected:
    // The order matters: the stored groove is removed and the libraries are written before
    // start(), so the window comes up without a swing or accent left behind by an earlier case.
    void SetUp() override {
        MainWindowTest::SetUp();
        forgetGroove();
        writeSmallLibraries();
        start();
    }
    // The groove goes last, after the base class has finished with the window, so that whatever
    // was stored until then is removed too.
    void TearDown() override {
        MainWindowTest::TearDown();
        forgetGroove();
    }
    // Removes the whole "Groove" group with its keys. Called on both sides of a case, so that one
    // aborted before its TearDown does not colour the next.
    static void forgetGroove() { programSettings().remove(QStringLiteral("Groove")); }

    // In this stack count() includes steps that are undone but can still be redone, while index()
    // counts only those in effect. The tests use the difference to tell an undo from a lost step.
    QUndoStack& steps() { return form->UndoHistory->stack(); }

    // Everything an edit can change, as the window shows it and the rhythm plays it.
    // One line each, so that a failure names the lines that differ.
    std::vector<std::string> shown() {
        // A reference to the live rhythm, not a copy. Most values are read twice, from the control
        // and from here, so an undo that restores only one of the two makes the snapshots differ.
        const TRhythm& r = *form->Rhythm;
        QStringList s;
        for (int row = 0; row < 5; ++row) s << "grid " + gridRow(row);
        for (uint16_t mask :
             {r.HiHatPattern, r.SnarePattern, r.BassDrumPattern, r.Accomp1Pattern, r.Accomp2Pattern})
            s << "mask " + hex(mask);
        // The chosen library entry is recorded beside the masks: restoring the steps but leaving
        // the selector on another entry would otherwise go unseen.
        for (QComboBox* c : {form->HiHatPatternCombo, form->SnarePatternCombo, form->BassDrumPatternCombo})
            s << c->objectName() + " " + QString::number(c->currentIndex());
        // Bar and label are read separately, because a bar moved back by an undo could leave its
        // label on the old number.
        for (InstrumentPanel* p : form->instrumentPanels())
            s << p->objectName() + " " + p->Combo->currentText() + " bar " +
                     QString::number(p->Volume->value()) + " label " + p->VolumeLabel->text();
        for (int16_t v : {r.BassDrumNote, r.SnareNote, r.HiHatNote, r.Accomp1Note, r.Accomp2Note})
            s << "note " + QString::number(v);
        for (int16_t v :
             {r.BassDrumVelocity, r.SnareVelocity, r.HiHatVelocity, r.Accomp1Velocity, r.Accomp2Velocity})
            s << "velocity " + QString::number(v);
        // Control, tempo and step interval have to come back together; the interval is listed so
        // that a restored tempo with a stale interval is noticed.
        s << "tempo " + QString::number(form->TempoSpin->value()) + " " + QString::number(r.Tempo) + " " +
                 QString::number(r.StepInterval);
        s << "channel " + QString::number(form->ChannelSpin->value()) + " " + QString::number(r.Channel);
        s << QStringLiteral("click %1 intro %2")
                 .arg(form->CheckBox1->isChecked())
                 .arg(form->IntroCheckBox->isChecked());
        for (QAction* a : {form->Gerade1, form->Swing551, form->Swing601, form->Shuffle671, form->Achteln1,
                           form->Sechzehnteln1, form->BetonungAufEins1})
            s << a->objectName() + " " + QString::number(a->isChecked());
        s << QStringLiteral("groove %1 %2 %3")
                 .arg(form->Groove.SwingPercent)
                 .arg(form->Groove.SwingSixteenths)
                 .arg(form->Groove.AccentOne);
        // Holds the rhythm's meter next to the number of steps the grid plays, so that a bar
        // length undone in one but not in the other shows up.
        s << QStringLiteral("meter %1 %2 %3 grid plays %4")
                 .arg(r.Meter.Steps)
                 .arg(r.Meter.Unit)
                 .arg(r.Meter.Triplets)
                 .arg(form->PatternGrid->playingSteps());
        for (QAction* a : form->MeterItems) s << a->text() + " " + QString::number(a->isChecked());
        s << form->AndererTakt1->text() + " " + QString::number(form->AndererTakt1->isChecked());
        s << "Triolen " + QString::number(form->Triolen1->isChecked());
        s << "list " + items().join(',');
        // The table counts from 1, hence the loop up to and including count(). Four fields stand
        // for each entry, enough to notice an update, a deletion or a wrong order.
        const PreferredPatterns& t = table();
        for (int slot = 1; slot <= t.count(); ++slot)
            s << QStringLiteral("entry %1 %2 %3 %4")
                     .arg(hex(t[slot]->HiHatPattern))
                     .arg(t[slot]->Tempo)
                     .arg(t[slot]->SnareInstrument)
                     .arg(t[slot]->HiHatPatternIndex);
        // As std::string, GoogleTest prints the lines as readable text when two snapshots differ.
        std::vector<std::string> lines;
        for (const QString& line : s) lines.push_back(line.toStdString());
        return lines;
    }
};

// One row of the table below. The caption is what follows the colon in the undo and redo items,
// and the edit has to change something in shown() and make exactly one step.
struct EditCase {
    const char* name;
    QString caption;
    std::function<void()> prepare;   // before the state "before"
    std::function<void()> edit;
};

}   // namespace

TEST_F(UndoWindowTest, TheEditMenuFollowsDateiAndStartsWithNothingToUndo) {
    QStringList menus;
    for (QAction* a : form->menuBar()->actions()) menus << a->text();
    // Guards the access to menus[1] below, which would otherwise run past the end of a shorter
    // list.
    ASSERT_GE(menus.size(), 2);
    EXPECT_EQ(menus[1], "&Bearbeiten");
    EXPECT_EQ(form->Bearbeiten1->actions(), (QList<QAction*>{form->Undo1, form->Redo1}));
    EXPECT_EQ(form->Undo1->text(), "&Rückgängig");
    EXPECT_EQ(form->Redo1->text(), "&Wiederholen");
    EXPECT_FALSE(form->Undo1->isEnabled());
    EXPECT_FALSE(form->Redo1->isEnabled());
    EXPECT_EQ(form->Undo1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(form->Redo1->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                                                             QKeySequence(Qt::CTRL | Qt::Key_Y)}));
    EXPECT_EQ(steps().count(), 0);   // the start-up made none
}

TEST_F(UndoWindowTest, EachKindOfEditIsOneStepUndoneAndRedoneExactly) {
    auto nothing = [] {};
    // Leaves two own patterns that differ in a grid cell and in tempo. Were they equal, recalling
    // one could change nothing, and the case would stop at the comparison of before and after.
    auto twoPatterns = [this] {
        addPattern("A");
        clickCell(form->PatternGrid, 0, 0);
        QTest::keyClick(form->TempoSpin, Qt::Key_Down);
        addPattern("B");
        highlight(1);
    };
    const EditCase cases[] = {
        {"grid cell", "Schritt", nothing, [this] { clickCell(form->PatternGrid, 2, 3); }},
        {"accompaniment cell", "Schritt", nothing, [this] { clickCell(form->PatternGrid, 4, 15); }},
        {"library pattern", "Pattern", nothing, [this] { pickItem(form->SnarePatternCombo, 2); }},
        {"instrument", "Instrument", nothing, [this] { pickItem(form->Accomp1->Combo, 5); }},
        {"velocity", "Lautstärke", nothing,
         [this] { QTest::keyClick(form->SnareDrum->Volume, Qt::Key_PageDown); }},
        {"tempo", "Tempo", nothing, [this] { QTest::keyClick(form->TempoSpin, Qt::Key_Up); }},
        {"channel", "Kanal", nothing, [this] { QTest::keyClick(form->ChannelSpin, Qt::Key_Down); }},
        {"click", "Click", nothing, [this] { QTest::mouseClick(form->CheckBox1, Qt::LeftButton); }},
        {"count-in", "Intro", nothing, [this] { QTest::mouseClick(form->IntroCheckBox, Qt::LeftButton); }},
        {"swing", "Groove", nothing, [this] { run(form->Shuffle671); }},
        {"swung sixteenths", "Groove", nothing, [this] { run(form->Sechzehnteln1); }},
        {"accent", "Groove", nothing, [this] { run(form->BetonungAufEins1); }},
        {"meter from the menu", "Takt", nothing, [this] { run(form->MeterItems[1]); }},
        {"any other bar", "Takt", nothing,
         [this] {
             // The driver is told what to do before the menu item runs, because the modal dialog
             // holds that call until it is closed. done() then proves that the dialog really
             // appeared.
             ModalDriver driver;
             driver.then(QStringLiteral("MeterStepsDialog"), enterNumber(9));
             run(form->AndererTakt1);
             EXPECT_TRUE(driver.done());
         }},
        {"triplets", "Takt", nothing, [this] { run(form->Triolen1); }},
        {"own pattern added", "Pattern hinzufügen", nothing, [this] { addPattern("Neu"); }},
        {"own pattern updated", "Pattern aktualisieren",
         [&] {
             // The extra cell click after the two adds gives the update something new to write
             // into the entry.
             twoPatterns();
             clickCell(form->PatternGrid, 0, 1);
         },
         [this] { click(form->SpeedButton6); }},
        {"own pattern deleted", "Pattern löschen", twoPatterns, [this] { click(form->SpeedButton5); }},
        {"own pattern recalled", "Pattern abrufen", twoPatterns, [this] { doubleClickItem(1); }},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest has already called SetUp once and will call TearDown once more at the end, so
        // the pair runs in this order to stay balanced. The lambdas in the table capture this and
        // read form only when called; a widget pointer captured there would belong to a window
        // already gone.
        TearDown();
        SetUp();
        c.prepare();
        const auto before = shown();
        // Taken after prepare(), which may have made steps of its own: for the recall these are
        // the two adds, the cell and the tempo. Only the difference from here on counts.
        const int index = steps().index();
        c.edit();
        const auto after = shown();
        // An edit that had no effect would let the later comparisons pass without testing
        // anything, so the case stops here.
        ASSERT_NE(after, before);
        EXPECT_EQ(steps().index(), index + 1);
        EXPECT_EQ(form->Undo1->text(), "&Rückgängig: " + c.caption);
        EXPECT_TRUE(form->Undo1->isEnabled());

        run(form->Undo1);
        EXPECT_EQ(shown(), before);
        EXPECT_EQ(steps().index(), index);
        EXPECT_EQ(form->Redo1->text(), "&Wiederholen: " + c.caption);
        // A step recorded by mistake during the undo would have thrown away what can be redone, as
        // QUndoStack does on each push, and the item would be disabled.
        EXPECT_TRUE(form->Redo1->isEnabled());

        run(form->Redo1);
        EXPECT_EQ(shown(), after);
        EXPECT_EQ(steps().index(), index + 1);
        EXPECT_EQ(steps().count(), index + 1);   // undoing and redoing made no steps
    }
}

TEST_F(UndoWindowTest, ARunOfTempoStepsIsOneStepUntilTheControlIsLeft) {
    for (int k = 0; k < 5; ++k) QTest::keyClick(form->TempoSpin, Qt::Key_Up);
    form->TempoSpin->stepBy(1);   // the arrow button's step
    // From 120, five key presses and one stepBy give 126, merged into a single step although they
    // came by two different ways.
    EXPECT_EQ(form->TempoSpin->value(), 126);
    EXPECT_EQ(steps().count(), 1);
    EXPECT_EQ(form->Undo1->text(), "&Rückgängig: Tempo");

    // Leaving the control ends the run: the next presses are a step of their own.
    QTest::keyClick(form->TempoSpin, Qt::Key_Enter);
    QTest::keyClick(form->TempoSpin, Qt::Key_Down);
    QTest::keyClick(form->TempoSpin, Qt::Key_Down);
    // The two presses went from 126 to 124 as one new step. The first undo therefore returns to
    // 126 and the second to 120, never to a value in between.
    EXPECT_EQ(steps().count(), 2);
    run(form->Undo1);
    EXPECT_EQ(form->TempoSpin->value(), 126);
    run(form->Undo1);
    EXPECT_EQ(form->TempoSpin->value(), 120);
    EXPECT_EQ(form->Rhythm->Tempo, 120);
    EXPECT_FALSE(form->Undo1->isEnabled());

    // Up and back down again in one run is no step at all.
    QTest::keyClick(form->TempoSpin, Qt::Key_Up);
    QTest::keyClick(form->TempoSpin, Qt::Key_Down);
    // 120 to 121 and back to 120: the merged step would end where it began, so it is dropped
    // instead of leaving an undo that does nothing visible.
    EXPECT_FALSE(steps().canUndo());
}

TEST_F(UndoWindowTest, KeysUndoAndRedoButATextFieldKeepsItsOwnTyping) {
    // Qt delivers window shortcuts and keyboard focus only to an active window, so this has to
    // come before the first key.
    activate(form);
    const QString unchanged = gridRow(0);
    clickCell(form->PatternGrid, 0, 0);
    const QString changed = gridRow(0);
    form->PatternGrid->setFocus();
    QTest::keyClick(form->PatternGrid, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(gridRow(0), changed);
    QTest::keyClick(form->PatternGrid, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(gridRow(0), changed);
    QTest::keyClick(form->PatternGrid, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(form->PatternGrid, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(gridRow(0), changed);

    // Stepped with the arrows, the tempo field has no typing of its own: Ctrl+Z is the window's.
    form->TempoSpin->setFocus();
    QTest::keyClick(form->TempoSpin, Qt::Key_Up);
    EXPECT_EQ(form->Undo1->text(), "&Rückgängig: Tempo");
    QTest::keyClick(form->TempoSpin, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form->TempoSpin->value(), 120);
    // The tempo step is undone, and the cell click made before it is next in line again.
    EXPECT_EQ(form->Undo1->text(), "&Rückgängig: Schritt");

    // Typed into, a selector's field takes back its own typing first; the window's steps stay.
    QComboBox* selector = form->Accomp2->Combo;
    selector->setFocus();
    const QString shownName = selector->currentText();
    QTest::keyClicks(selector, QStringLiteral("xy"));
    // Without typing to take back, the following Ctrl+Z would go to the window and the test would
    // check the wrong thing.
    ASSERT_TRUE(selector->lineEdit()->isUndoAvailable());
    const int index = steps().index();
    QTest::keyClick(selector, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(selector->currentText(), shownName + "xy");
    EXPECT_EQ(steps().index(), index);
    // Neither the cell step nor the undone tempo step was touched while the field used up the key.
    EXPECT_EQ(form->TempoSpin->value(), 120);
    // With its typing taken back, Ctrl+Z is the window's again.
    while (selector->lineEdit()->isUndoAvailable()) QTest::keyClick(selector, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(selector, Qt::Key_Z, Qt::ControlModifier);
    // The only step still in effect was the cell click, so the index falls from 1 to 0 and the row
    // is as it was at the start.
    EXPECT_EQ(steps().index(), index - 1);
    EXPECT_EQ(gridRow(0), unchanged);
}

TEST_F(UndoWindowTest, UndoWhilePlayingKeepsPlayingAtTheRestoredTempo) {
    click(form->BitBtn1);
    ASSERT_TRUE(waitFor([&] { return !notesOf(0).empty(); }, 2000));
    QTest::keyClick(form->TempoSpin, Qt::Key_Up);
    clickCell(form->PatternGrid, 2, 1);
    run(form->Undo1);
    run(form->Undo1);
    EXPECT_TRUE(form->Transport->Clock.Running);
    EXPECT_EQ(form->Rhythm->Tempo, 120);
    const std::size_t heard = notesOf(0).size();
    // The running flag alone could stay set with nothing sounding, so more than four further notes
    // must arrive after the undo.
    EXPECT_TRUE(waitFor([&] { return notesOf(0).size() > heard + 4; }, 3000));
    EXPECT_TRUE(form->Transport->Clock.Running);
}

TEST_F(UndoWindowTest, TheProgramsOwnChangesMakeNoSteps) {
    // The count-in unchecks its box by itself after one bar.
    QTest::mouseClick(form->IntroCheckBox, Qt::LeftButton);
    ASSERT_EQ(steps().count(), 1);
    click(form->BitBtn1);
    // A bar of four beats at 120 bpm lasts two seconds, so the five allowed here leave room for
    // the start.
    ASSERT_TRUE(waitFor([&] { return !form->IntroCheckBox->isChecked(); }, 5000));
    EXPECT_EQ(steps().count(), 1);
    // A later step does not bring the count-in back when undone.
    QTest::keyClick(form->ChannelSpin, Qt::Key_Up);
    run(form->Undo1);
    // Undoing the channel restores the channel alone. A step that put back the whole window as it
    // was then would have to get this box right as well.
    EXPECT_FALSE(form->IntroCheckBox->isChecked());
    EXPECT_EQ(form->ChannelSpin->value(), 10);
    EXPECT_EQ(form->Undo1->text(), "&Rückgängig: Intro");
}

TEST_F(UndoWindowTest, LoadingAnOwnPatternFileEmptiesTheHistoryAndUndoWritesNoFile) {
    ScratchFolder folder;
    const std::string path = folder.file("list.prf");
    addPattern("A");
    {
        ModalDriver driver;
        driver.then(QStringLiteral("PrefSave"), chooseFile(path));
        run(form->Save1);
    }
    // Read right after saving, as the reference for the comparison at the end.
    const auto bytes = readBytes(path);
    clickCell(form->PatternGrid, 1, 1);
    // Makes sure there is a history to empty; otherwise a count of 0 after loading would prove
    // nothing.
    ASSERT_TRUE(steps().canUndo());
    {
        ModalDriver driver;
        driver.then(QStringLiteral("PrefOpen"), chooseFile(path));
        run(form->Load1);
        EXPECT_TRUE(driver.done());
    }
    EXPECT_EQ(steps().count(), 0);
    EXPECT_FALSE(form->Undo1->isEnabled());
    EXPECT_EQ(form->Undo1->text(), "&Rückgängig");

    // Edits after the load undo and redo; the file stays as it was saved.
    addPattern("B");
    run(form->Undo1);
    EXPECT_EQ(items(), QStringList{"A"});
    // The items equal those in the file again, yet undoing the add does not mark the list as
    // saved.
    EXPECT_FALSE(form->Saved);
    run(form->Redo1);
    EXPECT_EQ(items(), (QStringList{"A", "B"}));
    EXPECT_EQ(readBytes(path), bytes);
}

TEST_F(UndoWindowTest, TheHistoryHoldsTheLastHundredSteps) {
    std::vector<std::string> afterFive;
    for (int k = 0; k < 105; ++k) {
        // Row and column repeat together only after 80 clicks, so the last 25 hit cells already
        // clicked once. They still count as steps of their own.
        clickCell(form->PatternGrid, k % 5, k % 16);
        // k counts from 0, so this is the state after the fifth click: of 105 steps the stack
        // keeps 100, and undoing those ends exactly here.
        if (k == 4) afterFive = shown();
    }
    EXPECT_EQ(steps().count(), 100);
    int undone = 0;
    // The bound of 200 ends the loop if the item should never become disabled, so that the test
    // fails instead of hanging.
    while (form->Undo1->isEnabled() && undone < 200) {
        run(form->Undo1);
        ++undone;
    }
    EXPECT_EQ(undone, 100);
    EXPECT_EQ(shown(), afterFive);   // the five oldest steps are gone
}

// The trainer plays on while the name dialog of "Pattern hinzufügen" is open: its tempo is no
// part of the step, and undoing the step takes back the pattern alone.
TEST_F(UndoWindowTest, UndoingAnAddMadeWhileTheTrainerChangedTheTempoKeepsTheTrainersTempo) {
    {
        ModalDriver driver;
        driver.then(QStringLiteral("PracticeDialog"), [](QWidget* w) {
            auto* d = qobject_cast<PracticeDialog*>(w);
            // Inside a lambda this leaves only the lambda, not the test.
            ASSERT_NE(d, nullptr);
            d->TrainerBox->setChecked(true);
            // From 120, two raises of 20 lead over 140 to the target of 160.
            d->StepSpin->setValue(20);
            d->EverySpin->setValue(1);
            d->TargetSpin->setValue(160);
            QTest::keyClick(d, Qt::Key_Return);
        });
        run(form->UebenEinstellen1);
        EXPECT_TRUE(driver.done());
    }
    ASSERT_EQ(form->TempoSpin->value(), 120);
    click(form->BitBtn1);
    {
        ModalDriver driver;
        driver.then(QStringLiteral("Form2"), [this](QWidget* dialog) {
            // Waits while the name dialog is still open, so the tempo moves from 120 to 160
            // between the click on the button and the moment the pattern is added.
            EXPECT_TRUE(waitFor([this] { return form->TempoSpin->value() == 160; }, 10000));
            typeName(QStringLiteral("Walzer"))(dialog);
        });
        click(form->SpeedButton4);
        EXPECT_TRUE(driver.done());
    }
    click(form->BitBtn2);   // the trainer holds its tempo
    ASSERT_EQ(items(), QStringList{"Walzer"});
    EXPECT_EQ(form->Undo1->text(), "&Rückgängig: Pattern hinzufügen");
    run(form->Undo1);
    EXPECT_TRUE(items().isEmpty());
    // A step that compared the tempo before the dialog with the one after it would put 120 back
    // here.
    EXPECT_EQ(form->TempoSpin->value(), 160);
    EXPECT_EQ(form->Rhythm->Tempo, 160);
    run(form->Redo1);
    EXPECT_EQ(items(), QStringList{"Walzer"});
    EXPECT_EQ(form->Rhythm->Tempo, 160);
}

TEST_F(UndoWindowTest, TheTrainersTempoIsNoStepAndUndoingAnotherStepKeepsIt) {
    {
        ModalDriver driver;
        driver.then(QStringLiteral("PracticeDialog"), [](QWidget* w) {
            auto* d = qobject_cast<PracticeDialog*>(w);
            ASSERT_NE(d, nullptr);
            d->TrainerBox->setChecked(true);
            d->StepSpin->setValue(5);
            d->EverySpin->setValue(1);
            d->TargetSpin->setValue(180);
            QTest::keyClick(d, Qt::Key_Return);
        });
        run(form->UebenEinstellen1);
        EXPECT_TRUE(driver.done());
    }
    clickCell(form->PatternGrid, 2, 1);
    const int count = steps().count();
    click(form->BitBtn1);
    ASSERT_TRUE(waitFor([&] { return form->TempoSpin->value() > 120; }, 5000));
    click(form->BitBtn2);
    // Read only after stopping, because the trainer may have raised the tempo more than once since
    // the wait ended.
    const int trained = form->TempoSpin->value();
    EXPECT_EQ(steps().count(), count);
    EXPECT_EQ(form->Undo1->text(), "&Rückgängig: Schritt");
    run(form->Undo1);
    // The cell was clicked at 120, before the trainer began, and undoing that click must not bring
    // its old tempo along.
    EXPECT_EQ(form->TempoSpin->value(), trained);
    EXPECT_EQ(form->Rhythm->Tempo, trained);
    // Row 2 is the bass drum. In 0x1111 bits 0, 4, 8 and 12 are set, a beat on each quarter of the
    // sixteen steps, which is the pattern from before the click.
    EXPECT_EQ(form->Rhythm->BassDrumPattern, 0x1111);
}
