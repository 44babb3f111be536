// SPDX-License-Identifier: GPL-3.0-or-later
// The main window driven as a user drives it: start-up, device menu and status line, levels,
// tempo and channel, transport, About, exit and close, and the standard error handler.
#include "MainFormFixture.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

QString MainFormTest::gridRow(int row) const {
    QString text;
    for (int column = 0; column < 16; ++column) {
        text += form_->PatternGrid->item(row, column)->text();
    }
    return text;
}

namespace {

QAction* action(const char* name) {
    auto* found = MainForm->findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

// Runs the loop until `done` holds or `ms` have passed.
bool waitFor(const std::function<bool()>& done, int ms) {
    return QTest::qWaitFor(done, ms);
}

// Runs the application's own loop (which ends on the quit message) with `action` started in
// it; returns its exit code, or -1 when it did not end within `ms`.
int runLoop(const std::function<void()>& started, int ms = 3000) {
    bool timedOut = false;
    QTimer::singleShot(0, started);
    QTimer::singleShot(ms, [&] {
        timedOut = true;
        QCoreApplication::exit(-1);
    });
    const int code = QApplication::exec();
    return timedOut ? -1 : code;
}

}  // namespace

// ---- Start-up ---------------------------------------------------------------------------------

class StartupDevices : public MainFormTest, public ::testing::WithParamInterface<int> {};

TEST_P(StartupDevices, MenuListsEveryDeviceAndChecksTheFirst) {
    const int count = GetParam();
    start(count);
    const std::vector<QAction*>& items = form_->DeviceItems;
    ASSERT_GE(items.size(), static_cast<size_t>(std::max(count, 5)));
    for (size_t i = 0; i < items.size(); ++i) {
        const bool listed = static_cast<int>(i) < count;
        EXPECT_EQ(items[i]->isVisible(), listed) << i;
        EXPECT_EQ(items[i]->isEnabled(), listed) << i;
        EXPECT_EQ(items[i]->isChecked(), i == 0) << i;
        if (listed) {
            EXPECT_EQ(items[i]->text(), QStringLiteral("Device %1").arg(i));
        }
    }
    EXPECT_EQ(form_->Devices->CurrentDevice, 0);
    // The status line shows device 0's reset, not the last device's open.
    EXPECT_EQ(devices_[0]->resetCount(), 1);
    EXPECT_EQ(form_->MidiError->text(), textFor(MMSYSERR_NOERROR));
}

INSTANTIATE_TEST_SUITE_P(Counts, StartupDevices, ::testing::Values(1, 2, 4, 7));

TEST_F(MainFormTest, StartupStateMatchesANewRhythm) {
    start();
    EXPECT_TRUE(startupMessages_.isEmpty()) << startupMessages_.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(form_->Saved);
    EXPECT_EQ(form_->TempoSpin->value(), 120);
    EXPECT_EQ(form_->ChannelSpin->value(), 10);
    EXPECT_EQ(form_->Rhythm->Tempo, 120);
    EXPECT_EQ(form_->Rhythm->Channel, 10);
    EXPECT_EQ(form_->HiHatPatternCombo->currentIndex(), 1);
    EXPECT_EQ(form_->SnarePatternCombo->currentIndex(), 4);
    EXPECT_EQ(form_->BassDrumPatternCombo->currentIndex(), 0);
    // The grid shows the rhythm's own masks, not the library entries the selectors show.
    EXPECT_EQ(gridRow(0), QStringLiteral("x x x x x x x x "));
    EXPECT_EQ(gridRow(1), QStringLiteral("    0       0   "));
    EXPECT_EQ(gridRow(2), QStringLiteral("/   /   /   /   "));
    EXPECT_EQ(gridRow(3), QString(16, QLatin1Char(' ')));
    EXPECT_EQ(form_->Rhythm->HiHatPattern, 0x5555);
    EXPECT_EQ(form_->HiHatCombo->currentIndex(), 5);
    EXPECT_EQ(form_->SnareDrumCombo->currentIndex(), 1);
    EXPECT_EQ(form_->BassDrumCombo->currentIndex(), 0);
    EXPECT_EQ(form_->Accomp1Combo->currentIndex(), 21);
    EXPECT_EQ(form_->Accomp2Combo->currentIndex(), 21);
    EXPECT_TRUE(form_->Experienced1->isChecked());
    EXPECT_FALSE(form_->Beginner1->isChecked());
    EXPECT_FALSE(form_->Label1->isVisible());
    EXPECT_TRUE(form_->isVisible());
    EXPECT_EQ(form_->windowTitle(), QStringLiteral("Drum Patterns selbstgemacht!"));
    EXPECT_NE(form_->Transport, nullptr);
    EXPECT_NE(form_->Transport->TimerId, 0);
    ASSERT_NE(Form1, nullptr);
    EXPECT_FALSE(Form1->isVisible());
    ASSERT_NE(Form2, nullptr);
    EXPECT_FALSE(Form2->isVisible());
}

TEST_F(MainFormTest, NoDeviceLeavesTheMenuEmptyAndSaysSo) {
    start(0);
    for (QAction* item : form_->DeviceItems) {
        EXPECT_FALSE(item->isVisible());
    }
    EXPECT_EQ(form_->MidiError->text(), QStringLiteral("Kein MIDI-Ausgabegerät gefunden"));
    // Play and the test buttons have nowhere to send; nothing breaks.
    click(form_->BitBtn1);
    click(form_->SpeedButton3);
    QTest::qWait(300);
    EXPECT_TRUE(form_->Transport->Clock.Running);
    EXPECT_NE(form_->Label1->text(), QStringLiteral("Count: 00"));
}

TEST_F(MainFormTest, DeviceThatFailsToOpenIsListedAndItsOpenShowsUntilReplaced) {
    installDevices(2, MIDIERR_NOAUDIO, 1);
    startInstalled();
    EXPECT_TRUE(form_->El1->isVisible());
    EXPECT_TRUE(form_->El2->isVisible());
    EXPECT_TRUE(form_->El1->isChecked());
    // The status line ends with the reset of device 0, which tells why it never opened.
    EXPECT_EQ(form_->MidiError->text(), textFor(MIDIERR_NOAUDIO));
    EXPECT_NE(form_->MidiError->text(), textFor(MMSYSERR_NOERROR));
    form_->El2->trigger();
    EXPECT_EQ(form_->Devices->CurrentDevice, 1);
    EXPECT_EQ(form_->MidiError->text(), textFor(MMSYSERR_NOERROR));
    EXPECT_TRUE(form_->El2->isChecked());
    EXPECT_FALSE(form_->El1->isChecked());
}

TEST_F(MainFormTest, MissingLibraryIsReportedAndStartUpGoesOn) {
    QFile::remove(QStringLiteral("Snare.Pat"));
    start();
    ASSERT_EQ(startupMessages_.size(), 1);
    EXPECT_EQ(startupMessages_[0],
              QStringLiteral("Die Pattern-Datei \"Snare.Pat\" kann nicht geladen werden: Datei "
                             "nicht gefunden"));
    EXPECT_GT(form_->HiHatPatternCombo->count(), 0);
    EXPECT_EQ(form_->SnarePatternCombo->count(), 0);
    EXPECT_GT(form_->BassDrumPatternCombo->count(), 0);
    // The later steps ran: device selected, hook and timer in place, the default rhythm plays.
    EXPECT_TRUE(form_->El1->isChecked());
    EXPECT_EQ(gridRow(0), QStringLiteral("x x x x x x x x "));
    click(form_->BitBtn1);
    EXPECT_TRUE(waitFor([&] { return notesOf(0).size() >= 2; }, 2000));
    EXPECT_EQ(notesOf(0)[0], 42);
    EXPECT_EQ(notesOf(0)[1], 36);
}

// Started from an empty folder, the program finds the libraries of its installation in the
// installed data folder (here a DESTDIR install of this build, found through XDG_DATA_DIRS).
TEST_F(MainFormTest, StartUpFromAnEmptyFolderLoadsTheInstalledLibraries) {
    QTemporaryDir destdir;
    ASSERT_TRUE(destdir.isValid());
    const QString prefix = QStringLiteral("/opt/Beat Loom");
    const QString command =
        QStringLiteral("DESTDIR='%1' '%2' --install '%3' --prefix '%4' > /dev/null")
            .arg(destdir.path(), QStringLiteral(BEATLOOM_CMAKE_COMMAND),
                 QStringLiteral(BEATLOOM_BUILD_DIR), prefix);
    ASSERT_EQ(std::system(command.toLocal8Bit().constData()), 0) << command.toStdString();
    const QString share = destdir.path() + prefix + QStringLiteral("/share");
    for (const char* name : {"HiHat.Pat", "Snare.Pat", "BassDrum.Pat"}) {
        QFile::remove(QString::fromLatin1(name));
        ASSERT_TRUE(QFile::exists(share + QStringLiteral("/beatloom/") + QLatin1String(name)));
    }
    ASSERT_TRUE(QDir().entryList(QDir::Files).isEmpty());
    const QByteArray previous = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", (share + QStringLiteral(":/usr/share")).toLocal8Bit());
    start();
    qputenv("XDG_DATA_DIRS", previous);
    EXPECT_TRUE(startupMessages_.isEmpty()) << startupMessages_.join(QLatin1Char('\n')).toStdString();
    const struct {
        QComboBox* selector;
        const char* file;
    } libraries[] = {{form_->HiHatPatternCombo, "HiHat.Pat"},
                     {form_->SnarePatternCombo, "Snare.Pat"},
                     {form_->BassDrumPatternCombo, "BassDrum.Pat"}};
    for (const auto& library : libraries) {
        const QFileInfo installed(share + QStringLiteral("/beatloom/") + QLatin1String(library.file));
        EXPECT_EQ(library.selector->count(), installed.size() / 2) << library.file;
        EXPECT_GT(library.selector->count(), 0) << library.file;
    }
}

// ---- Device menu and status line -------------------------------------------------------------

TEST_F(MainFormTest, DeviceCommandsMoveTheCheckMarkAndResetTheFirstTwo) {
    start(4);
    devices_[1]->clear();
    form_->MidiError->setText(QStringLiteral("before"));

    form_->El2->trigger();
    EXPECT_EQ(form_->Devices->CurrentDevice, 1);
    EXPECT_EQ(devices_[1]->resetCount(), 1);
    EXPECT_EQ(form_->MidiError->text(), textFor(MMSYSERR_NOERROR));

    form_->MidiError->setText(QStringLiteral("kept"));
    form_->El3->trigger();
    EXPECT_EQ(form_->Devices->CurrentDevice, 2);
    EXPECT_EQ(devices_[2]->resetCount(), 0);
    EXPECT_EQ(form_->MidiError->text(), QStringLiteral("kept"));

    form_->El4->trigger();
    EXPECT_EQ(form_->Devices->CurrentDevice, 3);
    EXPECT_EQ(devices_[3]->resetCount(), 0);

    form_->El1->trigger();
    form_->El1->trigger();   // the checked item again: another reset, same marks
    EXPECT_EQ(devices_[0]->resetCount(), 3);
    std::vector<bool> marks;
    for (QAction* item : form_->DeviceItems) {
        marks.push_back(item->isChecked());
    }
    EXPECT_EQ(marks, (std::vector<bool>{true, false, false, false, false}));

    // The test button sounds on the current device only.
    form_->El2->trigger();
    devices_[0]->clear();
    devices_[1]->clear();
    click(form_->SpeedButton1);
    EXPECT_TRUE(notesOf(0).empty());
    EXPECT_EQ(notesOf(1), std::vector<int>{36});
}

TEST_F(MainFormTest, SetMenuItemIgnoresIndexesOutsideTheMenu) {
    start(1);
    for (int index : {5, -1, 1000}) {
        form_->setMenuItem(index, true, "x");
    }
    for (size_t i = 1; i < form_->DeviceItems.size(); ++i) {
        EXPECT_FALSE(form_->DeviceItems[i]->isVisible()) << i;
        EXPECT_TRUE(form_->DeviceItems[i]->text().isEmpty()) << i;
    }
    form_->setMenuItem(1, true, "Synth & Co");
    EXPECT_TRUE(form_->El2->isVisible());
    EXPECT_EQ(form_->El2->text(), QStringLiteral("Synth && Co"));
}

// ---- Layout and levels -------------------------------------------------------------------------

TEST_F(MainFormTest, LevelsSwitchTheLayoutBothWaysAndKeepTheAccompaniment) {
    start();
    // Accompaniment with an instrument, steps and a velocity before the switch.
    form_->Rhythm->Accomp1Pattern = 0x000F;
    form_->fillPatternGrid(0x000F, 3);
    form_->Accomp1Combo->setCurrentIndex(15);
    form_->Rhythm->Accomp1Note = 56;
    form_->Accomp1Volume->setValue(27);
    const int16_t velocity = form_->Rhythm->Accomp1Velocity;

    struct Layout {
        bool label8, accomp, beginnerMark, expertMark, rowsCut;
        int gridHeight, bassLeft, snareLeft, hiHatLeft;
    };
    const Layout beginner{false, false, true, false, true, 55, 81, 183, 284};
    const Layout professional{true, true, false, true, false, 90, 10, 109, 207};
    auto expectLayout = [&](const Layout& l, const char* level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(form_->Label8->isVisible(), l.label8);
        for (QFrame* panel : {form_->Accomp1, form_->Accomp2}) {
            EXPECT_EQ(panel->isVisible(), l.accomp);
            EXPECT_EQ(panel->isEnabled(), l.accomp);
        }
        EXPECT_EQ(form_->Accomp1->x(), 305);
        EXPECT_EQ(form_->Accomp2->x(), 403);
        EXPECT_EQ(form_->PatternGrid->height(), l.gridHeight);
        EXPECT_EQ(form_->PatternGrid->isRowHidden(3), l.rowsCut);
        EXPECT_EQ(form_->PatternGrid->isRowHidden(4), l.rowsCut);
        EXPECT_EQ(form_->BassDrum->x(), l.bassLeft);
        EXPECT_EQ(form_->SnareDrum->x(), l.snareLeft);
        EXPECT_EQ(form_->HiHat->x(), l.hiHatLeft);
        EXPECT_EQ(form_->Beginner1->isChecked(), l.beginnerMark);
        EXPECT_EQ(form_->Experienced1->isChecked(), l.expertMark);
        // Nothing of the rhythm changes.
        EXPECT_EQ(form_->Rhythm->Accomp1Pattern, 0x000F);
        EXPECT_EQ(form_->Rhythm->Accomp1Note, 56);
        EXPECT_EQ(form_->Rhythm->Accomp1Velocity, velocity);
        EXPECT_EQ(gridRow(3), QStringLiteral("^^^^            "));
        EXPECT_EQ(form_->Accomp1Combo->currentIndex(), 15);
        EXPECT_EQ(form_->Accomp1Volume->value(), 27);
    };

    expectLayout(professional, "start");
    form_->Beginner1->trigger();
    expectLayout(beginner, "beginner");
    form_->Beginner1->trigger();
    expectLayout(beginner, "beginner again");

    // The accompaniment keeps sounding at the beginner level.
    click(form_->BitBtn1);
    EXPECT_TRUE(waitFor([&] {
        const std::vector<int> notes = notesOf(0);
        return std::count(notes.begin(), notes.end(), 56) > 0;
    }, 2000));
    click(form_->BitBtn2);

    form_->Experienced1->trigger();
    expectLayout(professional, "professional");
}

TEST_F(MainFormTest, TempoAndChannelStepWithinTheirRangesAndTakeNoTyping) {
    start();
    struct Case {
        QSpinBox* spin;
        int minimum, maximum;
        std::function<int()> field;
    };
    const Case cases[] = {
        {form_->TempoSpin, 45, 180, [&] { return int(form_->Rhythm->Tempo); }},
        {form_->ChannelSpin, 1, 16, [&] { return int(form_->Rhythm->Channel); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spin->objectName().toStdString());
        const int start = c.spin->value();
        QTest::keyClick(c.spin, Qt::Key_Up);
        EXPECT_EQ(c.spin->value(), start + 1);
        EXPECT_EQ(c.field(), start + 1);
        QTest::keyClick(c.spin, Qt::Key_Down);
        EXPECT_EQ(c.field(), start);
        QTest::keyClicks(c.spin, QStringLiteral("7"));
        QTest::keyClick(c.spin, Qt::Key_PageUp);
        EXPECT_EQ(c.spin->value(), start);
        // Neither Ctrl with an arrow nor Ctrl with the wheel takes bigger steps.
        QTest::keyClick(c.spin, Qt::Key_Up, Qt::ControlModifier);
        EXPECT_EQ(c.spin->value(), start + 1);
        QTest::keyClick(c.spin, Qt::Key_Down, Qt::ControlModifier);
        EXPECT_EQ(c.spin->value(), start);
        const QPointF at(c.spin->width() / 2.0, c.spin->height() / 2.0);
        QWheelEvent wheel(at, c.spin->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(c.spin, &wheel);
        EXPECT_EQ(c.spin->value(), start + 1);
        EXPECT_EQ(c.field(), start + 1);
        QTest::keyClick(c.spin, Qt::Key_Down);
        for (int i = 0; i < 200; ++i) {
            QTest::keyClick(c.spin, Qt::Key_Down);
        }
        EXPECT_EQ(c.spin->value(), c.minimum);
        EXPECT_EQ(c.field(), c.minimum);
        for (int i = 0; i < 200; ++i) {
            QTest::keyClick(c.spin, Qt::Key_Up);
        }
        EXPECT_EQ(c.spin->value(), c.maximum);
        EXPECT_EQ(c.field(), c.maximum);
    }
    EXPECT_DOUBLE_EQ(form_->Rhythm->StepInterval, 1875.0 / 180);
}

// ---- Transport ---------------------------------------------------------------------------------

TEST_F(MainFormTest, PlayPauseRewindThroughTheButtons) {
    start();
    click(form_->BitBtn1);
    ASSERT_TRUE(waitFor([&] { return notesOf(0).size() >= 3; }, 2000));
    EXPECT_EQ(firstNotesOf(0, 3), (std::vector<int>{42, 36, 42}));
    EXPECT_EQ(devices_[0]->messages()[0].message, 0x007F2A99u);

    click(form_->BitBtn2);
    const size_t paused = notesOf(0).size();
    const QString time = form_->Label2->text();
    QTest::qWait(400);
    EXPECT_EQ(notesOf(0).size(), paused);
    EXPECT_EQ(form_->Label2->text(), time);
    EXPECT_NE(time, QStringLiteral("00:00:00"));

    click(form_->ResetButton);
    QTest::qWait(20);
    EXPECT_EQ(form_->Label2->text(), QStringLiteral("00:00:00"));
    EXPECT_EQ(form_->Label1->text(), QStringLiteral("Count: 00"));
    EXPECT_FALSE(form_->Transport->Clock.Running);

    // After a rewind the bar starts again from step 1.
    devices_[0]->clear();
    click(form_->BitBtn1);
    ASSERT_TRUE(waitFor([&] { return notesOf(0).size() >= 2; }, 2000));
    EXPECT_EQ(notesOf(0)[0], 42);
    EXPECT_EQ(notesOf(0)[1], 36);
}

TEST_F(MainFormTest, IntroCountsInWithClicksOnlyAndCannotStartDuringPlayback) {
    start();
    // At 180 the count-in bar lasts 16 x 83 ms.
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(form_->TempoSpin, Qt::Key_Up);
    }
    ASSERT_EQ(form_->Rhythm->Tempo, 180);
    click(form_->IntroCheckBox);
    EXPECT_TRUE(form_->IntroCheckBox->isChecked());
    click(form_->BitBtn1);
    ASSERT_TRUE(waitFor([&] { return !form_->IntroCheckBox->isChecked(); }, 3000));
    const std::vector<int> countIn = notesOf(0);
    EXPECT_EQ(countIn, (std::vector<int>{37, 37, 37, 37}));
    ASSERT_TRUE(waitFor([&] { return notesOf(0).size() >= 6; }, 2000));
    EXPECT_EQ(notesOf(0)[4], 42);
    EXPECT_EQ(notesOf(0)[5], 36);

    click(form_->IntroCheckBox);   // while playing: stays unchecked
    EXPECT_FALSE(form_->IntroCheckBox->isChecked());
    EXPECT_TRUE(form_->Transport->Clock.Running);
}

TEST_F(MainFormTest, ClickAddsTheBeatBeforeTheRows) {
    start();
    click(form_->CheckBox1);
    click(form_->BitBtn1);
    ASSERT_TRUE(waitFor([&] { return notesOf(0).size() >= 3; }, 2000));
    EXPECT_EQ(firstNotesOf(0, 3), (std::vector<int>{37, 42, 36}));
}

// ---- About -----------------------------------------------------------------------------------------

TEST_F(MainFormTest, AboutIsModalPlaybackGoesOnAndTypedTextStays) {
    start();
    ASSERT_NE(Form1, nullptr);
    EXPECT_EQ(Form1->windowTitle(), QStringLiteral("About"));
    EXPECT_FALSE(Form1->Memo1->isReadOnly());
    const QString original = Form1->Memo1->toPlainText();
    EXPECT_TRUE(original.contains(QStringLiteral("BeatLoom")));

    click(form_->BitBtn1);
    size_t atOpen = 0;
    size_t atClose = 0;
    bool typed = false;
    ModalAnswerer answerer;
    answerer.onDialog = [&](QDialog* dialog) {
        if (dialog != Form1) {
            return false;
        }
        if (!typed) {
            typed = true;
            atOpen = notesOf(0).size();
            QTest::keyClicks(Form1->Memo1, QStringLiteral("Meine Notiz"));
            QTimer::singleShot(400, [&] {
                atClose = notesOf(0).size();
                Form1->close();
            });
        }
        return true;
    };
    form_->About1->trigger();
    EXPECT_EQ(answerer.dialogs, QStringList{QStringLiteral("Form1")});
    EXPECT_GE(atClose, atOpen + 3) << "notes kept coming while About was open";
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_TRUE(Form1->Memo1->toPlainText().contains(QStringLiteral("Meine Notiz")));
    EXPECT_TRUE(form_->Transport->Clock.Running);
}

// ---- The instrument panels at first look ---------------------------------------------------------

namespace {

QList<QComboBox*> instrumentSelectors(TMainForm* form) {
    return {form->BassDrumCombo, form->SnareDrumCombo, form->HiHatCombo, form->Accomp1Combo,
            form->Accomp2Combo};
}

// Where the line edit draws its cursor: near its left edge only while the text is seen from its
// first character on.
int cursorLeft(QComboBox* combo) {
    return combo->lineEdit()->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
}

bool showsStart(QComboBox* combo) {
    return combo->lineEdit()->cursorPosition() == 0 && cursorLeft(combo) <= 4;
}

void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

}  // namespace

TEST_F(MainFormTest, InstrumentSelectorsKeepTheirSizeAndListWholeNames) {
    start();
    for (QComboBox* combo : instrumentSelectors(form_)) {
        SCOPED_TRACE(combo->objectName().toStdString());
        EXPECT_EQ(combo->size(), QSize(93, 21));
        combo->showPopup();
        ASSERT_TRUE(waitFor([&] { return combo->view()->isVisible(); }, 2000));
        // Every name fits the list's rows, so none is shortened with an ellipsis.
        QAbstractItemView* list = combo->view();
        EXPECT_GE(list->viewport()->width(), list->sizeHintForColumn(0));
        EXPECT_GT(list->viewport()->width(), 93);
        combo->hidePopup();
        EXPECT_EQ(combo->size(), QSize(93, 21)) << "the box itself stays";
    }
}

TEST_F(MainFormTest, InstrumentSelectorsShowTheStartOfTheNameAndTheWholeNameWhenCut) {
    start();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_));
    int cut = 0;
    for (QComboBox* combo : instrumentSelectors(form_)) {
        SCOPED_TRACE(combo->objectName().toStdString());
        settle();
        EXPECT_TRUE(showsStart(combo)) << "at start";
        // Tab comes in: the name is all selected, seen from its start.
        combo->lineEdit()->setFocus(Qt::TabFocusReason);
        settle();
        ASSERT_TRUE(combo->lineEdit()->hasFocus());
        EXPECT_EQ(combo->lineEdit()->selectedText(), combo->currentText());
        EXPECT_TRUE(cursorLeft(combo) <= 4) << "while focused";
        // The next name with the arrow key, then Tab goes on.
        QTest::keyClick(combo->lineEdit(), Qt::Key_Down);
        settle();
        EXPECT_TRUE(cursorLeft(combo) <= 4) << "after choosing";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settle();
        EXPECT_FALSE(combo->lineEdit()->hasFocus());
        EXPECT_TRUE(showsStart(combo)) << "after Tab left it";
        // The whole name in the tooltip exactly when the box cuts it.
        for (int i = 0; i < combo->count(); ++i) {
            combo->setCurrentIndex(i);
            settle();
            QLineEdit* edit = combo->lineEdit();
            const int needed = edit->fontMetrics().horizontalAdvance(combo->currentText());
            if (needed > edit->width()) {
                ++cut;
                EXPECT_EQ(combo->toolTip(), combo->currentText());
            } else if (needed < edit->width() / 2) {
                EXPECT_TRUE(combo->toolTip().isEmpty()) << combo->currentText().toStdString();
            }
        }
    }
    EXPECT_GT(cut, 0) << "no name was long enough to be cut";
}

