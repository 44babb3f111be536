// SPDX-License-Identifier: GPL-3.0-or-later
// The pattern selectors, their libraries and the step grid, driven through the real main window.
#include "MainWindowFixture.h"

#include "engine/Rhythm.h"
#include "patterns/PatternGrid.h"
#include "platform/MonotonicClock.h"
#include "tests/platform/FileTestSupport.h"
#include "tests/platform/PrivateUserFolders.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> records(int count)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        bytes.push_back(static_cast<uint8_t>(i));
        bytes.push_back(static_cast<uint8_t>(0x80 | (i >> 8)));
    }
    return bytes;
}

uint16_t recordMask(int i) { return static_cast<uint16_t>(((0x80 | (i >> 8)) << 8) | (i & 0xff)); }

QStringList items(const QComboBox* selector)
{
    QStringList texts;
    for (int k = 0; k < selector->count(); ++k)
        texts << selector->itemText(k);
    return texts;
}

QStringList numberedNames(int count)
{
    QStringList names;
    for (int k = 0; k < count; ++k)
        names << QString::number(k);
    return names;
}

std::string rowText(const TPatternGrid* grid, int row)
{
    QString text;
    for (int column = 0; column < TPatternGrid::Steps; ++column)
        text += grid->cellText(row, column);
    return text.toStdString();
}

QPoint cellCenter(const TPatternGrid* grid, int row, int column)
{
    return grid->visualRect(grid->model()->index(row, column)).center();
}

void clickCell(TPatternGrid* grid, int row, int column)
{
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCenter(grid, row, column));
}

class PatternsWindow : public MainWindowFixture {};

// ---- libraries at start-up ------------------------------------------------------------

TEST_F(PatternsWindow, StartUpListsTheShippedLibrariesAndKeepsTheDefaultRhythm)
{
    copyShippedLibraries();
    TMainForm& window = openWindow();
    EXPECT_TRUE(boxTexts("ErrorBox").empty());
    for (QComboBox* selector : {window.HiHatPatternCombo, window.SnarePatternCombo, window.BassDrumPatternCombo}) {
        EXPECT_GE(selector->count(), 24);
        EXPECT_EQ(items(selector), numberedNames(selector->count()));
    }
    EXPECT_EQ(window.HiHatPatternCombo->currentIndex(), 1);
    EXPECT_EQ(window.SnarePatternCombo->currentIndex(), 4);
    EXPECT_EQ(window.BassDrumPatternCombo->currentIndex(), 0);
    // The preselected entries hold the default masks, so the selectors tell the truth.
    EXPECT_EQ(window.HiHatPatterns[1]->Mask, window.Rhythm->HiHatPattern);
    EXPECT_EQ(window.SnarePatterns[4]->Mask, window.Rhythm->SnarePattern);
    EXPECT_EQ(window.BassDrumPatterns[0]->Mask, window.Rhythm->BassDrumPattern);
    EXPECT_EQ(rowText(window.PatternGrid, 0), "x x x x x x x x ");
    EXPECT_EQ(rowText(window.PatternGrid, 1), "    0       0   ");
    EXPECT_EQ(rowText(window.PatternGrid, 2), "/   /   /   /   ");
}

struct LoaderCase {
    const char* what;
    std::optional<std::vector<uint8_t>> bytes;   // nothing: no HiHat.Pat at all
    bool folder;                                 // a folder named HiHat.Pat
    bool readOnly;
    int tableEntries;
    int selectorItems;
    const char* error;                           // text of the error box, or nullptr
    bool leftOutNotice;
};

