// SPDX-License-Identifier: GPL-3.0-or-later
// The pattern selectors, their libraries and the step grid, driven through the real main window.
#include "engine/Rhythm.h"
#include "look/StoredLook.h"
#include "patterns/PatternGrid.h"
#include "patterns/PatternLibrary.h"
#include "platform/core/MonotonicClock.h"
#include "tests/support/MainWindow.h"
#include "tests/support/TimeLimit.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <sys/stat.h>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;
using testsupport::noteOn;
using testsupport::numberedLibrary;
using testsupport::numberedMask;
using testsupport::pickItem;

namespace {

QStringList selectorItems(const QComboBox* selector) {
    QStringList texts;
    for (int k = 0; k < selector->count(); ++k) texts << selector->itemText(k);
    return texts;
}

QStringList numberedNames(int count) {
    QStringList names;
    for (int k = 0; k < count; ++k) names << QString::number(k);
    return names;
}

QPoint cellCenter(const PatternGrid* grid, int row, int column) {
    return grid->visualRect(grid->model()->index(row, column)).center();
}

void clickCell(PatternGrid* grid, int row, int column) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCenter(grid, row, column));
}

class PatternsWindow : public testsupport::MainWindowTest {};

// ---- libraries at start-up ------------------------------------------------------------

TEST_F(PatternsWindow, StartUpListsTheShippedLibrariesAndKeepsTheDefaultRhythm) {
    copyShippedLibraries();
    start();
    TMainForm& window = *form;
    EXPECT_TRUE(startupMessagesOf("ErrorBox").isEmpty());
    for (QComboBox* selector :
         {window.HiHatPatternCombo, window.SnarePatternCombo, window.BassDrumPatternCombo}) {
        EXPECT_GE(selector->count(), 24);
        EXPECT_EQ(selectorItems(selector), numberedNames(selector->count()));
    }
    EXPECT_EQ(window.HiHatPatternCombo->currentIndex(), 1);
    EXPECT_EQ(window.SnarePatternCombo->currentIndex(), 4);
    EXPECT_EQ(window.BassDrumPatternCombo->currentIndex(), 0);
    // The preselected entries hold the default masks, so the selectors tell the truth.
    EXPECT_EQ(window.HiHatPatterns[1]->Mask, window.Rhythm->HiHatPattern);
    EXPECT_EQ(window.SnarePatterns[4]->Mask, window.Rhythm->SnarePattern);
    EXPECT_EQ(window.BassDrumPatterns[0]->Mask, window.Rhythm->BassDrumPattern);
    EXPECT_EQ(gridRow(0), "x x x x x x x x ");
    EXPECT_EQ(gridRow(1), "    0       0   ");
    EXPECT_EQ(gridRow(2), "/   /   /   /   ");
}

namespace {

const QString NotAFile = "Keine gewöhnliche Datei (ein Gerät, eine benannte Pipe oder ein Socket)";

QString libraryError(const std::string& path, const QString& text) {
    return "Die Pattern-Datei \"" + QString::fromStdString(path) + "\" kann nicht geladen werden: " + text;
}

struct LibraryCase {
    const char* what;
    std::optional<std::vector<uint8_t>> bytes;   // nothing: no file of that name
    enum { File, Missing, Pipe, Device } kind;
    int tableEntries;
    int selectorItems;
    QString error;   // text of the error box, or none
    bool leftOutNotice;
};

}   // namespace

