// SPDX-License-Identifier: GPL-3.0-or-later
// The "Song" menu through the real window: the song window built and edited by keys and mouse,
// undone, saved and loaded back; the song played with the grid, the instrument selectors and
// the position showing each entry as it plays; deleting an own pattern the song uses; and with
// "Song spielen" off, the loop as it always was.
#include "tests/export/ReadWithMido.h"
#include "tests/support/MainWindow.h"
#include "tests/support/TimeLimit.h"

#include "engine/Song.h"
#include "patterns/Instruments.h"
#include "ui/SongWindow.h"
#include "ui/WavExportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>

using testsupport::chooseFile;
using testsupport::ModalDriver;
using testsupport::pickItem;
using testsupport::pressButton;

namespace {

// Three own patterns, each with its hi-hat row and instrument, the third in 3/4.
struct OwnPattern {
    QString name;
    uint16_t hiHat;
    int instrument;   // of the hi-hat's selector
    Meter meter;
};
const OwnPattern Patterns[] = {
    {QStringLiteral("Strophe"), 0x0001, 5, MeterOfSteps(8)},
    {QStringLiteral("Fill"), 0x00FF, 6, MeterOfSteps(8)},
    {QStringLiteral("Bruecke"), 0x0009, 7, MeterOfSteps(6)},
};

class SongWindowTest : public testsupport::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        writeSmallLibraries();
        start();
        for (const OwnPattern& p : Patterns) {
            form->Rhythm->HiHatPattern = p.hiHat;
            form->fillPatternGrid(p.hiHat, TMainForm::HiHatRow);
            pickItem(form->HiHat->Combo, p.instrument);
            form->setMeter(p.meter);
            addPattern(p.name);
        }
        form->Rhythm->HiHatPattern = 0x5555;
        form->fillPatternGrid(0x5555, TMainForm::HiHatRow);
        ASSERT_EQ(table().count(), 3);
    }

    SongWindow* openSongWindow() {
        run(form->SongBearbeiten1);
        EXPECT_NE(form->SongForm, nullptr);
        EXPECT_TRUE(form->SongForm->isVisible());
        EXPECT_FALSE(form->SongForm->isModal());
        return form->SongForm;
    }
    // Keys as the user presses them in the song window.
    static void key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(w, k, m); }

    const Song& song() { return form->ownPatterns().Song; }
    int noteOf(int instrument) const { return instrumentAt(form->Instruments, instrument)->Note; }

    void save(const std::string& path) {
        ModalDriver driver;
        driver.then(QStringLiteral("PrefSave"), chooseFile(path));
        run(form->Save1);
    }
    void load(const std::string& path) {
        ModalDriver driver;
        if (!form->Saved) driver.then(QStringLiteral("UnsavedQuestion"), pressButton(QMessageBox::No));
        driver.then(QStringLiteral("PrefOpen"), chooseFile(path));
        run(form->Load1);
    }
    // A song made directly: Strophe x2 with Fill, Bruecke x1.
    void useSong(bool stopAtEnd) {
        Song s;
        s.Entries = {{1, 2, 2}, {3, 1, 0}};
        s.StopAtEnd = stopAtEnd;
        openSongWindow();
        form->editSong(s);
    }
    // The steps of the grid's hi-hat row that show a symbol, as a mask.
    uint16_t shownHiHats() const {
        uint16_t mask = 0;
        const QString row = gridRow(TMainForm::HiHatRow);
        for (int i = 0; i < row.size(); ++i)
            if (!row[i].isSpace()) mask |= uint16_t(1u << i);
        return mask;
    }
};

}   // namespace

