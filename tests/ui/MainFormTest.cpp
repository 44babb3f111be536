// SPDX-License-Identifier: GPL-3.0-or-later
// The main window driven as a user drives it: start-up, device menu and status line, levels,
// tempo and channel, transport, the playhead and Space.
#include "tests/ui/MainFormTest.h"

// ---- Start-up ---------------------------------------------------------------------------------

class StartupDevices : public MainFormTest, public ::testing::WithParamInterface<int> {};

// The menu has at least five entries, whatever the number of devices, and those without a device
// stay hidden and disabled. With 2 devices entries 0 and 1 show and the other three do not; with 7
// the menu must have grown to hold them all.
TEST_P(StartupDevices, MenuListsEveryDeviceAndChecksTheFirst) {
    const int count = GetParam();
    start(count);
    const std::vector<QAction*>& items = form->DeviceItems;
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
    EXPECT_EQ(form->Devices->CurrentDevice, 0);
    // The status line shows device 0's reset, not the last device's open.
    EXPECT_EQ(devices[0]->resetCount(), 1);
    EXPECT_EQ(form->MidiError->text(), textFor(MMSYSERR_NOERROR));
}

// One device, two, fewer than the five standing entries, and more than those, which makes the menu
// grow.
INSTANTIATE_TEST_SUITE_P(Counts, StartupDevices, ::testing::Values(1, 2, 4, 7));

TEST_F(MainFormTest, StartupStateMatchesANewRhythm) {
    start();
    EXPECT_TRUE(startupMessages.isEmpty()) << startupMessages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(form->Saved);
    EXPECT_EQ(form->TempoSpin->value(), 120);
    EXPECT_EQ(form->ChannelSpin->value(), 10);
    EXPECT_EQ(form->Rhythm->Tempo, 120);
    EXPECT_EQ(form->Rhythm->Channel, 10);
    // These are positions in the small libraries written by SetUp, which have 3, 6 and 2 entries,
    // so shorter files there would make the selections impossible. Entry 1 of the hi-hat file is
    // 0x0003, quite unlike the mask 0x5555 that the rhythm starts with.
    EXPECT_EQ(form->HiHatPatternCombo->currentIndex(), 1);
    EXPECT_EQ(form->SnarePatternCombo->currentIndex(), 4);
    EXPECT_EQ(form->BassDrumPatternCombo->currentIndex(), 0);
    // The grid shows the rhythm's own masks, not the library entries the selectors show.
    EXPECT_EQ(gridRow(0), QStringLiteral("x x x x x x x x "));
    EXPECT_EQ(gridRow(1), QStringLiteral("    0       0   "));
    EXPECT_EQ(gridRow(2), QStringLiteral("/   /   /   /   "));
    EXPECT_EQ(gridRow(3), QString(16, QLatin1Char(' ')));
    // Bit 0 is the leftmost column: 0x5555 has bits 0, 2, 4 and so on up to 14 set, which gives
    // the "x x x x " of row 0.
    EXPECT_EQ(form->Rhythm->HiHatPattern, 0x5555);
    EXPECT_EQ(form->HiHat->Combo->currentIndex(), 5);
    EXPECT_EQ(form->SnareDrum->Combo->currentIndex(), 1);
    EXPECT_EQ(form->BassDrum->Combo->currentIndex(), 0);
    EXPECT_EQ(form->Accomp1->Combo->currentIndex(), 21);
    EXPECT_EQ(form->Accomp2->Combo->currentIndex(), 21);
    EXPECT_TRUE(form->Experienced1->isChecked());
    EXPECT_FALSE(form->Beginner1->isChecked());
    EXPECT_FALSE(form->Label1->isVisible());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Drum Patterns selbstgemacht!"));
    EXPECT_NE(form->Transport, nullptr);
    // The timer runs from start-up on, before anything is played; whether the rhythm moves is told
    // by Clock.Running.
    EXPECT_NE(form->Transport->TimerId, 0);
    ASSERT_NE(Form1, nullptr);
    EXPECT_FALSE(Form1->isVisible());
    ASSERT_NE(Form2, nullptr);
    EXPECT_FALSE(Form2->isVisible());
}