TEST_F(PatternsWindow, HiHatLibraryCasesAtStartUp)
{
    std::vector<uint8_t> odd = records(7);
    odd.push_back(0x01);
    const LoaderCase cases[] = {
        {"empty", std::vector<uint8_t>{}, false, false, 0, 0, nullptr, false},
        {"2n bytes", records(12), false, false, 12, 12, nullptr, false},
        {"2n+1 bytes", odd, false, false, 7, 0,
         "Die Pattern-Datei \"HiHat.Pat\" kann nicht geladen werden: Lesen nach Dateiende (EOF)",
         false},
        {"read-only", records(3), false, true, 3, 3, nullptr, false},
        {"more than 256 records", records(300), false, false, 256, 256, nullptr, true},
        {"missing", std::nullopt, false, false, 0, 0,
         "Die Pattern-Datei \"HiHat.Pat\" kann nicht geladen werden: Datei nicht gefunden", false},
        {"folder", std::nullopt, true, false, 0, 0,
         "Die Pattern-Datei \"HiHat.Pat\" kann nicht geladen werden: Dateizugriff verweigert",
         false},
    };
    for (const LoaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        copyShippedLibraries();
        fs::remove(folder_ / HiHatLibraryFile);
        if (c.bytes)
            writeLibrary(HiHatLibraryFile, *c.bytes);
        if (c.folder)
            fs::create_directory(folder_ / HiHatLibraryFile);
        if (c.readOnly)
            fs::permissions(folder_ / HiHatLibraryFile, fs::perms::owner_read | fs::perms::group_read);

        TMainForm& window = openWindow();
        int filled = 0;
        for (const auto& slot : window.HiHatPatterns)
            filled += slot != nullptr;
        EXPECT_EQ(filled, c.tableEntries);
        EXPECT_EQ(items(window.HiHatPatternCombo), numberedNames(c.selectorItems));
        for (int k = 0; k < c.tableEntries; ++k)
            EXPECT_EQ(window.HiHatPatterns[k]->Mask, recordMask(k)) << k;
        const auto errors = boxTexts("ErrorBox");
        if (c.error)
            EXPECT_EQ(errors, std::vector<std::string>{c.error});
        else
            EXPECT_TRUE(errors.empty());
        EXPECT_EQ(boxTexts("LeftOutNotice").size(), c.leftOutNotice ? 1u : 0u);
        // The other libraries load whatever happened to this one.
        EXPECT_GE(window.SnarePatternCombo->count(), 24);
        // Start-up goes on: the default rhythm stands in the grid.
        EXPECT_EQ(rowText(window.PatternGrid, 0), "x x x x x x x x ");
    }
}

TEST_F(PatternsWindow, MissingSnareLibraryAfterAGoodHiHatLibrary)
{
    writeLibrary(HiHatLibraryFile, {0x11, 0x11, 0x00, 0x00});
    TMainForm& window = openWindow();
    EXPECT_EQ(items(window.HiHatPatternCombo), numberedNames(2));
    EXPECT_EQ(window.HiHatPatterns[0]->Mask, 0x1111);
    EXPECT_EQ(window.HiHatPatterns[1]->Mask, 0x0000);
    EXPECT_EQ(window.SnarePatternCombo->count(), 0);
    EXPECT_EQ(window.BassDrumPatternCombo->count(), 0);
    EXPECT_EQ(boxTexts("ErrorBox"),
              (std::vector<std::string>{
                  "Die Pattern-Datei \"Snare.Pat\" kann nicht geladen werden: Datei nicht gefunden",
                  "Die Pattern-Datei \"BassDrum.Pat\" kann nicht geladen werden: Datei nicht "
                  "gefunden"}));
}

namespace {

const std::string NotAFile = "Keine gewöhnliche Datei (ein Gerät, eine benannte Pipe oder ein Socket)";

std::string libraryError(const std::string& path, const std::string& text)
{
    return "Die Pattern-Datei \"" + path + "\" kann nicht geladen werden: " + text;
}

// share/beatloom in the user's data folder (the tests' private one): an installed data folder.
class InstalledLibraries {
public:
    InstalledLibraries() : folder_(fs::path(testsupport::usePrivateUserFolders().data) / "beatloom")
    {
        fs::create_directories(folder_);
    }
    ~InstalledLibraries() { fs::remove_all(folder_); }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    }

private:
    fs::path folder_;
};

}  // namespace