TEST_F(MainFormTest, AFocusedVolumeBarShowsAFocusMark) {
    start();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_));
    for (QScrollBar* bar : {form_->BassDrumVolume, form_->SnareDrumVolume, form_->HiHatVolume,
                            form_->Accomp1Volume, form_->Accomp2Volume}) {
        SCOPED_TRACE(bar->objectName().toStdString());
        EXPECT_NE(bar->focusPolicy(), Qt::NoFocus);
        form_->TempoSpin->setFocus(Qt::OtherFocusReason);
        settle();
        const QImage unfocused = bar->grab().toImage();
        bar->setFocus(Qt::TabFocusReason);
        settle();
        ASSERT_TRUE(bar->hasFocus());
        EXPECT_NE(bar->grab().toImage(), unfocused) << "no focus mark";
        form_->TempoSpin->setFocus(Qt::OtherFocusReason);
        settle();
        EXPECT_EQ(bar->grab().toImage(), unfocused) << "the mark stays after focus left";
    }
}

TEST_F(MainFormTest, AboutNamesTheLicenceAndTheWholeTextFitsTheBox) {
    start();
    const QString text = Form1->Memo1->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("GNU General Public License, Version 3 oder (nach Ihrer "
                                             "Wahl) jeder späteren Version")));
    // The box has no scroll bars, so all of the text must be in view.
    Form1->show();
    settle();
    EXPECT_EQ(Form1->Memo1->verticalScrollBar()->maximum(), 0);
    Form1->hide();
}