// What start-up makes of a library file (the reading itself is the loader's, tested with it):
// the selector offers exactly the patterns read; a file that cannot be read (a pipe or a device
// without waiting for them) is reported by name with the run time's text, and its selector stays
// empty although the records read before the failure stand in the table; more than 256 records
// are noted. The other libraries load whatever happened to this one, and start-up goes on: the
// device is chosen and the default rhythm plays.
TEST_F(PatternsWindow, WhatStartUpMakesOfALibraryFile) {
    std::vector<uint8_t> odd = numberedLibrary(7);
    odd.push_back(0x01);
    const LibraryCase cases[] = {
        {"2n bytes", numberedLibrary(12), LibraryCase::File, 12, 12, {}, false},
        {"2n+1 bytes", odd, LibraryCase::File, 7, 0,
         libraryError(HiHatLibraryFile, "Lesen nach Dateiende (EOF)"), false},
        {"more than 256 records", numberedLibrary(300), LibraryCase::File, 256, 256, {}, true},
        {"missing", std::nullopt, LibraryCase::Missing, 0, 0,
         libraryError(HiHatLibraryFile, "Datei nicht gefunden"), false},
        {"a pipe", std::nullopt, LibraryCase::Pipe, 0, 0, libraryError(HiHatLibraryFile, NotAFile), false},
        {"a device", std::nullopt, LibraryCase::Device, 0, 0, libraryError(HiHatLibraryFile, NotAFile),
         false},
    };
    testsupport::TimeLimit limit(std::chrono::seconds(60), "start-up with a pipe or a device as library");
    for (const LibraryCase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        copyShippedLibraries();
        const std::string hiHat = inWorkingFolder(HiHatLibraryFile);
        fs::remove(hiHat);
        if (c.bytes) writeLibrary(HiHatLibraryFile, *c.bytes);
        if (c.kind == LibraryCase::Pipe) {
            ASSERT_EQ(::mkfifo(hiHat.c_str(), 0666), 0);
        }
        if (c.kind == LibraryCase::Device) fs::create_symlink("/dev/zero", hiHat);

        start();
        TMainForm& window = *form;
        int filled = 0;
        for (const auto& slot : window.HiHatPatterns) filled += slot != nullptr;
        EXPECT_EQ(filled, c.tableEntries);
        EXPECT_EQ(selectorItems(window.HiHatPatternCombo), numberedNames(c.selectorItems));
        for (int k = 0; k < c.tableEntries; ++k)
            EXPECT_EQ(window.HiHatPatterns[k]->Mask, numberedMask(k)) << k;
        EXPECT_EQ(startupMessagesOf("ErrorBox"), c.error.isEmpty() ? QStringList() : QStringList{c.error});
        EXPECT_EQ(startupMessagesOf("LeftOutNotice").size(), c.leftOutNotice ? 1 : 0);
        EXPECT_GE(window.SnarePatternCombo->count(), 24);
        EXPECT_GE(window.BassDrumPatternCombo->count(), 24);
        EXPECT_TRUE(window.El1->isChecked());
        EXPECT_EQ(gridRow(0), "x x x x x x x x ");
        QTest::mouseClick(window.BitBtn1, Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return notesOf(0).size() >= 2; }, 2000));
        EXPECT_EQ(firstNotesOf(0, 2), (std::vector<int>{42, 36}));
    }
}

TEST_F(PatternsWindow, MissingSnareLibraryAfterAGoodHiHatLibrary) {
    writeLibrary(HiHatLibraryFile, {0x11, 0x11, 0x00, 0x00});
    start();
    TMainForm& window = *form;
    EXPECT_EQ(selectorItems(window.HiHatPatternCombo), numberedNames(2));
    EXPECT_EQ(window.HiHatPatterns[0]->Mask, 0x1111);
    EXPECT_EQ(window.HiHatPatterns[1]->Mask, 0x0000);
    EXPECT_EQ(window.SnarePatternCombo->count(), 0);
    EXPECT_EQ(window.BassDrumPatternCombo->count(), 0);
    EXPECT_EQ(startupMessagesOf("ErrorBox"),
              (QStringList{libraryError(SnareLibraryFile, "Datei nicht gefunden"),
                           libraryError(BassDrumLibraryFile, "Datei nicht gefunden")}));
}

namespace {

// share/beatloom in the user's data folder (the tests' private one): an installed data folder.
class InstalledLibraries {
public:
    InstalledLibraries() : folder_(fs::path(testsupport::usePrivateUserFolders().data) / "beatloom") {
        fs::create_directories(folder_);
    }
    ~InstalledLibraries() { fs::remove_all(folder_); }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (folder_ / name).string();
        testsupport::writeBytes(path, bytes);
        return path;
    }

private:
    fs::path folder_;
};

}   // namespace