TEST_F(SongWindowTest, TheMenuFollowsSyncWithItsItemsOffAtStart) {
    QStringList menus;
    for (QAction* a : form->menuBar()->actions()) menus << a->text();
    const auto at = menus.indexOf(form->Sync1->title());
    ASSERT_GE(at, 0);
    EXPECT_EQ(menus.value(at + 1), QStringLiteral("&Song"));
    QStringList items;
    for (QAction* a : form->Song1->actions()) items << a->text();
    EXPECT_EQ(items, (QStringList{"Song &bearbeiten...", "Song &spielen", "Am &Ende anhalten"}));
    EXPECT_TRUE(form->SongSpielen1->isCheckable());
    EXPECT_FALSE(form->SongSpielen1->isChecked());
    EXPECT_EQ(form->SongSpielen1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
    EXPECT_FALSE(form->AmEndeAnhalten1->isChecked());
    EXPECT_TRUE(form->SongPosition->isHidden());
}

TEST_F(SongWindowTest, TheSongIsBuiltByMouseAndKeysUndoneSavedAndLoadedBack) {
    SongWindow* w = openSongWindow();
    EXPECT_EQ(w->SongTable->rowCount(), 0);
    EXPECT_FALSE(w->RemoveButton->isEnabled());

    // The mouse: an entry, its pattern and fill chosen by name.
    QTest::mouseClick(w->AddButton, Qt::LeftButton);
    ASSERT_EQ(song().Entries, (std::vector<SongEntry>{{1, 1, 0}}));
    EXPECT_EQ(w->PatternCombo->itemText(2), QStringLiteral("Bruecke"));
    EXPECT_EQ(w->FillCombo->itemText(0), QStringLiteral("(kein Fill)"));
    pickItem(w->FillCombo, 2);
    EXPECT_EQ(song().Entries, (std::vector<SongEntry>{{1, 1, 2}}));
    EXPECT_FALSE(form->Saved) << "the song is kept with the own patterns";

    // The keys: three more bars, a second entry (Space on the focused button), its pattern.
    w->RepeatsSpin->setFocus();
    key(w->RepeatsSpin, Qt::Key_Up);
    key(w->RepeatsSpin, Qt::Key_Up);
    key(w->RepeatsSpin, Qt::Key_Up);
    w->AddButton->setFocus();
    key(w->AddButton, Qt::Key_Space);
    w->PatternCombo->setFocus();
    key(w->PatternCombo, Qt::Key_Down);
    key(w->PatternCombo, Qt::Key_Down);
    EXPECT_EQ(song().Entries, (std::vector<SongEntry>{{1, 4, 2}, {3, 1, 0}}));
    EXPECT_EQ(w->SongTable->item(1, 0)->text(), QStringLiteral("Bruecke"));
    EXPECT_EQ(w->SongTable->item(0, 2)->text(), QStringLiteral("Fill"));
    // Up: the second entry first.
    w->UpButton->setFocus();
    key(w->UpButton, Qt::Key_Space);
    EXPECT_EQ(song().Entries, (std::vector<SongEntry>{{3, 1, 0}, {1, 4, 2}}));
    EXPECT_EQ(w->SongTable->currentRow(), 0);
    run(form->AmEndeAnhalten1);
    EXPECT_TRUE(song().StopAtEnd);

    // Every edit one step back.
    EXPECT_EQ(form->Undo1->text(), QStringLiteral("&Rückgängig: Song"));
    const std::vector<std::vector<SongEntry>> back = {{{3, 1, 0}, {1, 4, 2}},
                                                      {{1, 4, 2}, {3, 1, 0}},
                                                      {{1, 4, 2}, {2, 1, 0}},
                                                      {{1, 4, 2}, {1, 1, 0}},
                                                      {{1, 4, 2}},
                                                      {{1, 3, 2}},
                                                      {{1, 2, 2}},
                                                      {{1, 1, 2}},
                                                      {{1, 1, 0}},
                                                      {}};
    for (const auto& entries : back) {
        run(form->Undo1);
        EXPECT_EQ(song().Entries, entries);
        EXPECT_EQ(w->SongTable->rowCount(), int(entries.size()));
    }
    EXPECT_FALSE(song().StopAtEnd);
    for (std::size_t i = 0; i < back.size(); ++i) run(form->Redo1);
    EXPECT_EQ(song().Entries, (std::vector<SongEntry>{{3, 1, 0}, {1, 4, 2}}));
    EXPECT_TRUE(song().StopAtEnd);
    EXPECT_TRUE(form->AmEndeAnhalten1->isChecked());

    testsupport::ScratchFolder folder;
    const std::string path = folder.file("song.prf");
    save(path);
    const Song saved = song();
    form->editSong({});
    load(path);
    EXPECT_EQ(song(), saved);
    EXPECT_EQ(w->SongTable->rowCount(), 2);
    EXPECT_TRUE(form->AmEndeAnhalten1->isChecked());
}

// 180 bpm: a step is 83 ms, a bar of 8 steps two thirds of a second.
TEST_F(SongWindowTest, PlayingTheSongTheWindowShowsEachEntryAndItsBarAndTheDeviceHearsIt) {
    const testsupport::TimeLimit limit(std::chrono::seconds(30), "playing the song");
    useSong(true);
    form->TempoSpin->setValue(180);
    testsupport::activate(form);
    QTest::keyClick(form, Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(form->SongSpielen1->isChecked());
    EXPECT_FALSE(form->SongPosition->isHidden());
    devices[0]->clear();
    click(form->BitBtn1);

    struct Seen {
        SongPlace place;
        uint16_t hiHat;
        int instrument;
        Meter meter;
        QString position;
        bool highlighted;
    };
    std::vector<Seen> seen;
    const auto look = [&] {
        const SongPlace p = form->SongPlayer.Playing();
        if (p.Entry < 0 || (!seen.empty() && seen.back().place == p)) return false;
        // Shown once the bar's second step is on: the pass and the window have run.
        if (form->Rhythm->Step < 2) return false;
        seen.push_back(
            {p, shownHiHats(), form->HiHat->Combo->currentIndex(), form->Rhythm->Meter,
             form->SongPosition->text(),
             form->SongForm->SongTable->item(p.Entry, 0)->background().color() == SongWindow::PlayingColor});
        return false;
    };
    // Through the song to its end, where "Am Ende anhalten" stops it at the top.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            look();
            return seen.size() >= 3 && !form->Transport->Clock.Running;
        },
        8000));
    ASSERT_EQ(seen.size(), 3u);
    const struct {
        SongPlace place;
        const OwnPattern& pattern;
        const char* position;
    } expected[] = {{{0, 1, false}, Patterns[0], "Song 1/2 · Takt 1/2"},
                    {{0, 2, true}, Patterns[1], "Song 1/2 · Takt 2/2"},
                    {{1, 1, false}, Patterns[2], "Song 2/2 · Takt 1/1"}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].place, expected[i].place);
        EXPECT_EQ(seen[i].hiHat, expected[i].pattern.hiHat);
        EXPECT_EQ(seen[i].instrument, expected[i].pattern.instrument);
        EXPECT_EQ(seen[i].meter, expected[i].pattern.meter);
        EXPECT_EQ(seen[i].position, QString::fromUtf8(expected[i].position));
        EXPECT_TRUE(seen[i].highlighted);
    }
    // The device heard the hi-hats of the three bars in order: 1 + 8 + 2 notes.
    std::vector<int> hiHats;
    for (int note : notesOf(0))
        if (note == noteOf(5) || note == noteOf(6) || note == noteOf(7)) hiHats.push_back(note);
    std::vector<int> heard(1, noteOf(5));
    heard.insert(heard.end(), 8, noteOf(6));
    heard.insert(heard.end(), 2, noteOf(7));
    EXPECT_EQ(hiHats, heard);
    EXPECT_EQ(form->Rhythm->Step, 0) << "back at the top";
    EXPECT_EQ(form->Rhythm->Tempo, 180) << "the window's tempo, not the own patterns'";
    // What the song put into the grid is no edit: a click and its undo leave the last bar's rows.
    EXPECT_EQ(form->Undo1->text(), QStringLiteral("&Rückgängig: Tempo"));
    form->PatternGrid->setCurrentCell(TMainForm::HiHatRow, 2);
    emit form->PatternGrid->gridClick();   // as the user's click on the cell
    EXPECT_EQ(form->Rhythm->HiHatPattern, Patterns[2].hiHat | 0x0004);
    run(form->Undo1);
    EXPECT_EQ(form->Rhythm->HiHatPattern, Patterns[2].hiHat);
    EXPECT_EQ(shownHiHats(), Patterns[2].hiHat);
    EXPECT_EQ(form->HiHat->Combo->currentIndex(), Patterns[2].instrument);

    // A double click on the second entry plays the song from there.
    QTableWidget* t = form->SongForm->SongTable;
    const QPoint second = t->visualItemRect(t->item(1, 0)).center();
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, second);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form->SongPlayer.Playing().Entry == 1 && form->Rhythm->Step >= 2; }, 3000));
    EXPECT_EQ(form->HiHat->Combo->currentIndex(), Patterns[2].instrument);
    // The keys do the same: Up to the first entry, Enter.
    t->setFocus();
    QTest::keyClick(t, Qt::Key_Up);
    QTest::keyClick(t, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return form->SongPlayer.Playing() == SongPlace{0, 1, false} && form->Rhythm->Step >= 2;
        },
        3000));
    EXPECT_EQ(form->HiHat->Combo->currentIndex(), Patterns[0].instrument);
    click(form->BitBtn2);
}