// ---- Exit and close ------------------------------------------------------------------------------

TEST_F(MainFormTest, ExitWithNothingUnsavedAsksNothingAndEnds) {
    start();
    ModalAnswerer answerer;
    EXPECT_EQ(runLoop([&] { action("Ende")->trigger(); }), 0);
    EXPECT_TRUE(answerer.dialogs.isEmpty());
    EXPECT_TRUE(answerer.messages.isEmpty());
    EXPECT_EQ(form_->Transport->TimerId, 0);
}

namespace {

// Answers the question about unsaved own patterns with `which`.
std::function<bool(QMessageBox*)> answerUnsaved(QMessageBox::StandardButton which) {
    return [which](QMessageBox* box) {
        if (box->objectName() != QStringLiteral("UnsavedQuestion")) {
            return false;
        }
        QTest::mouseClick(box->button(which), Qt::LeftButton);
        return true;
    };
}

const QString UnsavedQuestionText = QStringLiteral(
    "Die eigenen Pattern sind geändert und noch nicht gespeichert.\nSollen sie jetzt gespeichert "
    "werden?");

}  // namespace

// A cancelled save dialog no longer ends the program with the list unsaved.
TEST_F(MainFormTest, ExitWithUnsavedChangesAsksAndACancelledSaveKeepsRunning) {
    start();
    form_->Saved = false;
    ModalAnswerer answerer;
    answerer.onMessage = answerUnsaved(QMessageBox::Yes);
    EXPECT_EQ(runLoop([&] { action("Ende")->trigger(); }, 1000), -1) << "the program ended";
    EXPECT_EQ(answerer.messages, QStringList{UnsavedQuestionText});
    EXPECT_EQ(answerer.dialogs, QStringList{QStringLiteral("PrefSave")});
    EXPECT_TRUE(QDir().entryList(QDir::Files).filter(QStringLiteral(".prf"), Qt::CaseInsensitive)
                    .isEmpty());
    EXPECT_FALSE(form_->Saved);
    EXPECT_NE(form_->Transport->TimerId, 0);
}

