// SPDX-License-Identifier: GPL-3.0-or-later
// The Groove menu, tap tempo and the keyboard shortcuts, driven through the real window: its
// menu items, its keys sent as key events, its tempo control and its sound.
#include "tests/support/MainWindow.h"

#include "engine/TapTempo.h"
#include "look/ProgramSettings.h"
#include "platform/core/MonotonicClock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>

namespace {

// Whole milliseconds of the monotonic clock, cut off rather than rounded: 1,999,999 ns gives 1.
// Changes of the wall clock cannot disturb the gaps between two taps.
int64_t nowMs() { return static_cast<int64_t>(platform::monotonicNowNs() / 1000000); }

using testsupport::activate;

}   // namespace

// Every test starts without Groove choices kept, and leaves none for the next in this program.
class GrooveWindowTest : public testsupport::MainWindowTest {
protected:
    // The stored choices must be gone before a test calls start(), because a starting window takes
    // its groove from them.
    void SetUp() override {
        MainWindowTest::SetUp();
        forgetGroove();
        writeSmallLibraries();
    }
    // Forgetting comes after the base tear-down, so that anything the window stores up to its end
    // is removed as well.
    void TearDown() override {
        MainWindowTest::TearDown();
        forgetGroove();
    }
    // QSettings::remove on a group name also removes the keys below it, here Groove/Swing,
    // Groove/Sixteenths and Groove/AccentOne.
    static void forgetGroove() { programSettings().remove(QStringLiteral("Groove")); }

    // The menu shows the groove and the window plays it.
    void expectGroove(int percent, bool sixteenths, bool accent) const {
        // Each swing item is compared, not just the expected one, so a second ticked item fails
        // too. With 55, Swing551 must be ticked and the other three must not.
        const std::pair<QAction*, int> swing[] = {
            {form->Gerade1, 50}, {form->Swing551, 55}, {form->Swing601, 60}, {form->Shuffle671, 67}};
        for (const auto& [item, p] : swing) EXPECT_EQ(item->isChecked(), p == percent) << p;
        EXPECT_EQ(form->Achteln1->isChecked(), !sixteenths);
        EXPECT_EQ(form->Sechzehnteln1->isChecked(), sixteenths);
        EXPECT_EQ(form->BetonungAufEins1->isChecked(), accent);
        // The ticks alone would not show that a choice got any further than the menu, so the
        // window's Groove values are compared as well.
        EXPECT_EQ(form->Groove.SwingPercent, percent);
        EXPECT_EQ(form->Groove.SwingSixteenths, sixteenths);
        EXPECT_EQ(form->Groove.AccentOne, accent);
    }
};

TEST_F(GrooveWindowTest, TheMenuStandsBeforeInfoAndStartsStraightWithoutAccent) {
    start();
    QStringList menus;
    // The whole list is compared in order and with its mnemonics, so a new, renamed or moved menu
    // has to be entered here.
    for (QAction* a : form->menuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{"&Datei", "&Bearbeiten", "&Out Device", "&Level", "&Eigene Pattern",
                                  "&Groove", "&Üben", "Sync", "&Info"}));
    QStringList items;
    // Separators have no text of their own; the dash stands for them, so the grouping of the items
    // is checked along with their order.
    for (QAction* a : form->Groove1->actions()) items << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(items, (QStringList{"&Gerade", "Swing &55 %", "Swing &60 %", "Shuffle (&67 %)", "-",
                                  "auf &Achteln", "auf &Sechzehnteln", "-", "&Betonung auf Eins", "-",
                                  "&Takt", "T&riolen", "-", "Tempo &tippen"}));
    // 50 percent is the straight division: both halves of the beat are equally long.
    expectGroove(50, false, false);
    EXPECT_EQ(form->TempoTippen1->shortcut(), QKeySequence(Qt::Key_T));
}