// A pipe or a device under a library's name is refused at start-up, without waiting for a
// writer, and the box names the file; the other libraries load and start-up goes on.
TEST_F(PatternsWindow, APipeOrADeviceAsALibraryIsRefusedWithoutWaiting)
{
    for (const char* kind : {"pipe", "/dev/zero"}) {
        SCOPED_TRACE(kind);
        TearDown();
        SetUp();
        copyShippedLibraries();
        const fs::path hiHat = folder_ / HiHatLibraryFile;
        fs::remove(hiHat);
        if (std::string(kind) == "pipe")
            ASSERT_EQ(::mkfifo(hiHat.c_str(), 0666), 0);
        else
            fs::create_symlink(kind, hiHat);
        testsupport::TimeLimit limit(std::chrono::seconds(20), "start-up with a pipe or a device as library");
        TMainForm& window = openWindow();
        EXPECT_EQ(boxTexts("ErrorBox"), std::vector<std::string>{libraryError(HiHatLibraryFile, NotAFile)});
        EXPECT_EQ(window.HiHatPatternCombo->count(), 0);
        EXPECT_GE(window.SnarePatternCombo->count(), 24);
        EXPECT_EQ(rowText(window.PatternGrid, 0), "x x x x x x x x ");
    }
}

// Libraries missing from the working directory are taken from the installed data folder; one
// in the working directory comes first; an error names the file where it was found.
TEST_F(PatternsWindow, LibrariesAreLookedForInTheWorkingDirectoryThenInTheInstalledDataFolder)
{
    InstalledLibraries installed;
    installed.write(HiHatLibraryFile, records(3));
    installed.write(SnareLibraryFile, records(5));
    std::vector<uint8_t> odd = records(2);
    odd.push_back(1);
    const std::string bassDrum = installed.write(BassDrumLibraryFile, odd);
    writeLibrary(SnareLibraryFile, records(9));   // the working directory's wins
    TMainForm& window = openWindow();
    EXPECT_EQ(items(window.HiHatPatternCombo), numberedNames(3));
    EXPECT_EQ(items(window.SnarePatternCombo), numberedNames(9));
    EXPECT_EQ(window.BassDrumPatternCombo->count(), 0);
    EXPECT_EQ(boxTexts("ErrorBox"),
              std::vector<std::string>{libraryError(bassDrum, "Lesen nach Dateiende (EOF)")});
}

// ---- choosing a pattern -------------------------------------------------------------------

TEST_F(PatternsWindow, ChoosingAPatternReplacesTheRowAndTheSelectorStaysAfterEdits)
{
    copyShippedLibraries();
    writeLibrary(HiHatLibraryFile, {0x11, 0x11, 0x00, 0x00, 0x0f, 0xf0});
    TMainForm& window = openWindow();
    clickCell(window.PatternGrid, 0, 1);   // an edit that the choice throws away
    pickItem(window.HiHatPatternCombo, 0);
    EXPECT_EQ(window.Rhythm->HiHatPattern, 0x1111);
    EXPECT_EQ(rowText(window.PatternGrid, 0), "x   x   x   x   ");
    clickCell(window.PatternGrid, 0, 2);
    EXPECT_EQ(window.Rhythm->HiHatPattern, 0x1115);
    EXPECT_EQ(window.HiHatPatternCombo->currentIndex(), 0);
    EXPECT_EQ(window.HiHatPatterns[0]->Mask, 0x1111) << "the library entry changed";
    pickItem(window.HiHatPatternCombo, 2);
    EXPECT_EQ(window.Rhythm->HiHatPattern, 0xf00f);
    EXPECT_EQ(rowText(window.PatternGrid, 0), "xxxx        xxxx");
    // Only its own row changes.
    EXPECT_EQ(window.Rhythm->SnarePattern, 0x1010);
    EXPECT_EQ(window.Rhythm->HiHatNote, 42);
}