TEST_F(MainFormTest, NoDeviceLeavesTheMenuEmptyAndSaysSo) {
    start(0);
    for (QAction* item : form->DeviceItems) {
        EXPECT_FALSE(item->isVisible());
    }
    EXPECT_EQ(form->MidiError->text(), QStringLiteral("Kein MIDI-Ausgabegerät gefunden"));
    // Play and the test buttons have nowhere to send; nothing breaks.
    click(form->BitBtn1);
    click(form->HiHat->Test);
    QTest::qWait(300);
    EXPECT_TRUE(form->Transport->Clock.Running);
    // The 300 ms above are more than two steps of 125 ms, so the count must have moved on even
    // though no note could be sent.
    EXPECT_NE(form->Label1->text(), QStringLiteral("Count: 00"));
}

TEST_F(MainFormTest, DeviceThatFailsToOpenIsListedAndItsOpenShowsUntilReplaced) {
    // Only device 0 fails; device 1 opens normally. startInstalled() is used because start() would
    // install a fresh set of working devices over these.
    installDevices(2, MIDIERR_NOAUDIO, 1);
    startInstalled();
    EXPECT_TRUE(form->El1->isVisible());
    EXPECT_TRUE(form->El2->isVisible());
    EXPECT_TRUE(form->El1->isChecked());
    // The status line ends with the reset of device 0, which tells why it never opened.
    EXPECT_EQ(form->MidiError->text(), textFor(MIDIERR_NOAUDIO));
    // Guards the check above: if both codes had the same text, it would prove nothing.
    EXPECT_NE(form->MidiError->text(), textFor(MMSYSERR_NOERROR));
    // Choosing the second device resets it, and the result of that reset replaces the error in the
    // status line.
    form->El2->trigger();
    EXPECT_EQ(form->Devices->CurrentDevice, 1);
    EXPECT_EQ(form->MidiError->text(), textFor(MMSYSERR_NOERROR));
    EXPECT_TRUE(form->El2->isChecked());
    EXPECT_FALSE(form->El1->isChecked());
}

// Started from an empty folder, the program finds the libraries of its installation in the
// installed data folder (here a DESTDIR install of this build, found through XDG_DATA_DIRS).
TEST_F(MainFormTest, StartUpFromAnEmptyFolderLoadsTheInstalledLibraries) {
    testsupport::ScratchFolder scratch;
    const QString destdir = QString::fromStdString(scratch.path);
    const QString prefix = QStringLiteral("/opt/Beat Loom");
    // The quotes keep the blank in the prefix from splitting the arguments. DESTDIR is put in
    // front of the prefix, so the files land in the scratch folder and nothing is written to the
    // real /opt.
    const QString command = QStringLiteral("DESTDIR='%1' '%2' --install '%3' --prefix '%4' > /dev/null")
                                .arg(destdir, QStringLiteral(BEATLOOM_CMAKE_COMMAND),
                                     QStringLiteral(BEATLOOM_BUILD_DIR), prefix);
    ASSERT_EQ(std::system(command.toLocal8Bit().constData()), 0) << command.toStdString();
    const QString share = destdir + prefix + QStringLiteral("/share");
    for (const char* name : {"HiHat.Pat", "Snare.Pat", "BassDrum.Pat"}) {
        // SetUp has put libraries of the same names into the current folder. They have to go, or
        // the program could load those instead of the installed ones.
        QFile::remove(QString::fromLatin1(name));
        ASSERT_TRUE(QFile::exists(share + QStringLiteral("/beatloom/") + QLatin1String(name)));
    }
    ASSERT_TRUE(QDir().entryList(QDir::Files).isEmpty());
    const QByteArray previous = qgetenv("XDG_DATA_DIRS");
    // The variable belongs to the whole process and the next tests run in it too, so it is set
    // just before start-up and put back right after.
    qputenv("XDG_DATA_DIRS", (share + QStringLiteral(":/usr/share")).toLocal8Bit());
    start();
    qputenv("XDG_DATA_DIRS", previous);
    EXPECT_TRUE(startupMessages.isEmpty()) << startupMessages.join(QLatin1Char('\n')).toStdString();
    const struct {
        QComboBox* selector;
        const char* file;
    } libraries[] = {{form->HiHatPatternCombo, "HiHat.Pat"},
                     {form->SnarePatternCombo, "Snare.Pat"},
                     {form->BassDrumPatternCombo, "BassDrum.Pat"}};
    for (const auto& library : libraries) {
        const QFileInfo installed(share + QStringLiteral("/beatloom/") + QLatin1String(library.file));
        // A library is a plain row of 16-bit masks, two bytes each, so a file of 12 bytes must
        // give 6 entries.
        EXPECT_EQ(library.selector->count(), installed.size() / 2) << library.file;
        EXPECT_GT(library.selector->count(), 0) << library.file;
    }
}