TEST_F(MainFormTest, ExitWithUnsavedChangesEndsWhenTheUserLetsThemGo) {
    start();
    form_->Saved = false;
    ModalAnswerer answerer;
    answerer.onMessage = answerUnsaved(QMessageBox::No);
    EXPECT_EQ(runLoop([&] { action("Ende")->trigger(); }), 0);
    EXPECT_EQ(answerer.messages, QStringList{UnsavedQuestionText});
    EXPECT_TRUE(answerer.dialogs.isEmpty());
    EXPECT_EQ(form_->Transport->TimerId, 0);
}

TEST_F(MainFormTest, ExitWhoseSaveFailsShowsTheErrorAndKeepsRunning) {
    start();
    form_->Saved = false;
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("taken.prf")));   // a folder: no file can go there
    const QString target = QDir::current().absoluteFilePath(QStringLiteral("taken.prf"));
    ModalAnswerer answerer;
    answerer.onMessage = answerUnsaved(QMessageBox::Yes);
    answerer.onDialog = [&](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        if (files == nullptr || files->objectName() != QStringLiteral("PrefSave")) {
            return false;
        }
        files->selectFile(target);
        static_cast<QDialog*>(files)->done(QDialog::Accepted);
        return true;
    };
    EXPECT_EQ(runLoop([&] { action("Ende")->trigger(); }, 1000), -1) << "the program ended";
    EXPECT_EQ(answerer.dialogs, QStringList{QStringLiteral("PrefSave")});
    ASSERT_EQ(answerer.messages.size(), 2);   // the question, then the error
    EXPECT_EQ(answerer.messages[0], UnsavedQuestionText);
    EXPECT_NE(form_->Transport->TimerId, 0);
    EXPECT_FALSE(form_->Saved);
    click(form_->BitBtn1);
    EXPECT_TRUE(waitFor([&] { return !notesOf(0).empty(); }, 2000));
}

