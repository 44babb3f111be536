// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/ownpatterns/MainWindowFixture.h"

#include "engine/Rhythm.h"
#include "export/TempoMidiFile.h"
#include "tests/platform/FileTestSupport.h"

#include "export/PatternMidiFile.h"
#include "ownpatterns/ProgramSettings.h"

#include <algorithm>

#include <QCheckBox>
#include <QInputDialog>
#include <QMenu>
#include <QSpinBox>

using namespace widgettest;
using testsupport::readBytes;

namespace {

class ExportWindowTest : public MainWindowTest {
protected:
    testsupport::ScratchFolder folder;
};

}  // namespace

TEST_F(ExportWindowTest, TheCommandStandsAboveTheExitInTheFileMenu)
{
    const QList<QAction*> items = form->Datei1->actions();
    const auto exportAt = items.indexOf(form->Export1);
    ASSERT_GE(exportAt, 0);
    EXPECT_EQ(form->Export1->text(), "MIDI-Datei &exportieren...");
    EXPECT_LT(exportAt, items.indexOf(form->Ende));
}

TEST_F(ExportWindowTest, PatternExportWritesTheChosenBarsWithTheClickAsSet)
{
    const QList<QAction*> items = form->Datei1->actions();
    EXPECT_EQ(items.indexOf(form->PatternExport1), items.indexOf(form->Export1) + 1);

    form->CheckBox1->setChecked(true);
    int offered = 0;
    const std::string path = folder.file("groove.mid");
    {
        ModalDriver driver;
        driver.then(QStringLiteral("PatternBarsDialog"), [&](QWidget* w) {
            auto* dialog = qobject_cast<QInputDialog*>(w);
            offered = dialog->intValue();
            dialog->setIntValue(2);
            dialog->accept();
        });
        driver.then(QStringLiteral("PatternExportSave"), chooseFile(path));
        run(form->PatternExport1);
    }
    EXPECT_EQ(offered, 4);
    const auto bytes = readBytes(path);
    ASSERT_GT(bytes.size(), 22u);
    // the default rhythm with the click: 2 bars, first step click, hi-hat and bass drum
    const auto file = patternMidiFile(*form->Rhythm, {.bars = 2, .click = true});
    EXPECT_EQ(bytes, file);
    EXPECT_EQ(form->PatternExportBars, 2);
}

TEST_F(ExportWindowTest, PatternExportPlaysTheGrooveChosenAtTheTempoThatPlays)
{
    form->Swing601->trigger();
    form->BetonungAufEins1->trigger();
    form->CheckBox1->setChecked(true);
    // A recalled own pattern from elsewhere: the control runs at 180, Tempo holds the file's.
    form->TempoSpin->setValue(180);
    form->Rhythm->Tempo = 65535;
    const std::string path = folder.file("swing.mid");
    {
        ModalDriver driver;
        driver.then(QStringLiteral("PatternBarsDialog"), [](QWidget* w) {
            auto* dialog = qobject_cast<QInputDialog*>(w);
            dialog->setIntValue(1);
            dialog->accept();
        });
        driver.then(QStringLiteral("PatternExportSave"), chooseFile(path));
        run(form->PatternExport1);
    }
    TRhythm atTheControl = *form->Rhythm;
    atTheControl.Tempo = 180;
    const auto expected =
        patternMidiFile(atTheControl, {.bars = 1, .click = true, .groove = {60, false, true}});
    EXPECT_EQ(readBytes(path), expected);
    // 333333 us a quarter: 05 16 15
    const std::vector<std::uint8_t> tempo = {0xFF, 0x51, 0x03, 0x05, 0x16, 0x15};
    EXPECT_NE(std::search(expected.begin(), expected.end(), tempo.begin(), tempo.end()), expected.end());
    programSettings().remove(QStringLiteral("Groove"));   // the next window starts straight
}

TEST_F(ExportWindowTest, ExportsTheTempoAndReplacesAnEarlierFile)
{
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
    EXPECT_EQ(second, (std::vector<std::uint8_t>{0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,
                                                 0x01, 0x00, 0x04, 0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x0B,
                                                 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00}));
    EXPECT_EQ(testsupport::filesIn(folder.path), std::vector<std::string>{"song.mid"});
}

TEST_F(ExportWindowTest, CancelledDialogCreatesNoFile)
{
    ModalDriver driver;
    driver.then(QStringLiteral("ExportSave"), cancelDialog());
    run(form->Export1);
    EXPECT_TRUE(testsupport::filesIn(folder.path).empty());
}

TEST_F(ExportWindowTest, TempoZeroSaysWhyAndWritesNothing)
{
    form->Rhythm->Tempo = 0;   // only a recalled own pattern from elsewhere brings it
    QString text;
    ModalDriver driver;
    driver.then(QStringLiteral("ExportNotice"), pressButton(QMessageBox::Ok, &text));
    run(form->Export1);
    EXPECT_EQ(text, QString::fromUtf8(ZeroTempoMessage));
    EXPECT_TRUE(testsupport::filesIn(folder.path).empty());
}

TEST_F(ExportWindowTest, AFailedExportShowsTheErrorAndKeepsTheEarlierFile)
{
    if (testsupport::tinyFileSystem.empty())
        GTEST_SKIP() << "no small file system can be mounted here (needs root)";
    const std::string path = testsupport::tinyFileSystem + "/kept.mid";
    testsupport::writeBytes(path, std::vector<std::uint8_t>(33, 0x55));
    QString error;
    {
        testsupport::DiskFiller filler(testsupport::tinyFileSystem);
        ModalDriver driver;
        driver.then(QStringLiteral("ExportSave"), chooseFile(path));
        driver.then(QStringLiteral("QMessageBox"), pressButton(QMessageBox::Yes));
        driver.then(QStringLiteral("ErrorBox"), pressButton(QMessageBox::Ok, &error));
        run(form->Export1);
    }
    EXPECT_EQ(error, "Kapazität des Datenträgers erschöpft");
    EXPECT_EQ(readBytes(path), std::vector<std::uint8_t>(33, 0x55));
    EXPECT_EQ(testsupport::filesIn(testsupport::tinyFileSystem), std::vector<std::string>{"kept.mid"});
    std::filesystem::remove(path);
}
