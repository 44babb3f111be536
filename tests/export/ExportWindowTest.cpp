// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI exports driven through the real main window: the menu items, their dialogs, and the
// files as another program reads them.
#include "ReadWithMido.h"
#include "engine/Rhythm.h"
#include "export/TempoMidiFile.h"
#include "look/ProgramSettings.h"
#include "tests/support/MainWindow.h"

#include <algorithm>
#include <set>

#include <QCheckBox>
#include <QInputDialog>
#include <QMenu>
#include <QSpinBox>

using namespace testsupport;

namespace {

class ExportWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        copyShippedLibraries();
        start();
    }

    ScratchFolder folder;   // where the exports go

    // The pattern export of `bars` bars, into `path`; the bars the dialog offered.
    int exportPattern(int bars, const std::string& path) {
        int offered = 0;
        ModalDriver driver;
        driver.then(QStringLiteral("PatternBarsDialog"), [&offered, bars](QWidget* w) {
            auto* dialog = qobject_cast<QInputDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            offered = dialog->intValue();
            dialog->setIntValue(bars);
            dialog->accept();
        });
        driver.then(QStringLiteral("PatternExportSave"), chooseFile(path));
        run(form->PatternExport1);
        return offered;
    }
};

// The note-ons of the default rhythm with the click, as "<tick> note_on <channel> <note> <velocity>":
// a bar of 16 steps of `step` ticks each, the steps of a beat starting at `offsets`.
std::multiset<std::string> defaultRhythmWithClick(int bars, int beat, const int (&offsets)[4],
                                                  int firstClick) {
    std::multiset<std::string> notes;
    auto add = [&](int tick, int note) {
        notes.insert(std::to_string(tick) + " note_on 9 " + std::to_string(note) + " 127");
    };
    for (int bar = 0; bar < bars; ++bar) {
        for (int step = 0; step < 16; ++step) {
            const int tick = (bar * 4 + step / 4) * beat + offsets[step % 4];
            if (step % 4 == 0) add(tick, bar == 0 && step == 0 ? firstClick : 37);   // the click on the beats
            if (step % 2 == 0) add(tick, 42);                                        // hi-hat 0x5555
            if (step == 4 || step == 12) add(tick, 38);                              // snare 0x1010
            if (step % 4 == 0) add(tick, 36);                                        // bass drum 0x1111
        }
    }
    return notes;
}

std::multiset<std::string> noteOns(const std::vector<std::string>& lines) {
    std::multiset<std::string> ons;
    for (const std::string& line : notesOnly(lines))
        if (line.find(" note_on ") != std::string::npos) ons.insert(line);
    return ons;
}

}   // namespace

TEST_F(ExportWindowTest, TheCommandStandsAboveTheExitInTheFileMenu) {
    const QList<QAction*> items = form->Datei1->actions();
    const auto exportAt = items.indexOf(form->Export1);
    ASSERT_GE(exportAt, 0);
    EXPECT_EQ(form->Export1->text(), "MIDI-Datei &exportieren...");
    EXPECT_LT(exportAt, items.indexOf(form->Ende));
}

TEST_F(ExportWindowTest, PatternExportWritesTheChosenBarsWithTheClickAsSet) {
    const QList<QAction*> items = form->Datei1->actions();
    EXPECT_EQ(items.indexOf(form->PatternExport1), items.indexOf(form->Export1) + 1);

    form->CheckBox1->setChecked(true);
    const std::string path = folder.file("groove.mid");
    EXPECT_EQ(exportPattern(2, path), 4);
    EXPECT_EQ(form->PatternExportBars, 2);
    // the default rhythm with the click: 2 bars of 16 steps, 24 ticks each, at 120
    const auto lines = readWithMido(path);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "type 0 tracks 1 ticks_per_beat 96");
    EXPECT_EQ(lines[3], "0 tempo 500000");
    EXPECT_EQ(lines.back(), "768 end_of_track");
    const int straight[4] = {0, 24, 48, 72};
    EXPECT_EQ(noteOns(lines), defaultRhythmWithClick(2, 96, straight, 37));
}

TEST_F(ExportWindowTest, PatternExportPlaysTheGrooveChosenAtTheTempoThatPlays) {
    form->Swing601->trigger();
    form->BetonungAufEins1->trigger();
    form->CheckBox1->setChecked(true);
    // A recalled own pattern from elsewhere: the control runs at 180, Tempo holds the file's.
    form->TempoSpin->setValue(180);
    form->Rhythm->Tempo = 65535;
    const std::string path = folder.file("swing.mid");
    exportPattern(1, path);
    programSettings().remove(QStringLiteral("Groove"));   // the next window starts straight
    const auto lines = readWithMido(path);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "type 0 tracks 1 ticks_per_beat 960");
    EXPECT_EQ(lines[3], "0 tempo 333333");   // 180 a minute
    EXPECT_EQ(lines.back(), "3840 end_of_track");
    // Swing 60 on the eighths as the sequencer plays it at 180: steps of 83 ms, so a beat of
    // 332 ms whose steps start at 0, 100, 199 and 266 ms (the second eighth at 60 % of it), in
    // ticks of 960 a beat; the one accented with the wood block.
    const int swing60[4] = {0, 289, 575, 769};
    EXPECT_EQ(noteOns(lines), defaultRhythmWithClick(1, 960, swing60, 76));
}

TEST_F(ExportWindowTest, ExportsTheTempoAndReplacesAnEarlierFile) {
    form->TempoSpin->setValue(100);
    const std::string path = folder.file("song");
    {
        ModalDriver driver;
        driver.then(QStringLiteral("ExportSave"), chooseFile(path));
        run(form->Export1);
    }
    const auto first = readBytes(path + ".mid");   // the default extension is added
    ASSERT_EQ(first.size(), 33u);
    EXPECT_EQ(std::vector<std::uint8_t>(first.begin() + 26, first.begin() + 29),
              (std::vector<std::uint8_t>{0x09, 0x27, 0xC0}));

    form->TempoSpin->setValue(120);
    {
        ModalDriver driver;
        driver.then(QStringLiteral("ExportSave"), chooseFile(path + ".mid"));
        driver.then(QStringLiteral("QMessageBox"), pressButton(QMessageBox::Yes));   // overwrite?
        run(form->Export1);
    }
    const auto second = readBytes(path + ".mid");
    ASSERT_EQ(second.size(), 33u);
    EXPECT_EQ(second,
              (std::vector<std::uint8_t>{0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,
                                         0x01, 0x00, 0x04, 0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x0B,
                                         0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00}));
    EXPECT_EQ(filesIn(folder.path), std::vector<std::string>{"song.mid"});
}

TEST_F(ExportWindowTest, CancelledDialogCreatesNoFile) {
    ModalDriver driver;
    driver.then(QStringLiteral("ExportSave"), cancelDialog());
    run(form->Export1);
    EXPECT_TRUE(filesIn(folder.path).empty());
}

TEST_F(ExportWindowTest, TempoZeroSaysWhyAndWritesNothing) {
    form->Rhythm->Tempo = 0;   // only a recalled own pattern from elsewhere brings it
    QString text;
    ModalDriver driver;
    driver.then(QStringLiteral("ExportNotice"), pressButton(QMessageBox::Ok, &text));
    run(form->Export1);
    EXPECT_EQ(text, QString::fromUtf8(ZeroTempoMessage));
    EXPECT_TRUE(filesIn(folder.path).empty());
}