TEST_F(MainFormTest, ClosingTheWindowWithNothingUnsavedStopsTheTimerAndEnds) {
    start();
    click(form_->BitBtn1);
    ModalAnswerer answerer;
    EXPECT_EQ(runLoop([&] { form_->close(); }), 0);
    EXPECT_TRUE(answerer.dialogs.isEmpty());
    EXPECT_TRUE(answerer.messages.isEmpty());
    EXPECT_EQ(form_->Transport->TimerId, 0);
    EXPECT_FALSE(form_->isVisible());
}

// Closing asks as the exit command does; Cancel keeps the window and playback going.
TEST_F(MainFormTest, ClosingTheWindowWithUnsavedChangesAsksFirst) {
    start();
    form_->Saved = false;
    click(form_->BitBtn1);
    {
        ModalAnswerer answerer;
        answerer.onMessage = answerUnsaved(QMessageBox::Cancel);
        EXPECT_EQ(runLoop([&] { form_->close(); }, 1000), -1) << "the program ended";
        EXPECT_EQ(answerer.messages, QStringList{UnsavedQuestionText});
        EXPECT_TRUE(form_->isVisible());
        EXPECT_NE(form_->Transport->TimerId, 0);
    }
    ModalAnswerer answerer;
    answerer.onMessage = answerUnsaved(QMessageBox::No);
    EXPECT_EQ(runLoop([&] { form_->close(); }), 0);
    EXPECT_EQ(answerer.messages, QStringList{UnsavedQuestionText});
    EXPECT_EQ(form_->Transport->TimerId, 0);
    EXPECT_FALSE(form_->isVisible());
}