// ---- Device menu and status line -------------------------------------------------------------

TEST_F(MainFormTest, DeviceCommandsMoveTheCheckMarkAndResetTheFirstTwo) {
    start(4);
    // Drops what start-up recorded for this device, so that the reset counted below comes from the
    // menu command.
    devices[1]->clear();
    // A marker text: whether it is still there shows if a command wrote to the status line. It is
    // replaced by El2, and its successor "kept" survives El3.
    form->MidiError->setText(QStringLiteral("before"));

    form->El2->trigger();
    EXPECT_EQ(form->Devices->CurrentDevice, 1);
    EXPECT_EQ(devices[1]->resetCount(), 1);
    EXPECT_EQ(form->MidiError->text(), textFor(MMSYSERR_NOERROR));

    form->MidiError->setText(QStringLiteral("kept"));
    form->El3->trigger();
    EXPECT_EQ(form->Devices->CurrentDevice, 2);
    EXPECT_EQ(devices[2]->resetCount(), 0);
    EXPECT_EQ(form->MidiError->text(), QStringLiteral("kept"));

    form->El4->trigger();
    EXPECT_EQ(form->Devices->CurrentDevice, 3);
    EXPECT_EQ(devices[3]->resetCount(), 0);

    form->El1->trigger();
    form->El1->trigger();   // the checked item again: another reset, same marks
    // One reset from start-up and one from each of the two triggers; this device's record was not
    // cleared in between.
    EXPECT_EQ(devices[0]->resetCount(), 3);
    std::vector<bool> marks;
    for (QAction* item : form->DeviceItems) {
        marks.push_back(item->isChecked());
    }
    // Four devices, but five marks: the last entry has no device and must stay unchecked as well.
    EXPECT_EQ(marks, (std::vector<bool>{true, false, false, false, false}));

    // The test button sounds on the current device only.
    form->El2->trigger();
    devices[0]->clear();
    devices[1]->clear();
    click(form->BassDrum->Test);
    EXPECT_TRUE(notesOf(0).empty());
    EXPECT_EQ(notesOf(1), std::vector<int>{36});
}

TEST_F(MainFormTest, SetMenuItemIgnoresIndexesOutsideTheMenu) {
    start(1);
    // With one device the menu has the indexes 0 to 4, so 5 is the first one past its end. Each of
    // these calls must leave the entries as they were, without a crash.
    for (int index : {5, -1, 1000}) {
        form->setMenuItem(index, true, "x");
    }
    for (size_t i = 1; i < form->DeviceItems.size(); ++i) {
        EXPECT_FALSE(form->DeviceItems[i]->isVisible()) << i;
        EXPECT_TRUE(form->DeviceItems[i]->text().isEmpty()) << i;
    }
    form->setMenuItem(1, true, "Synth & Co");
    EXPECT_TRUE(form->El2->isVisible());
    // In the text of a Qt action a single & marks the shortcut letter and is not shown, so one in
    // a device name has to be doubled to appear.
    EXPECT_EQ(form->El2->text(), QStringLiteral("Synth && Co"));
}

// ---- Layout and levels -------------------------------------------------------------------------