// Libraries missing from the working directory are taken from the installed data folder; one
// in the working directory comes first; an error names the file where it was found.
TEST_F(PatternsWindow, LibrariesAreLookedForInTheWorkingDirectoryThenInTheInstalledDataFolder) {
    InstalledLibraries installed;
    installed.write(HiHatLibraryFile, numberedLibrary(3));
    installed.write(SnareLibraryFile, numberedLibrary(5));
    std::vector<uint8_t> odd = numberedLibrary(2);
    odd.push_back(1);
    const std::string bassDrum = installed.write(BassDrumLibraryFile, odd);
    writeLibrary(SnareLibraryFile, numberedLibrary(9));   // the working directory's wins
    start();
    TMainForm& window = *form;
    EXPECT_EQ(selectorItems(window.HiHatPatternCombo), numberedNames(3));
    EXPECT_EQ(selectorItems(window.SnarePatternCombo), numberedNames(9));
    EXPECT_EQ(window.BassDrumPatternCombo->count(), 0);
    EXPECT_EQ(startupMessagesOf("ErrorBox"),
              QStringList{libraryError(bassDrum, "Lesen nach Dateiende (EOF)")});
}

// ---- choosing a pattern -------------------------------------------------------------------

TEST_F(PatternsWindow, ChoosingAPatternReplacesTheRowAndTheSelectorStaysAfterEdits) {
    copyShippedLibraries();
    writeLibrary(HiHatLibraryFile, {0x11, 0x11, 0x00, 0x00, 0x0f, 0xf0});
    start();
    TMainForm& window = *form;
    clickCell(window.PatternGrid, 0, 1);   // an edit that the choice throws away
    pickItem(window.HiHatPatternCombo, 0);
    EXPECT_EQ(window.Rhythm->HiHatPattern, 0x1111);
    EXPECT_EQ(gridRow(0), "x   x   x   x   ");
    clickCell(window.PatternGrid, 0, 2);
    EXPECT_EQ(window.Rhythm->HiHatPattern, 0x1115);
    EXPECT_EQ(window.HiHatPatternCombo->currentIndex(), 0);
    EXPECT_EQ(window.HiHatPatterns[0]->Mask, 0x1111) << "the library entry changed";
    pickItem(window.HiHatPatternCombo, 2);
    EXPECT_EQ(window.Rhythm->HiHatPattern, 0xf00f);
    EXPECT_EQ(gridRow(0), "xxxx        xxxx");
    // Only its own row changes.
    EXPECT_EQ(window.Rhythm->SnarePattern, 0x1010);
    EXPECT_EQ(window.Rhythm->HiHatNote, 42);
}

TEST_F(PatternsWindow, TypingIntoASelectorWithNoMatchingItemChangesNothing) {
    copyShippedLibraries();
    start();
    TMainForm& window = *form;
    QComboBox* selector = window.SnarePatternCombo;
    const QStringList before = selectorItems(selector);
    ASSERT_FALSE(before.contains("zz"));
    selector->setFocus();
    selector->lineEdit()->selectAll();
    QTest::keyClicks(selector->lineEdit(), "zz");
    QTest::keyClick(selector->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(window.Rhythm->SnarePattern, 0x1010);
    EXPECT_EQ(selectorItems(selector), before) << "the typed text became an item";
    EXPECT_EQ(selector->currentIndex(), 4);
    EXPECT_EQ(gridRow(1), "    0       0   ");
}

TEST_F(PatternsWindow, ChoosingWhilePlayingSoundsFromTheNextStepWithoutRestartingTheBar) {
    copyShippedLibraries();
    start();
    TMainForm& window = *form;
    int silence = -1;
    for (int k = 0; k < window.HiHatPatternCombo->count(); ++k)
        if (window.HiHatPatterns[k]->Mask == 0) silence = k;
    ASSERT_GE(silence, 0);

    const auto hiHat = noteOn(10, 42, 127);
    const auto bassDrum = noteOn(10, 36, 127);
    // Counts one kind of note sent after a moment; waits (generously) until `wanted` arrived.
    auto countAfter = [this](uint32_t message, uint64_t after, int wanted) {
        int count = 0;
        for (int waited = 0; waited < 5000; waited += 20) {
            count = 0;
            for (const auto& sent : devices[0]->messages())
                count += sent.monotonicNs > after && sent.message == message;
            if (count >= wanted) break;
            QTest::qWait(20);
        }
        return count;
    };
    QTest::mouseClick(window.BitBtn1, Qt::LeftButton);
    ASSERT_GE(countAfter(hiHat, 0, 1), 1) << "the rhythm does not play";

    const int32_t before = window.Rhythm->Step;
    const uint64_t opened = platform::monotonicNowNs();
    pickItem(window.HiHatPatternCombo, silence);
    const uint64_t chosen = platform::monotonicNowNs();
    const int32_t after = window.Rhythm->Step;
    // Only the steps due while the list was open have passed (a slow machine may take more
    // than one); the bar did not restart.
    const int advanced = (after - before + 16) % 16;
    const int due = static_cast<int>((chosen - opened) / 125'000'000) + 1;
    EXPECT_LE(advanced, due) << before << " -> " << after;
    EXPECT_EQ(window.Rhythm->HiHatPattern, 0);
    // Two bass drums later the hi-hat row has been silent since the choice.
    EXPECT_GE(countAfter(bassDrum, chosen, 2), 2) << "the rhythm stopped";
    EXPECT_EQ(countAfter(hiHat, chosen, 0), 0);
    QTest::mouseClick(window.BitBtn2, Qt::LeftButton);
}

// ---- the step grid ---------------------------------------------------------------------

class StepGrid : public testsupport::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        copyShippedLibraries();
        start();
        grid = form->PatternGrid;
    }
    PatternGrid* grid = nullptr;
};