// ---- The standard error handler ---------------------------------------------------------------

TEST_F(MainFormTest, ExceptionFromAHandlerIsShownAndTheProgramGoesOn) {
    start();
    QPushButton thrower(QStringLiteral("throw"));
    QObject::connect(&thrower, &QPushButton::clicked,
                     [] { throw std::runtime_error("Dateizugriff verweigert"); });
    thrower.show();
    ModalAnswerer answerer;
    click(&thrower);
    QTest::qWait(50);
    EXPECT_EQ(answerer.messages, QStringList{QStringLiteral("Dateizugriff verweigert")});
    click(form_->BitBtn1);
    EXPECT_TRUE(waitFor([&] { return !notesOf(0).empty(); }, 2000));
}

// ---- Playhead and Space ------------------------------------------------------------------------

namespace {

// The columns drawn in the playhead colour, each checked over every row.
std::vector<int> playheadColumns(TMainForm* form) {
    std::vector<int> columns;
    for (int column = 0; column < 16; ++column) {
        int marked = 0;
        for (int row = 0; row < 5; ++row) {
            if (form->PatternGrid->item(row, column)->background().color() ==
                TMainForm::PlayheadColor) {
                ++marked;
            }
        }
        EXPECT_TRUE(marked == 0 || marked == 5) << "column " << column;
        if (marked > 0) {
            columns.push_back(column);
        }
    }
    return columns;
}

}  // namespace

