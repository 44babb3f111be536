// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/MainWindow.h"
#include "tests/support/ThreadStall.h"

#include "engine/Rhythm.h"
#include "export/PatternWavFile.h"
#include "look/ProgramSettings.h"
#include "ui/WavExportDialog.h"

#include <QCheckBox>
#include <QComboBox>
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
        programSettings().remove(QStringLiteral("WavExport"));
        copyShippedLibraries();
        start();
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        programSettings().remove(QStringLiteral("WavExport"));
    }

    testsupport::ScratchFolder folder;

    // What the dialog offered, and the choices made in it.
    struct Choice {
        int bars = 4;
        WavFormat format;
    };
    ModalDriver::Step answer(Choice choice, QString* title = nullptr, Choice* offered = nullptr) {
        return [=](QWidget* w) {
            auto* dialog = qobject_cast<WavExportDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            if (title) *title = dialog->windowTitle();
            if (offered) *offered = {dialog->BarsSpin->value(), dialog->format()};
            dialog->BarsSpin->setValue(choice.bars);
            pickItem(dialog->RateBox, dialog->RateBox->findData(choice.format.sampleRate));
            pickItem(dialog->DepthBox, dialog->DepthBox->findData(choice.format.bits));
            if (dialog->SeamlessBox->isChecked() != choice.format.seamless) {
                dialog->SeamlessBox->setFocus();
                QTest::keyClick(dialog->SeamlessBox, Qt::Key_Space);
            }
            QTest::keyClick(dialog, Qt::Key_Return);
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
    Choice offered;
    const Choice chosen{2, {48000, 24, false}};
    {
        ModalDriver driver;
        driver.then(QStringLiteral("PatternWavDialog"), answer(chosen, &title, &offered));
        driver.then(QStringLiteral("PatternWavExportSave"), chooseFile(folder.file("groove")));
        driver.tolerate(QStringLiteral("PatternWavProgress"));   // a slow machine may show it
        run(form->PatternWavExport1);
        waitForTheRender(driver);
    }
    EXPECT_EQ(title, "Pattern als WAV-Datei exportieren");
    // first the defaults: 44.1 kHz, 16 bits, a seamless loop
    EXPECT_EQ(offered.bars, 4);
    EXPECT_EQ(offered.format.sampleRate, 44100);
    EXPECT_EQ(offered.format.bits, 16);
    EXPECT_TRUE(offered.format.seamless);
    EXPECT_EQ(form->PatternExportBars, 2);
    // the default extension is added; the file is the one the model renders for these choices
    const auto written = readBytes(folder.file("groove.wav"));
    ASSERT_GT(written.size(), std::size_t(WavHeaderBytes));
    EXPECT_EQ(std::string(written.begin(), written.begin() + 4), "RIFF");
    const std::string expected = folder.file("expected.wav");
    ASSERT_TRUE(writePatternWavFile(expected, *form->Rhythm,
                                    {.bars = 2, .click = true, .groove = {60, false, false}}, chosen.format));
    EXPECT_TRUE(written == readBytes(expected)) << "not what the player plays";
    programSettings().remove(QStringLiteral("Groove"));   // the next window starts straight

    // the format chosen is offered again by a window started anew; a cancel writes nothing
    DestroyWindows();
    start();
    {
        ModalDriver driver;
        driver.then(QStringLiteral("PatternWavDialog"), [&](QWidget* w) {
            auto* dialog = qobject_cast<WavExportDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            offered = {dialog->BarsSpin->value(), dialog->format()};
            dialog->reject();
        });
        run(form->PatternWavExport1);
        EXPECT_TRUE(driver.done());
    }
    EXPECT_EQ(offered.format.sampleRate, 48000);
    EXPECT_EQ(offered.format.bits, 24);
    EXPECT_FALSE(offered.format.seamless);
    EXPECT_EQ(testsupport::filesIn(folder.path), (std::vector<std::string>{"expected.wav", "groove.wav"}));
}

// What the dialog cannot offer, from a settings file made elsewhere, gives the defaults.
TEST_F(WavExportWindowTest, StoredChoicesTheDialogDoesNotOfferGiveTheDefaults) {
    const QVariant stored[][3] = {
        {22050, 32, QStringLiteral("ja")},
        {QStringLiteral("viel"), QStringLiteral(""), 7},
    };
    for (const auto& values : stored) {
        QSettings settings = programSettings();
        settings.setValue(QStringLiteral("WavExport/SampleRate"), values[0]);
        settings.setValue(QStringLiteral("WavExport/Bits"), values[1]);
        settings.setValue(QStringLiteral("WavExport/Seamless"), values[2]);
        settings.sync();
        const WavFormat format = WavExportDialog::storedFormat();
        EXPECT_EQ(format.sampleRate, 44100);
        EXPECT_EQ(format.bits, 16);
        EXPECT_TRUE(format.seamless);
    }
}

TEST_F(WavExportWindowTest, CancelWhilePlayingLeavesNoFileAndKeepsTheEarlierOne) {
    const std::string path = folder.file("kept.wav");
    testsupport::writeBytes(path, std::vector<std::uint8_t>(100, 0x55));
    // 64 full bars at the slowest tempo, every row on every step
    form->TempoSpin->setValue(45);
    TRhythm& rhythm = *form->Rhythm;
    for (std::uint16_t* mask : {&rhythm.HiHatPattern, &rhythm.SnarePattern, &rhythm.BassDrumPattern,
                                &rhythm.Accomp1Pattern, &rhythm.Accomp2Pattern})
        *mask = 0xFFFF;
    form->Rhythm->Accomp1Note = 49;
    form->Rhythm->Accomp2Note = 57;
    click(form->BitBtn1);
    bool playedOn = false;
    {
        ModalDriver driver;
        driver.then(QStringLiteral("PatternWavDialog"), answer({64, {48000, 24, false}}));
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
        // The render would end before its progress shows on a fast machine: held up as a busy
        // one holds it, it is still under way when the dialog comes.
        testsupport::ThreadStall stall("wav-export", std::chrono::milliseconds(2000));
        run(form->PatternWavExport1);
        waitForTheRender(driver);
        EXPECT_TRUE(stall.stalled());
    }
    EXPECT_TRUE(playedOn);
    EXPECT_EQ(readBytes(path), std::vector<std::uint8_t>(100, 0x55));
    EXPECT_EQ(testsupport::filesIn(folder.path), std::vector<std::string>{"kept.wav"});
}