TEST_F(StepGrid, ClickTogglesTheStepAndRedrawsTheRow) {
    clickCell(grid, 1, 0);
    EXPECT_EQ(form->Rhythm->SnarePattern, 0x1011);
    EXPECT_EQ(grid->cellText(1, 0).toStdString(), "0");
    EXPECT_EQ(gridRow(1), "0   0       0   ");
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    clickCell(grid, 1, 0);
    EXPECT_EQ(form->Rhythm->SnarePattern, 0x1010);
    EXPECT_EQ(gridRow(1), "    0       0   ");
    EXPECT_EQ(form->SnarePatternCombo->currentIndex(), 4) << "the selector follows grid edits";
}

TEST_F(StepGrid, DoubleClickTogglesOnce) {
    // Through the window system, which turns the second press into the double-click.
    QWindow* system = grid->window()->windowHandle();
    ASSERT_NE(system, nullptr);
    const QPoint inWindow = grid->viewport()->mapTo(grid->window(), cellCenter(grid, 2, 3));
    QTest::mouseDClick(system, Qt::LeftButton, {}, inWindow);
    QApplication::processEvents();
    EXPECT_EQ(form->Rhythm->BassDrumPattern, 0x1119);
    EXPECT_EQ(grid->cellText(2, 3).toStdString(), "/");
}

TEST_F(StepGrid, PressDragReleaseTogglesOnlyThePressedCell) {
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, cellCenter(grid, 0, 2));
    QTest::mouseMove(grid->viewport(), cellCenter(grid, 1, 6));
    QTest::mouseMove(grid->viewport(), cellCenter(grid, 2, 9));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cellCenter(grid, 2, 9));
    EXPECT_EQ(form->Rhythm->HiHatPattern, 0x5551);
    EXPECT_EQ(form->Rhythm->SnarePattern, 0x1010);
    EXPECT_EQ(form->Rhythm->BassDrumPattern, 0x1111);
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(grid->currentColumn(), 2);
}