TEST_F(MainFormTest, PlayheadFollowsTheStepStaysWhenPausedAndGoesOnRewind) {
    start();
    EXPECT_TRUE(playheadColumns(form_).empty());
    EXPECT_EQ(form_->playheadColumn(), -1);
    const QString row0 = gridRow(0);

    click(form_->BitBtn1);
    ASSERT_TRUE(waitFor([&] { return form_->Rhythm->Step >= 3; }, 2000));
    QTest::qWait(1);
    EXPECT_EQ(playheadColumns(form_), std::vector<int>{form_->Rhythm->Step - 1});

    click(form_->BitBtn2);
    const int pausedAt = form_->Rhythm->Step;
    QTest::qWait(300);
    EXPECT_EQ(playheadColumns(form_), std::vector<int>{pausedAt - 1});
    EXPECT_EQ(gridRow(0), row0);   // the symbols stay as they were

    click(form_->ResetButton);
    EXPECT_TRUE(playheadColumns(form_).empty());
    EXPECT_EQ(gridRow(0), row0);
}

TEST_F(MainFormTest, SpacePlaysAndPausesWithoutPressingTheFocusedControl) {
    start();
    const uint16_t masks[] = {form_->Rhythm->HiHatPattern, form_->Rhythm->SnarePattern,
                              form_->Rhythm->BassDrumPattern};
    struct Case {
        const char* name;
        QWidget* focus;
    };
    const Case cases[] = {
        {"Pause button", form_->BitBtn2},
        {"Rewind button", form_->ResetButton},
        {"Intro box", form_->IntroCheckBox},
        {"grid", form_->PatternGrid},
    };
    form_->PatternGrid->setCurrentCell(0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.focus->setFocus();
        const bool wasRunning = form_->Transport->Clock.Running;
        QTest::keyClick(c.focus, Qt::Key_Space);
        EXPECT_NE(form_->Transport->Clock.Running, wasRunning);
        EXPECT_FALSE(form_->IntroCheckBox->isChecked());
        EXPECT_EQ(form_->Rhythm->HiHatPattern, masks[0]);
        EXPECT_EQ(form_->Rhythm->SnarePattern, masks[1]);
        EXPECT_EQ(form_->Rhythm->BassDrumPattern, masks[2]);
    }
    // Playing from the last Space on: the rhythm sounds.
    if (!form_->Transport->Clock.Running) {
        QTest::keyClick(form_->PatternGrid, Qt::Key_Space);
    }
    EXPECT_TRUE(waitFor([&] { return !notesOf(0).empty(); }, 2000));
}