TEST_F(GrooveWindowTest, ChoicesAreRadioGroupsAndReachTheGroove) {
    start();
    struct Case {
        QAction* item;
        int percent;
        bool sixteenths, accent;
    };
    // The rows build on each other: each names one item to trigger and the full state after it.
    // Sechzehnteln1 in the second row must leave the 55 of the first alone. BetonungAufEins1
    // stands in two rows because it toggles, on in the fourth and off in the seventh. Reordering
    // the rows changes the expected values.
    const Case cases[] = {
        {form->Swing551, 55, false, false},         {form->Sechzehnteln1, 55, true, false},
        {form->Shuffle671, 67, true, false},        {form->BetonungAufEins1, 67, true, true},
        {form->Swing601, 60, true, true},           {form->Achteln1, 60, false, true},
        {form->BetonungAufEins1, 60, false, false}, {form->Gerade1, 50, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item->text().toStdString());
        c.item->trigger();
        expectGroove(c.percent, c.sixteenths, c.accent);
    }
}

TEST_F(GrooveWindowTest, SwingSixtyPlaysTheOffBeatEighthsLate) {
    start();
    // At 120 a beat lasts 60000 / 120 = 500 ms, and 60 percent of it is 300 ms, which leaves 200
    // ms for the second half.
    form->Swing601->trigger();
    click(form->BitBtn1);
    // The hi-hat on the odd steps: beat and its "and", 300 ms then 200 ms apart at 120.
    std::vector<int64_t> hiHat;
    ASSERT_TRUE(waitFor(
        [&] {
            // The lambda runs again at each poll and reads the recording from its start, so the
            // hits of the poll before must go or they would count twice.
            hiHat.clear();
            // Bits 8 to 15 of a packed short MIDI message hold the note number; 42 is the closed
            // hi-hat of General MIDI.
            for (const platform::RecordedMessage& m : devices[0]->messages())
                if (((m.message >> 8) & 0xFF) == 42) hiHat.push_back(int64_t(m.monotonicNs / 1000000));
            // Eleven hits make ten gaps, five of each kind, which is enough for a median.
            return hiHat.size() >= 11;
        },
        5000));
    std::vector<int64_t> afterBeat, afterAnd;
    // Hit 0 falls on the beat, so the gap that ends at an odd index runs from the beat to its
    // "and", and the one that ends at an even index runs from the "and" to the next beat.
    for (size_t i = 1; i < hiHat.size(); ++i)
        (i % 2 ? afterBeat : afterAnd).push_back(hiHat[i] - hiHat[i - 1]);
    // The median lets single late wake-ups of a busy machine pass: of five gaps, two may be far
    // off without moving the result out of the good ones. It needs a non-empty list, which the
    // wait above ensures.
    auto median = [](std::vector<int64_t> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    // Straight eighths would give 250 ms for both, well outside either tolerance of 20 ms.
    EXPECT_NEAR(median(afterBeat), 300, 20);
    EXPECT_NEAR(median(afterAnd), 200, 20);
}

TEST_F(GrooveWindowTest, TheAccentedOneClicksTheWoodBlockAndTheOtherBeatsAsBefore) {
    start();
    form->BetonungAufEins1->trigger();
    click(form->CheckBox1);
    click(form->BitBtn1);
    // Steps 1, 3 and 5 make 3 + 1 + 4 = 8 notes; the ninth is the hi-hat that follows them on step
    // 7.
    ASSERT_TRUE(waitFor([&] { return notesOf(0).size() >= 9; }, 3000));
    // step 1: click, hi-hat, bass drum; step 3: hi-hat; step 5: click, hi-hat, snare, bass drum
    EXPECT_EQ(firstNotesOf(0, 9), (std::vector<int>{76, 42, 36, 42, 37, 42, 38, 36, 42}));
    // The accent replaces the note of the one as it is played and leaves the set click note as it
    // was, so the other beats keep 37.
    EXPECT_EQ(form->Rhythm->ClickNote, 37);
}

TEST_F(GrooveWindowTest, TheCountInAccentsItsOneToo) {
    start();
    form->BetonungAufEins1->trigger();
    // Sixty steps up from 120. A bar of four beats then takes 4 * 60000 / 180 = 1333 ms instead of
    // 2000.
    for (int i = 0; i < 60; ++i) QTest::keyClick(form->TempoSpin, Qt::Key_Up);   // 180: short bar
    click(form->IntroCheckBox);
    click(form->BitBtn1);
    // The Intro box unticks itself when the count-in is over, which makes it the signal to wait
    // for. The notes are then compared as a whole list, so a pattern note among the clicks would
    // fail.
    ASSERT_TRUE(waitFor([&] { return !form->IntroCheckBox->isChecked(); }, 3000));
    EXPECT_EQ(notesOf(0), (std::vector<int>{76, 37, 37, 37}));
}

TEST_F(GrooveWindowTest, TappingTFromAnyControlSetsTheTempoThroughTheControl) {
    start();
    activate(form);
    // A start value that the taps below do not produce, so an unchanged control can be told from a
    // set one.
    form->TempoSpin->setValue(80);
    // Each tap from another control; the gaps differ so that a lost tap shows.
    struct Tap {
        const char* name;
        QWidget* focus;
        int gapMs;
    };
    const Tap taps[] = {
        {"grid", form->PatternGrid, 0},
        {"pattern selector", form->HiHatPatternCombo, 400},
        {"tempo control", form->TempoSpin, 600},
        {"Play button", form->BitBtn1, 300},
    };
    // A second TapTempo gets the same taps as the window and supplies the expected values, so the
    // test holds no copy of the tempo rule.
    TapTempo expected;
    for (const Tap& t : taps) {
        SCOPED_TRACE(t.name);
        QTest::qWait(t.gapMs);
        t.focus->setFocus();
        // The time is taken just before the key is sent, so the window may see its tap slightly
        // later. The tolerance of 2 bpm below covers that.
        const std::optional<uint16_t> tempo = expected.Tap(nowMs());
        QTest::keyClick(t.focus, Qt::Key_T);
        // The first tap has no gap to measure and gives no tempo; the control must still show 80.
        if (!tempo) {
            EXPECT_EQ(form->TempoSpin->value(), 80);
            continue;
        }
        EXPECT_NEAR(form->TempoSpin->value(), *tempo, 2);
        // The tap has to arrive in the engine too: the tempo, and the step length that is derived
        // from it.
        EXPECT_EQ(form->Rhythm->Tempo, form->TempoSpin->value());
        EXPECT_EQ(form->Rhythm->StepInterval, StepIntervalFor(form->Rhythm->Tempo));
    }
    // The selector took no letter, and no control was pressed.
    EXPECT_FALSE(form->HiHatPatternCombo->currentText().contains(QLatin1Char('T'), Qt::CaseInsensitive));
    // The last tap went to the focused Play button, so a running clock here would mean that T had
    // pressed it.
    EXPECT_FALSE(form->Transport->Clock.Running);
    // 0x5555 has every second bit set, the hi-hat on the odd steps; another value would mean that
    // a tap had changed the grid or the selector.
    EXPECT_EQ(form->Rhythm->HiHatPattern, 0x5555);
}

// An instrument selector takes typing (a name): T and Home go into its field, Space still plays.
TEST_F(GrooveWindowTest, AnInstrumentSelectorTypesTAndHomeButSpaceStillPlays) {
    start();
    activate(form);
    form->TempoSpin->setValue(80);
    for (QComboBox* selector : {form->BassDrum->Combo, form->HiHat->Combo, form->Accomp2->Combo}) {
        SCOPED_TRACE(selector->objectName().toStdString());
        selector->setFocus();
        // setText leaves the cursor at the end, so the two T make "abtt". Home moves to the front,
        // where the X lands: "xabtt". Had Home gone to the rewind command instead, the field would
        // read "abttx".
        selector->lineEdit()->setText(QStringLiteral("ab"));
        QTest::keyClick(selector, Qt::Key_T);
        QTest::qWait(400);   // two taps this far apart would set 150 bpm
        QTest::keyClick(selector, Qt::Key_T);
        QTest::keyClick(selector, Qt::Key_Home);
        QTest::keyClick(selector, Qt::Key_X);
        EXPECT_EQ(selector->lineEdit()->text(), QStringLiteral("xabtt"));
        EXPECT_EQ(form->TempoSpin->value(), 80);

        // The transport is not reset between the selectors, so Space starts it, stops it and
        // starts it again; each round compares with the state just before.
        const bool wasRunning = form->Transport->Clock.Running;
        QTest::keyClick(selector, Qt::Key_Space);
        EXPECT_NE(form->Transport->Clock.Running, wasRunning);
        EXPECT_EQ(selector->lineEdit()->text(), QStringLiteral("xabtt"));
    }
}

TEST_F(GrooveWindowTest, TheNameDialogTypesTAndTheShortcutsAndDoesNotTap) {
    start();
    activate(form);
    const int tempo = form->TempoSpin->value();
    QString typed;
    testsupport::ModalDriver driver;
    // The steps are handed over before the click that opens the dialog, because they have to run
    // while it is open. The text is copied out there too, before reject() closes it.
    driver.then(QStringLiteral("Form2"), [&](QWidget*) {
        QTest::keyClicks(Form2->PatternName, QStringLiteral("T"));
        QTest::qWait(300);
        QTest::keyClick(Form2->PatternName, Qt::Key_T);
        QTest::keyClick(Form2->PatternName, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(Form2->PatternName, Qt::Key_Q, Qt::ControlModifier);
        QTest::keyClick(Form2->PatternName, Qt::Key_Home);
        QTest::keyClicks(Form2->PatternName, QStringLiteral("x"));
        typed = Form2->PatternName->text();
        Form2->reject();
    });
    click(form->SpeedButton4);
    EXPECT_EQ(typed, QStringLiteral("xTt"));
    EXPECT_EQ(driver.seen, QStringList{QStringLiteral("Form2")});   // no save dialog
    EXPECT_EQ(form->TempoSpin->value(), tempo);
    EXPECT_NE(form->Transport->TimerId, 0);   // Ctrl+Q did not end the program
}

TEST_F(GrooveWindowTest, StandardShortcutsOpenTheirCommandsAndShowInTheMenus) {
    start();
    activate(form);
    struct Case {
        QAction* item;
        QKeySequence keys;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* dialog;
    };
    const Case cases[] = {
        {form->Save1, QKeySequence("Ctrl+S"), Qt::Key_S, Qt::ControlModifier, "PrefSave"},
        {form->Load1, QKeySequence("Ctrl+O"), Qt::Key_O, Qt::ControlModifier, "PrefOpen"},
        {form->Export1, QKeySequence("Ctrl+E"), Qt::Key_E, Qt::ControlModifier, "ExportSave"},
        {form->PatternExport1, QKeySequence("Ctrl+Shift+E"), Qt::Key_E,
         Qt::ControlModifier | Qt::ShiftModifier, "PatternBarsDialog"},
    };
    // The keys go to the grid, not to the menu, so each shortcut has to work while a control has
    // the focus.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        EXPECT_EQ(c.item->shortcut(), c.keys);
        testsupport::ModalDriver driver;
        driver.then(QString::fromLatin1(c.dialog), testsupport::cancelDialog());
        QTest::keyClick(form->PatternGrid, c.key, c.modifiers);
        EXPECT_EQ(driver.seen, QStringList{QString::fromLatin1(c.dialog)});
        // The dialog was the active window, and a window's shortcuts answer only while it is
        // active, so the main window is activated again for the next row.
        activate(form);
    }
    // These two open no dialog and so do not fit the table; the next two tests press them.
    EXPECT_EQ(form->Ende->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_EQ(form->Rewind1->shortcut(), QKeySequence(Qt::Key_Home));
}

TEST_F(GrooveWindowTest, CtrlQEndsTheProgramAsBeendenDoes) {
    start();
    activate(form);
    testsupport::ModalDriver driver;   // nothing unsaved: no question
    // The key is sent from inside the event loop, since quitting has an effect only on a loop that
    // runs; 0 is its exit code.
    EXPECT_EQ(runLoop([&] { QTest::keyClick(form->BitBtn1, Qt::Key_Q, Qt::ControlModifier); }), 0);
    EXPECT_EQ(form->Transport->TimerId, 0);
}

TEST_F(GrooveWindowTest, HomeRewindsFromTheControlsButTheGridKeepsItsHome) {
    start();
    activate(form);
    struct Case {
        const char* name;
        QWidget* focus;
        bool rewinds;
    };
    // The grid stands last because its row leaves the transport running, while each row starts
    // playback with a click on Play and relies on a stopped transport.
    const Case cases[] = {
        {"Play button", form->BitBtn1, true},
        {"tempo control", form->TempoSpin, true},
        {"Intro box", form->IntroCheckBox, true},
        {"grid", form->PatternGrid, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        click(form->BitBtn1);
        // Playback must have left step 0 first, or the check for step 0 after the rewind would
        // prove nothing.
        ASSERT_TRUE(waitFor([&] { return form->Rhythm->Step >= 2; }, 2000));
        // Column 5 shows who got the Home key: it stays 5 when the window rewinds and becomes 0
        // when the grid handles the key itself.
        form->PatternGrid->setCurrentCell(0, 5);
        c.focus->setFocus();
        QTest::keyClick(c.focus, Qt::Key_Home);
        EXPECT_EQ(form->Transport->Clock.Running, !c.rewinds);
        if (c.rewinds) {
            EXPECT_EQ(form->Rhythm->Step, 0);
            // The time label is given 20 ms of event loop to follow the rewind.
            QTest::qWait(20);
            EXPECT_EQ(form->Label2->text(), QStringLiteral("00:00:00"));
            EXPECT_EQ(form->PatternGrid->currentColumn(), 5);
        } else {
            EXPECT_EQ(form->PatternGrid->currentColumn(), 0);   // Home moved the current cell
        }
    }
}

// ---- Remembered between runs ------------------------------------------------------------------

TEST_F(GrooveWindowTest, TheChoicesAreRememberedInTheSettingsFileBetweenRuns) {
    start();
    form->Shuffle671->trigger();
    form->Sechzehnteln1->trigger();
    form->BetonungAufEins1->trigger();
    {
        // Read through a new settings object, so the check covers what was stored and not what the
        // window holds in memory.
        const QSettings settings = programSettings();
        EXPECT_EQ(settings.value(QStringLiteral("Groove/Swing")).toInt(), 67);
        EXPECT_EQ(settings.value(QStringLiteral("Groove/Sixteenths")).toString(), QStringLiteral("true"));
        EXPECT_EQ(settings.value(QStringLiteral("Groove/AccentOne")).toString(), QStringLiteral("true"));
    }
    // Destroying the windows and starting again stands for a second run of the program.
    DestroyWindows();
    start();
    expectGroove(67, true, true);
    // and it plays so: the accented one first
    click(form->CheckBox1);
    // The ticks could be restored without the sound; a first note of 76 shows that the accent
    // reached playback.
    click(form->BitBtn1);
    ASSERT_TRUE(waitFor([&] { return !notesOf(0).empty(); }, 2000));
    EXPECT_EQ(notesOf(0)[0], 76);

    // Going back to the defaults must be stored as well, otherwise the earlier 67 and "true" would
    // return at the next start.
    form->Gerade1->trigger();
    form->Achteln1->trigger();
    form->BetonungAufEins1->trigger();
    DestroyWindows();
    start();
    expectGroove(50, false, false);
}

TEST_F(GrooveWindowTest, StoredValuesTheMenuDoesNotOfferStartStraight) {
    struct Case {
        QVariant swing, sixteenths, accent;
    };
    // 61 lies next to an offered value and must not be rounded to 60; "sechzig" is no number at
    // all. For the two switches neither "ja", 7 nor "1" counts as true.
    const Case cases[] = {
        {61, QStringLiteral("ja"), QStringLiteral("1")},
        {QStringLiteral("sechzig"), 7, QStringLiteral("")},
        {QVariant(), QVariant(), QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swing.toString().toStdString());
        {
            // The inner block ends this object before start(); its destructor writes out what is
            // still pending.
            QSettings settings = programSettings();
            settings.setValue(QStringLiteral("Groove/Swing"), c.swing);
            settings.setValue(QStringLiteral("Groove/Sixteenths"), c.sixteenths);
            settings.setValue(QStringLiteral("Groove/AccentOne"), c.accent);
        }
        // The values are taken at a start, so each row needs a window of its own, destroyed before
        // the next row is stored.
        start();
        expectGroove(50, false, false);
        DestroyWindows();
    }
}