TEST_F(PatternsWindow, TypingIntoASelectorWithNoMatchingItemChangesNothing)
{
    copyShippedLibraries();
    TMainForm& window = openWindow();
    QComboBox* selector = window.SnarePatternCombo;
    selector->setFocus();
    selector->lineEdit()->selectAll();
    QTest::keyClicks(selector->lineEdit(), "zz");
    QTest::keyClick(selector->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(window.Rhythm->SnarePattern, 0x1010);
    EXPECT_EQ(selector->count(), window.SnarePatternCombo->count());
    EXPECT_EQ(rowText(window.PatternGrid, 1), "    0       0   ");
}

TEST_F(PatternsWindow, ChoosingWhilePlayingSoundsFromTheNextStepWithoutRestartingTheBar)
{
    copyShippedLibraries();
    TMainForm& window = openWindow();
    int silence = -1;
    for (int k = 0; k < window.HiHatPatternCombo->count(); ++k)
        if (window.HiHatPatterns[k]->Mask == 0)
            silence = k;
    ASSERT_GE(silence, 0);

    const auto hiHat = noteOn(10, 42, 127);
    const auto bassDrum = noteOn(10, 36, 127);
    // Counts one kind of note sent after a moment; waits (generously) until `wanted` arrived.
    auto countAfter = [this](uint32_t message, uint64_t after, int wanted) {
        int count = 0;
        for (int waited = 0; waited < 5000; waited += 20) {
            count = 0;
            for (const auto& sent : device_->messages())
                count += sent.monotonicNs > after && sent.message == message;
            if (count >= wanted)
                break;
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

class StepGrid : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        copyShippedLibraries();
        window = &openWindow();
        grid = window->PatternGrid;
    }
    TMainForm* window = nullptr;
    TPatternGrid* grid = nullptr;
};

TEST_F(StepGrid, ClickTogglesTheStepAndRedrawsTheRow)
{
    clickCell(grid, 1, 0);
    EXPECT_EQ(window->Rhythm->SnarePattern, 0x1011);
    EXPECT_EQ(grid->cellText(1, 0).toStdString(), "0");
    EXPECT_EQ(rowText(grid, 1), "0   0       0   ");
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    clickCell(grid, 1, 0);
    EXPECT_EQ(window->Rhythm->SnarePattern, 0x1010);
    EXPECT_EQ(rowText(grid, 1), "    0       0   ");
    EXPECT_EQ(window->SnarePatternCombo->currentIndex(), 4) << "the selector follows grid edits";
}

TEST_F(StepGrid, DoubleClickTogglesOnce)
{
    // Through the window system, which turns the second press into the double-click.
    QWindow* system = grid->window()->windowHandle();
    ASSERT_NE(system, nullptr);
    const QPoint inWindow = grid->viewport()->mapTo(grid->window(), cellCenter(grid, 2, 3));
    QTest::mouseDClick(system, Qt::LeftButton, {}, inWindow);
    QApplication::processEvents();
    EXPECT_EQ(window->Rhythm->BassDrumPattern, 0x1119);
    EXPECT_EQ(grid->cellText(2, 3).toStdString(), "/");
}

TEST_F(StepGrid, PressDragReleaseTogglesOnlyThePressedCell)
{
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, cellCenter(grid, 0, 2));
    QTest::mouseMove(grid->viewport(), cellCenter(grid, 1, 6));
    QTest::mouseMove(grid->viewport(), cellCenter(grid, 2, 9));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cellCenter(grid, 2, 9));
    EXPECT_EQ(window->Rhythm->HiHatPattern, 0x5551);
    EXPECT_EQ(window->Rhythm->SnarePattern, 0x1010);
    EXPECT_EQ(window->Rhythm->BassDrumPattern, 0x1111);
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(grid->currentColumn(), 2);
}