// ---- The program's icon --------------------------------------------------------------------------

TEST_F(MainFormTest, EveryWindowShowsTheProgramIcon) {
    start();
    const auto iconOf = [](const QWidget* window) { return window->windowIcon().pixmap(32).toImage(); };
    const QImage icon = QIcon(QStringLiteral(":/ui/icons/beatloom.svg")).pixmap(32).toImage();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(iconOf(form_), icon);
    EXPECT_EQ(iconOf(Form1), icon) << "About";
    EXPECT_EQ(iconOf(Form2), icon) << "name dialog";

    // The framework's file dialog and message box, on a save that fails.
    form_->Saved = false;
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("taken.prf")));
    const QString target = QDir::current().absoluteFilePath(QStringLiteral("taken.prf"));
    QStringList withIcon;
    QStringList withoutIcon;
    ModalAnswerer answerer;
    answerer.onMessage = answerUnsaved(QMessageBox::Yes);
    answerer.onModal = [&](QWidget* modal) {
        const QString kind = QString::fromUtf8(modal->metaObject()->className());
        (iconOf(modal) == icon ? withIcon : withoutIcon) << kind;
    };
    answerer.onDialog = [&](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        if (files == nullptr) {
            return false;
        }
        files->selectFile(target);
        static_cast<QDialog*>(files)->done(QDialog::Accepted);
        return true;
    };
    runLoop([&] { action("Ende")->trigger(); }, 1000);
    EXPECT_TRUE(withIcon.contains(QStringLiteral("QFileDialog"))) << withIcon.join(' ').toStdString();
    EXPECT_TRUE(withIcon.contains(QStringLiteral("QMessageBox"))) << withIcon.join(' ').toStdString();
    EXPECT_TRUE(withoutIcon.isEmpty()) << withoutIcon.join(' ').toStdString();
}