// Edits while a song plays change the bar that plays; "U" writes them into the own pattern.
TEST_F(SongWindowTest, AnEditWhilePlayingChangesTheBarAndUpdateWritesTheOwnPattern) {
    useSong(false);
    form->TempoSpin->setValue(180);
    run(form->SongSpielen1);
    click(form->BitBtn1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->SongPlayer.Playing() == SongPlace{0, 1, false}; }, 3000));
    const uint16_t before = table()[1]->HiHatPattern;
    form->PatternGrid->setCurrentCell(TMainForm::HiHatRow, 7);
    form->PatternGridClick();
    EXPECT_EQ(form->Rhythm->HiHatPattern, before | 0x0080);
    EXPECT_EQ(table()[1]->HiHatPattern, before) << "the own pattern stays";
    highlight(1);
    click(form->SpeedButton6);
    click(form->BitBtn2);
    EXPECT_EQ(table()[1]->HiHatPattern, form->Rhythm->HiHatPattern);
}

// Paused inside the bar where the bridge came in, before the bar's end: the user's click is one
// step of its own, and its undo leaves the bridge's rows, not the fill's before them.
TEST_F(SongWindowTest, AnEditRightAfterAnEntryChangeUndoesToThatEntry) {
    useSong(false);
    form->TempoSpin->setValue(180);
    run(form->SongSpielen1);
    click(form->BitBtn1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return form->SongPlayer.Playing() == SongPlace{1, 1, false} && form->Rhythm->Step >= 1;
        },
        4000));
    click(form->BitBtn2);
    ASSERT_LT(form->Rhythm->Step, Patterns[2].meter.Steps)
        << "paused in the bar: the test needs its end ahead";
    form->PatternGrid->setCurrentCell(TMainForm::HiHatRow, 4);
    emit form->PatternGrid->gridClick();
    EXPECT_EQ(form->Rhythm->HiHatPattern, Patterns[2].hiHat | 0x0010);
    run(form->Undo1);
    EXPECT_EQ(form->Rhythm->HiHatPattern, Patterns[2].hiHat);
    EXPECT_EQ(form->Rhythm->Meter, Patterns[2].meter);
    EXPECT_EQ(form->HiHat->Combo->currentIndex(), Patterns[2].instrument);
}

