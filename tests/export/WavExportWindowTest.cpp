// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/MainWindow.h"

#include "engine/Rhythm.h"
#include "export/PatternWavFile.h"
#include "ownpatterns/ProgramSettings.h"

#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>

using namespace testsupport;

namespace {

class WavExportWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        copyShippedLibraries();
        start();
    }

    testsupport::ScratchFolder folder;

    ModalDriver::Step answerBars(int bars, QString* title = nullptr, int* offered = nullptr) {
        return [=](QWidget* w) {
            auto* dialog = qobject_cast<QInputDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            if (title) *title = dialog->windowTitle();
            if (offered) *offered = dialog->intValue();
            dialog->setIntValue(bars);
            dialog->accept();
        };
    }

    // The render goes on after the command; it has ended when the item can be chosen again.
    void waitForTheRender(const ModalDriver& driver) {
        const bool ended = QTest::qWaitFor(
            [&] {
                return form->PatternWavExport1->isEnabled() && driver.done() &&
                       QApplication::activeModalWidget() == nullptr;
            },
            120000);
        ASSERT_TRUE(ended) << "the render did not end";
    }
};

}   // namespace

TEST_F(WavExportWindowTest, TheItemStandsBelowTheMidiExportAndWritesWhatThePlayerPlays) {
    const QList<QAction*> items = form->Datei1->actions();
    EXPECT_EQ(items.indexOf(form->PatternExport1), items.indexOf(form->Export1) + 1);
    EXPECT_EQ(items.indexOf(form->PatternWavExport1), items.indexOf(form->PatternExport1) + 1);
    EXPECT_EQ(items.indexOf(form->Ende), items.indexOf(form->PatternWavExport1) + 1);
    EXPECT_EQ(form->PatternWavExport1->text(), "Pattern als &WAV-Datei exportieren...");

    form->Swing601->trigger();
    form->CheckBox1->setChecked(true);
    form->TempoSpin->setValue(100);
    QString title;
    int offered = 0;
    {
        ModalDriver driver;
        driver.then(QStringLiteral("PatternBarsDialog"), answerBars(2, &title, &offered));
        driver.then(QStringLiteral("PatternWavExportSave"), chooseFile(folder.file("groove")));
        driver.tolerate(QStringLiteral("PatternWavProgress"));   // a slow machine may show it
        run(form->PatternWavExport1);
        waitForTheRender(driver);
    }
    EXPECT_EQ(title, "Pattern als WAV-Datei exportieren");
    EXPECT_EQ(offered, 4);
    EXPECT_EQ(form->PatternExportBars, 2);
    // the default extension is added; the file is the one the model renders for these choices
    const auto written = readBytes(folder.file("groove.wav"));
    ASSERT_GT(written.size(), std::size_t(WavHeaderBytes));
    EXPECT_EQ(std::string(written.begin(), written.begin() + 4), "RIFF");
    const std::string expected = folder.file("expected.wav");
    ASSERT_TRUE(writePatternWavFile(expected, *form->Rhythm,
                                    {.bars = 2, .click = true, .groove = {60, false, false}}));
    EXPECT_TRUE(written == readBytes(expected)) << "not what the player plays";
    programSettings().remove(QStringLiteral("Groove"));   // the next window starts straight
}

TEST_F(WavExportWindowTest, CancelWhilePlayingLeavesNoFileAndKeepsTheEarlierOne) {
    const std::string path = folder.file("kept.wav");
    testsupport::writeBytes(path, std::vector<std::uint8_t>(100, 0x55));
    form->TempoSpin->setValue(45);   // 64 bars take a while to render
    click(form->BitBtn1);
    bool playedOn = false;
    {
        ModalDriver driver;
        driver.then(QStringLiteral("PatternBarsDialog"), answerBars(64));
        driver.then(QStringLiteral("PatternWavExportSave"), chooseFile(path));
        driver.then(QStringLiteral("QMessageBox"), pressButton(QMessageBox::Yes));   // overwrite?
        driver.then(QStringLiteral("PatternWavProgress"), [&](QWidget* w) {
            auto* dialog = qobject_cast<QProgressDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            // playback goes on behind the dialog: the step counter moves
            const QString count = form->Label1->text();
            playedOn = QTest::qWaitFor([&] { return form->Label1->text() != count; }, 5000);
            auto* cancel = dialog->findChild<QPushButton*>();
            ASSERT_NE(cancel, nullptr);
            EXPECT_EQ(cancel->text(), "Abbrechen");
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        run(form->PatternWavExport1);
        waitForTheRender(driver);
    }
    EXPECT_TRUE(playedOn);
    EXPECT_EQ(readBytes(path), std::vector<std::uint8_t>(100, 0x55));
    EXPECT_EQ(testsupport::filesIn(folder.path), std::vector<std::string>{"kept.wav"});
}