TEST_F(MainFormTest, LevelsSwitchTheLayoutBothWaysAndKeepTheAccompaniment) {
    start();
    // Accompaniment with an instrument, steps and a velocity before the switch.
    form->Rhythm->Accomp1Pattern = 0x000F;
    // The rhythm and the grid are set separately, and both must agree: the four low bits of 0x000F
    // are the first four columns of row 3, shown as "^^^^" in the check below.
    form->fillPatternGrid(0x000F, 3);
    form->Accomp1->Combo->setCurrentIndex(15);
    // Set after the selector, so that the note is 56 whatever choosing the instrument has stored.
    form->Rhythm->Accomp1Note = 56;
    form->Accomp1->Volume->setValue(27);
    // Read back after the volume is set, because the test only asks that a switch leaves the value
    // alone, not how it follows from 27.
    const int16_t velocity = form->Rhythm->Accomp1Velocity;

    struct Layout {
        bool label8, accomp, beginnerMark, expertMark, rowsCut;
        int gridHeight, bassLeft, snareLeft, hiHatLeft;
    };
    // The beginner layout hides both accompaniment panels and rows 3 and 4, and the three drum
    // panels move right into the free space. The numbers are the grid height and the left edges in
    // pixels.
    const Layout beginner{false, false, true, false, true, 55, 81, 183, 284};
    const Layout professional{true, true, false, true, false, 90, 10, 109, 207};
    auto expectLayout = [&](const Layout& l, const char* level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(form->Label8->isVisible(), l.label8);
        for (QFrame* panel : {form->Accomp1, form->Accomp2}) {
            EXPECT_EQ(panel->isVisible(), l.accomp);
            EXPECT_EQ(panel->isEnabled(), l.accomp);
        }
        // The hidden panels keep their places, so that switching back only has to show them again.
        EXPECT_EQ(form->Accomp1->x(), 305);
        EXPECT_EQ(form->Accomp2->x(), 403);
        EXPECT_EQ(form->PatternGrid->height(), l.gridHeight);
        EXPECT_EQ(form->PatternGrid->isRowHidden(3), l.rowsCut);
        EXPECT_EQ(form->PatternGrid->isRowHidden(4), l.rowsCut);
        EXPECT_EQ(form->BassDrum->x(), l.bassLeft);
        EXPECT_EQ(form->SnareDrum->x(), l.snareLeft);
        EXPECT_EQ(form->HiHat->x(), l.hiHatLeft);
        EXPECT_EQ(form->Beginner1->isChecked(), l.beginnerMark);
        EXPECT_EQ(form->Experienced1->isChecked(), l.expertMark);
        // Nothing of the rhythm changes.
        EXPECT_EQ(form->Rhythm->Accomp1Pattern, 0x000F);
        EXPECT_EQ(form->Rhythm->Accomp1Note, 56);
        EXPECT_EQ(form->Rhythm->Accomp1Velocity, velocity);
        EXPECT_EQ(gridRow(3), QStringLiteral("^^^^            "));
        EXPECT_EQ(form->Accomp1->Combo->currentIndex(), 15);
        EXPECT_EQ(form->Accomp1->Volume->value(), 27);
    };

    expectLayout(professional, "start");
    form->Beginner1->trigger();
    expectLayout(beginner, "beginner");
    // Choosing the level already in use must not move or cut anything a second time.
    form->Beginner1->trigger();
    expectLayout(beginner, "beginner again");

    // The accompaniment keeps sounding at the beginner level.
    click(form->BitBtn1);
    // The steps of 0x000F are the first four of the bar, so note 56 is due at once although its
    // panel is hidden.
    EXPECT_TRUE(waitFor(
        [&] {
            const std::vector<int> notes = notesOf(0);
            return std::count(notes.begin(), notes.end(), 56) > 0;
        },
        2000));
    click(form->BitBtn2);

    form->Experienced1->trigger();
    expectLayout(professional, "professional");
}