TEST_F(StepGrid, RightButtonAndRangeSelectionLeaveTheStepsAlone)
{
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, cellCenter(grid, 1, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, cellCenter(grid, 2, 5));
    QTest::keyClick(grid, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(window->Rhythm->HiHatPattern, 0x5555);
    EXPECT_EQ(window->Rhythm->SnarePattern, 0x1010);
    EXPECT_EQ(window->Rhythm->BassDrumPattern, 0x1111);
}

TEST_F(StepGrid, EachKeyThatMovesTheCurrentCellTogglesTheCellMovedTo)
{
    grid->setFocus();
    ASSERT_EQ(grid->currentRow(), 0);
    ASSERT_EQ(grid->currentColumn(), 0);
    for (int press = 0; press < 4; ++press)
        QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(window->Rhythm->HiHatPattern, 0x5555 ^ 0x001e);
    EXPECT_EQ(rowText(grid, 0), "xx x  x x x x x ");

    struct Move {
        Qt::Key key;
        int row, column;   // where the current cell lands
    };
    const Move moves[] = {
        {Qt::Key_End, 0, 15}, {Qt::Key_Down, 1, 15}, {Qt::Key_Home, 1, 0},
        {Qt::Key_PageDown, 4, 0}, {Qt::Key_PageUp, 0, 0}, {Qt::Key_Up, 0, 0},
    };
    uint16_t expected[TPatternGrid::Rows] = {static_cast<uint16_t>(0x5555 ^ 0x001e), 0x1010, 0x1111, 0, 0};
    for (const Move& move : moves) {
        const int row = grid->currentRow(), column = grid->currentColumn();
        QTest::keyClick(grid, move.key);
        SCOPED_TRACE(QTest::toString(move.key));
        ASSERT_EQ(grid->currentRow(), move.row);
        ASSERT_EQ(grid->currentColumn(), move.column);
        if (move.row != row || move.column != column)
            expected[move.row] ^= static_cast<uint16_t>(1u << move.column);
        EXPECT_EQ(window->Rhythm->HiHatPattern, expected[0]);
        EXPECT_EQ(window->Rhythm->SnarePattern, expected[1]);
        EXPECT_EQ(window->Rhythm->Accomp2Pattern, expected[4]);
    }
}

TEST_F(StepGrid, AccompanimentRowsTakeStepsWithoutAnInstrument)
{
    ASSERT_EQ(window->Accomp1Combo->currentText(), "no Instrument");
    clickCell(grid, 3, 7);
    clickCell(grid, 4, 15);
    EXPECT_EQ(window->Rhythm->Accomp1Pattern, 0x0080);
    EXPECT_EQ(window->Rhythm->Accomp2Pattern, 0x8000);
    EXPECT_EQ(rowText(grid, 3), "       ^        ");
    EXPECT_EQ(rowText(grid, 4), "               ^");
}

TEST_F(StepGrid, BeginnerLevelKeepsTheAccompanimentRowsOutOfReach)
{
    clickCell(grid, 3, 1);
    window->findChild<QAction*>("Beginner1")->trigger();
    QApplication::processEvents();

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(cellCenter(grid, 2, 4).x(), grid->height() - 1));
    grid->setFocus();
    clickCell(grid, 2, 4);   // the bass drum row still toggles: 0x1111 -> 0x1101
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Down})
        QTest::keyClick(grid, key);
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_LE(grid->currentRow(), 2);
    EXPECT_EQ(window->Rhythm->Accomp1Pattern, 0x0002);
    EXPECT_EQ(window->Rhythm->Accomp2Pattern, 0);
    // Drawing a cut-off row still stores its texts; they show when five rows return.
    window->fillPatternGrid(0x8001, 4);
    window->findChild<QAction*>("Experienced1")->trigger();
    EXPECT_EQ(rowText(grid, 3), " ^              ");
    EXPECT_EQ(rowText(grid, 4), "^              ^");
}

}  // namespace