TEST_F(StepGrid, RightButtonAndRangeSelectionLeaveTheStepsAlone) {
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, cellCenter(grid, 1, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, cellCenter(grid, 2, 5));
    QTest::keyClick(grid, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(form->Rhythm->HiHatPattern, 0x5555);
    EXPECT_EQ(form->Rhythm->SnarePattern, 0x1010);
    EXPECT_EQ(form->Rhythm->BassDrumPattern, 0x1111);
}

TEST_F(StepGrid, EachKeyThatMovesTheCurrentCellTogglesTheCellMovedTo) {
    grid->setFocus();
    ASSERT_EQ(grid->currentRow(), 0);
    ASSERT_EQ(grid->currentColumn(), 0);
    for (int press = 0; press < 4; ++press) QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(form->Rhythm->HiHatPattern, 0x5555 ^ 0x001e);
    EXPECT_EQ(gridRow(0), "xx x  x x x x x ");

    struct Move {
        Qt::Key key;
        int row, column;   // where the current cell lands
    };
    const Move moves[] = {
        {Qt::Key_End, 0, 15},     {Qt::Key_Down, 1, 15},  {Qt::Key_Home, 1, 0},
        {Qt::Key_PageDown, 4, 0}, {Qt::Key_PageUp, 0, 0}, {Qt::Key_Up, 0, 0},
    };
    uint16_t expected[PatternGrid::Rows] = {static_cast<uint16_t>(0x5555 ^ 0x001e), 0x1010, 0x1111, 0, 0};
    for (const Move& move : moves) {
        const int row = grid->currentRow(), column = grid->currentColumn();
        QTest::keyClick(grid, move.key);
        SCOPED_TRACE(QTest::toString(move.key));
        ASSERT_EQ(grid->currentRow(), move.row);
        ASSERT_EQ(grid->currentColumn(), move.column);
        if (move.row != row || move.column != column)
            expected[move.row] ^= static_cast<uint16_t>(1u << move.column);
        EXPECT_EQ(form->Rhythm->HiHatPattern, expected[0]);
        EXPECT_EQ(form->Rhythm->SnarePattern, expected[1]);
        EXPECT_EQ(form->Rhythm->Accomp2Pattern, expected[4]);
    }
}

// A bar shorter than sixteen steps: the steps past it are greyed, keep their symbols and take
// neither a click nor a key; back at sixteen they take clicks again.
TEST_F(StepGrid, StepsPastTheBarAreGreyedAndTakeNoClick) {
    grid->setPlayingSteps(12);   // 3/4
    EXPECT_EQ(grid->playingSteps(), 12);
    const QImage shown = grid->viewport()->grab().toImage();
    auto background = [&](int column) {
        const QRect cell = grid->visualRect(grid->model()->index(3, column));
        return shown.pixelColor(cell.topLeft() + QPoint(2, 2));
    };
    EXPECT_EQ(background(11), StoredLook::White);
    for (int column : {12, 15}) {
        EXPECT_EQ(background(column), StoredLook::Silver) << column;
        EXPECT_FALSE(grid->item(0, column)->flags() & Qt::ItemIsEnabled) << column;
    }
    for (int column : {12, 14, 15}) clickCell(grid, 0, column);
    EXPECT_EQ(form->Rhythm->HiHatPattern, 0x5555);
    EXPECT_EQ(gridRow(0), "x x x x x x x x ");
    clickCell(grid, 2, 11);
    EXPECT_EQ(form->Rhythm->BassDrumPattern, 0x1911);

    // End stops at the bar's last step, which it toggles as any key that moves there.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_End);
    EXPECT_EQ(grid->currentColumn(), 11);
    EXPECT_EQ(form->Rhythm->BassDrumPattern, 0x1911) << "End from the bar's last step moves nowhere";
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(grid->currentColumn(), 11);
    EXPECT_EQ(form->Rhythm->BassDrumPattern, 0x1911);

    grid->setPlayingSteps(16);
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    clickCell(grid, 0, 14);
    EXPECT_EQ(form->Rhythm->HiHatPattern, 0x1555);
    EXPECT_TRUE(grid->item(0, 15)->flags() & Qt::ItemIsEnabled);
}

TEST_F(StepGrid, AccompanimentRowsTakeStepsWithoutAnInstrument) {
    ASSERT_EQ(form->Accomp1->Combo->currentText(), "no Instrument");
    clickCell(grid, 3, 7);
    clickCell(grid, 4, 15);
    EXPECT_EQ(form->Rhythm->Accomp1Pattern, 0x0080);
    EXPECT_EQ(form->Rhythm->Accomp2Pattern, 0x8000);
    EXPECT_EQ(gridRow(3), "       ^        ");
    EXPECT_EQ(gridRow(4), "               ^");
}

TEST_F(StepGrid, BeginnerLevelKeepsTheAccompanimentRowsOutOfReach) {
    clickCell(grid, 3, 1);
    form->findChild<QAction*>("Beginner1")->trigger();
    QApplication::processEvents();

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      QPoint(cellCenter(grid, 2, 4).x(), grid->height() - 1));
    grid->setFocus();
    clickCell(grid, 2, 4);   // the bass drum row still toggles: 0x1111 -> 0x1101
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Down}) QTest::keyClick(grid, key);
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_LE(grid->currentRow(), 2);
    EXPECT_EQ(form->Rhythm->Accomp1Pattern, 0x0002);
    EXPECT_EQ(form->Rhythm->Accomp2Pattern, 0);
    // Drawing a cut-off row still stores its texts; they show when five rows return.
    form->fillPatternGrid(0x8001, 4);
    form->findChild<QAction*>("Experienced1")->trigger();
    EXPECT_EQ(gridRow(3), " ^              ");
    EXPECT_EQ(gridRow(4), "^              ^");
}

}   // namespace