TEST_F(SongWindowTest, DeletingAnOwnPatternTheSongUsesAsksFirstAndTakesItsEntries) {
    useSong(false);
    highlight(2);   // the fill
    {
        ModalDriver driver;
        driver.then(QStringLiteral("SongUseQuestion"), pressButton(QMessageBox::No));
        click(form->SpeedButton5);
        EXPECT_TRUE(driver.done());
    }
    EXPECT_EQ(table().count(), 3);
    EXPECT_EQ(song().Entries.size(), 2u);
    {
        ModalDriver driver;
        QString text;
        driver.then(QStringLiteral("SongUseQuestion"), pressButton(QMessageBox::Yes, &text));
        click(form->SpeedButton5);
        EXPECT_TRUE(text.contains(QStringLiteral("„Fill“"))) << text.toStdString();
    }
    EXPECT_EQ(items(), (QStringList{"Strophe", "Bruecke"}));
    EXPECT_EQ(song().Entries, (std::vector<SongEntry>{{1, 2, 0}, {2, 1, 0}}))
        << "the fill went, the record after it moved up";
    EXPECT_EQ(form->SongForm->SongTable->item(0, 2)->text(), QString());
    run(form->Undo1);
    EXPECT_EQ(table().count(), 3);
    EXPECT_EQ(song().Entries, (std::vector<SongEntry>{{1, 2, 2}, {3, 1, 0}}));
    EXPECT_EQ(form->SongForm->SongTable->item(0, 2)->text(), QStringLiteral("Fill"));
    highlight(3);
    {
        ModalDriver driver;
        driver.then(QStringLiteral("SongUseQuestion"), pressButton(QMessageBox::Yes));
        click(form->SpeedButton5);
    }
    EXPECT_EQ(song().Entries, (std::vector<SongEntry>{{1, 2, 2}})) << "its entry went";
    EXPECT_EQ(form->SongForm->SongTable->rowCount(), 1);
    // One the song does not use goes without a question.
    form->editSong({});
    ModalDriver driver;
    highlight(1);
    click(form->SpeedButton5);
    EXPECT_TRUE(driver.seen.isEmpty());
    EXPECT_EQ(table().count(), 1);
}