TEST_F(MainFormTest, TempoAndChannelStepWithinTheirRangesAndTakeNoTyping) {
    start();
    struct Case {
        QSpinBox* spin;
        int minimum, maximum;
        // A function rather than a value, so that each check reads the rhythm as it is at that
        // moment.
        std::function<int()> field;
    };
    const Case cases[] = {
        {form->TempoSpin, 45, 180, [&] { return int(form->Rhythm->Tempo); }},
        {form->ChannelSpin, 1, 16, [&] { return int(form->Rhythm->Channel); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spin->objectName().toStdString());
        const int start = c.spin->value();
        QTest::keyClick(c.spin, Qt::Key_Up);
        EXPECT_EQ(c.spin->value(), start + 1);
        EXPECT_EQ(c.field(), start + 1);
        QTest::keyClick(c.spin, Qt::Key_Down);
        EXPECT_EQ(c.field(), start);
        // Neither a typed digit nor Page Up may change the value; only single steps are allowed.
        QTest::keyClicks(c.spin, QStringLiteral("7"));
        QTest::keyClick(c.spin, Qt::Key_PageUp);
        EXPECT_EQ(c.spin->value(), start);
        // Neither Ctrl with an arrow nor Ctrl with the wheel takes bigger steps.
        QTest::keyClick(c.spin, Qt::Key_Up, Qt::ControlModifier);
        EXPECT_EQ(c.spin->value(), start + 1);
        QTest::keyClick(c.spin, Qt::Key_Down, Qt::ControlModifier);
        EXPECT_EQ(c.spin->value(), start);
        const QPointF at(c.spin->width() / 2.0, c.spin->height() / 2.0);
        // An angle of 120 is one notch of a usual wheel. With Ctrl held a plain QSpinBox would go
        // ten steps, here it must be one.
        QWheelEvent wheel(at, c.spin->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(c.spin, &wheel);
        EXPECT_EQ(c.spin->value(), start + 1);
        EXPECT_EQ(c.field(), start + 1);
        QTest::keyClick(c.spin, Qt::Key_Down);
        // 200 presses are more than either range needs: tempo has 135 steps from 45 to 180,
        // channel 15. The surplus presses show that the value stops at the limit and does not wrap
        // round.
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
    // The loop left the tempo at its maximum of 180. 1875 / 180 is about 10.42, and eight times
    // that is the step of about 83 ms at this tempo.
    EXPECT_DOUBLE_EQ(form->Rhythm->StepInterval, 1875.0 / 180);
}

// ---- Transport ---------------------------------------------------------------------------------

TEST_F(MainFormTest, PlayPauseRewindThroughTheButtons) {
    start();
    click(form->BitBtn1);
    ASSERT_TRUE(waitFor([&] { return notesOf(0).size() >= 3; }, 2000));
    // Step 1 has hi-hat (42) and bass drum (36), sent in the order of the rows; step 2 is silent;
    // step 3 has the hi-hat alone.
    EXPECT_EQ(firstNotesOf(0, 3), (std::vector<int>{42, 36, 42}));
    // Read from the lowest byte up: 0x99 is note-on for channel 10 (channels count from 0 in the
    // message), 0x2A is note 42, and 0x7F is velocity 127.
    EXPECT_EQ(devices[0]->messages()[0].message, 0x007F2A99u);

    click(form->BitBtn2);
    const size_t paused = notesOf(0).size();
    const QString time = form->Label2->text();
    // More than three steps long, enough for a rhythm still running to sound again.
    QTest::qWait(400);
    EXPECT_EQ(notesOf(0).size(), paused);
    EXPECT_EQ(form->Label2->text(), time);
    // Makes sure the clock had moved at all; a time that never left zero would also have stayed
    // the same.
    EXPECT_NE(time, QStringLiteral("00:00:00"));

    click(form->ResetButton);
    // Gives the event loop a moment to bring the labels up to date.
    QTest::qWait(20);
    EXPECT_EQ(form->Label2->text(), QStringLiteral("00:00:00"));
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Count: 00"));
    EXPECT_FALSE(form->Transport->Clock.Running);

    // After a rewind the bar starts again from step 1.
    devices[0]->clear();
    click(form->BitBtn1);
    ASSERT_TRUE(waitFor([&] { return notesOf(0).size() >= 2; }, 2000));
    EXPECT_EQ(notesOf(0)[0], 42);
    EXPECT_EQ(notesOf(0)[1], 36);
}

TEST_F(MainFormTest, IntroCountsInWithClicksOnlyAndCannotStartDuringPlayback) {
    start();
    // At 180 the count-in bar lasts 16 x 83 ms.
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(form->TempoSpin, Qt::Key_Up);
    }
    ASSERT_EQ(form->Rhythm->Tempo, 180);
    click(form->IntroCheckBox);
    EXPECT_TRUE(form->IntroCheckBox->isChecked());
    click(form->BitBtn1);
    // The box unchecks itself when the count-in is over. A bar of 16 steps takes about 1.3 s here,
    // well within the limit.
    ASSERT_TRUE(waitFor([&] { return !form->IntroCheckBox->isChecked(); }, 3000));
    const std::vector<int> countIn = notesOf(0);
    // Four clicks in sixteen steps, one for each beat, and no drum among them. The notes have to
    // be read as soon as the box is unchecked, since the first step of the rhythm would add 42 and
    // 36.
    EXPECT_EQ(countIn, (std::vector<int>{37, 37, 37, 37}));
    ASSERT_TRUE(waitFor([&] { return notesOf(0).size() >= 6; }, 2000));
    EXPECT_EQ(notesOf(0)[4], 42);
    EXPECT_EQ(notesOf(0)[5], 36);

    click(form->IntroCheckBox);   // while playing: stays unchecked
    EXPECT_FALSE(form->IntroCheckBox->isChecked());
    EXPECT_TRUE(form->Transport->Clock.Running);
}

TEST_F(MainFormTest, ClickAddsTheBeatBeforeTheRows) {
    start();
    click(form->CheckBox1);
    click(form->BitBtn1);
    ASSERT_TRUE(waitFor([&] { return notesOf(0).size() >= 3; }, 2000));
    // All three belong to step 1, with the click sent ahead of hi-hat and bass drum.
    EXPECT_EQ(firstNotesOf(0, 3), (std::vector<int>{37, 42, 36}));
}

// ---- Playhead and Space ------------------------------------------------------------------------

namespace {

// The columns drawn in the playhead colour, each checked over every row: the grid as painted,
// read beside each cell's symbol.
std::vector<int> playheadColumns(TMainForm* form) {
    // Needs the layout with all five rows showing, as it is after start-up; at the beginner level
    // rows 3 and 4 are hidden and have nothing painted to look at.
    PatternGrid* grid = form->PatternGrid;
    const QImage painted = grid->viewport()->grab().toImage();
    std::vector<int> columns;
    for (int column = 0; column < 16; ++column) {
        int marked = 0;
        for (int row = 0; row < 5; ++row) {
            // One pixel inside the corner shows the cell's background, clear of its edge and of
            // the symbol. The grab is in device pixels, so the point is scaled before the colour
            // is read.
            const QPoint corner = grid->visualItemRect(grid->item(row, column)).topLeft() + QPoint(1, 1);
            if (painted.pixelColor(corner * painted.devicePixelRatio()) == TMainForm::PlayheadColor) {
                ++marked;
            }
        }
        // A column is coloured from top to bottom or not at all; one that is marked only in part
        // is reported as a failure but still returned.
        EXPECT_TRUE(marked == 0 || marked == 5) << "column " << column;
        if (marked > 0) {
            columns.push_back(column);
        }
    }
    return columns;
}

}   // namespace

TEST_F(MainFormTest, PlayheadFollowsTheStepStaysWhenPausedAndGoesOnRewind) {
    start();
    EXPECT_TRUE(playheadColumns(form).empty());
    EXPECT_EQ(form->playheadColumn(), -1);
    const QString row0 = gridRow(0);

    click(form->BitBtn1);
    ASSERT_TRUE(waitFor([&] { return form->Rhythm->Step >= 3; }, 2000));
    // Lets events that are still waiting run, so that the picture and Step belong together.
    QTest::qWait(1);
    // Columns count from 0, so with Step at 3 the marked column is 2.
    EXPECT_EQ(playheadColumns(form), std::vector<int>{form->Rhythm->Step - 1});

    click(form->BitBtn2);
    // Read after the pause, as a further step may have come between the check above and the click.
    const int pausedAt = form->Rhythm->Step;
    QTest::qWait(300);
    EXPECT_EQ(playheadColumns(form), std::vector<int>{pausedAt - 1});
    EXPECT_EQ(gridRow(0), row0);   // the symbols stay as they were

    click(form->ResetButton);
    EXPECT_TRUE(playheadColumns(form).empty());
    EXPECT_EQ(gridRow(0), row0);
}

TEST_F(MainFormTest, SpacePlaysAndPausesWithoutPressingTheFocusedControl) {
    start();
    // Kept to show later that no Space has switched a step on or off.
    const uint16_t masks[] = {form->Rhythm->HiHatPattern, form->Rhythm->SnarePattern,
                              form->Rhythm->BassDrumPattern};
    struct Case {
        const char* name;
        QWidget* focus;
    };
    const Case cases[] = {
        {"Pause button", form->BitBtn2},
        {"Rewind button", form->ResetButton},
        {"Intro box", form->IntroCheckBox},
        {"grid", form->PatternGrid},
    };
    // This cell is empty at start. Had Space toggled it, bit 1 would be set and the hi-hat mask
    // would go from 0x5555 to 0x5557.
    form->PatternGrid->setCurrentCell(0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.focus->setFocus();
        const bool wasRunning = form->Transport->Clock.Running;
        QTest::keyClick(c.focus, Qt::Key_Space);
        // Each Space turns the state round, so the four cases play, pause, play and pause, and
        // every control is tried from the state the one before it left.
        EXPECT_NE(form->Transport->Clock.Running, wasRunning);
        EXPECT_FALSE(form->IntroCheckBox->isChecked());
        EXPECT_EQ(form->Rhythm->HiHatPattern, masks[0]);
        EXPECT_EQ(form->Rhythm->SnarePattern, masks[1]);
        EXPECT_EQ(form->Rhythm->BassDrumPattern, masks[2]);
    }
    // Playing from the last Space on: the rhythm sounds.
    if (!form->Transport->Clock.Running) {
        // The number of cases decides whether the loop ends playing or paused; after an even
        // number one more Space is needed to hear anything.
        QTest::keyClick(form->PatternGrid, Qt::Key_Space);
    }
    EXPECT_TRUE(waitFor([&] { return !notesOf(0).empty(); }, 2000));
}