TEST_F(SongWindowTest, WithSongSpielenOffPlaybackIsTheLoop) {
    useSong(false);
    form->TempoSpin->setValue(180);
    const QString shown = gridRow(TMainForm::HiHatRow);
    const Meter meter = form->Rhythm->Meter;
    click(form->BitBtn1);
    QTest::qWait(1500);   // two bars and more
    click(form->BitBtn2);
    EXPECT_EQ(gridRow(TMainForm::HiHatRow), shown);
    EXPECT_EQ(form->Rhythm->Meter, meter);
    EXPECT_EQ(form->Rhythm->HiHatPattern, 0x5555);
    EXPECT_TRUE(form->SongPosition->isHidden());
    EXPECT_EQ(form->SongPlayer.Playing().Entry, -1);
}

// With "Song spielen" on, both exports write the song and their dialogs say so: no number of
// bars is asked. 180 bpm: a sixteenth is 3675 frames at 44.1 kHz, and the song 8 + 8 + 6 of them.
TEST_F(SongWindowTest, TheExportsWriteTheWholeSongAndSaySo) {
    useSong(false);
    form->TempoSpin->setValue(180);
    run(form->SongSpielen1);
    testsupport::ScratchFolder folder;

    const std::string midi = folder.file("song.mid");
    QString title;
    {
        ModalDriver driver;
        driver.then(QStringLiteral("PatternExportSave"), [&](QWidget* w) {
            title = w->windowTitle();
            chooseFile(midi)(w);
        });
        run(form->PatternExport1);
        EXPECT_TRUE(driver.done());
        EXPECT_EQ(driver.seen, QStringList{"PatternExportSave"}) << "no bars asked";
    }
    EXPECT_EQ(title, QStringLiteral("Song als MIDI-Datei exportieren"));
    std::vector<std::string> signatures;
    const std::vector<std::string> lines = readWithMido(midi);
    for (const std::string& l : lines)
        if (l.find("time_signature") != std::string::npos) signatures.push_back(l);
    EXPECT_EQ(signatures, (std::vector<std::string>{"0 time_signature 2/4", "384 time_signature 3/8"}));
    EXPECT_EQ(lines.back(), "528 end_of_track");

    const std::string wav = folder.file("song.wav");
    QString songLabel;
    bool seamlessShown = false, barsShown = true;
    {
        ModalDriver driver;
        driver.then(QStringLiteral("PatternWavDialog"), [&](QWidget* w) {
            auto* dialog = qobject_cast<WavExportDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            songLabel = dialog->SongLabel->isVisible() ? dialog->SongLabel->text() : QString();
            barsShown = dialog->BarsSpin->isVisible();
            seamlessShown = dialog->SeamlessBox->isChecked() && !dialog->SeamlessBox->isEnabled();
            pickItem(dialog->RateBox, dialog->RateBox->findData(44100));
            pickItem(dialog->DepthBox, dialog->DepthBox->findData(16));
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        driver.then(QStringLiteral("PatternWavExportSave"), chooseFile(wav));
        driver.tolerate(QStringLiteral("PatternWavProgress"));   // a render slower than half a second
        run(form->PatternWavExport1);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return form->PatternWavExport1->isEnabled() && driver.done() &&
                       QApplication::activeModalWidget() == nullptr;
            },
            120000));
    }
    EXPECT_EQ(title, QStringLiteral("Song als WAV-Datei exportieren"));
    EXPECT_EQ(songLabel, QStringLiteral("Der ganze Song, Takte: 3"));
    EXPECT_FALSE(barsShown);
    EXPECT_TRUE(seamlessShown) << "the song repeats: a seamless loop";
    const auto bytes = testsupport::readBytes(wav);
    EXPECT_EQ(std::int64_t(bytes.size()) - WavHeaderBytes, 22 * 3675 * 4) << "16-bit stereo frames";
}
