// SPDX-License-Identifier: GPL-3.0-or-later
// Every command of the window that writes a file, when the write fails: the error shows the run
// time's text, the file it was to replace stays whole, nothing is left beside it, and unsaved own
// patterns stay unsaved.
#include "tests/support/FullDisk.h"
#include "tests/support/MainWindow.h"

#include "ui/WavExportDialog.h"

#include <QInputDialog>
#include <QSpinBox>

#include <cstdio>
#include <filesystem>

#include <sys/stat.h>

using namespace testsupport;

namespace {

struct Command {
    const char* what;
    QAction* TMainForm::*item;
    const char* saveDialog;
    const char* extension;
    const char* barsDialog;   // where the pattern's exports ask for the bars, nullptr: nothing asked
    bool inTheBackground;     // the error comes after the command, and names the file
};

const Command commands[] = {
    {"own patterns", &TMainForm::Save1, "PrefSave", ".prf", nullptr, false},
    {"tempo as MIDI file", &TMainForm::Export1, "ExportSave", ".mid", nullptr, false},
    {"pattern as MIDI file", &TMainForm::PatternExport1, "PatternExportSave", ".mid", "PatternBarsDialog",
     false},
    {"pattern as WAV file", &TMainForm::PatternWavExport1, "PatternWavExportSave", ".wav", "PatternWavDialog",
     true},
};

class SaveCommandsWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        writeSmallLibraries();
        start();
        // more than one record of own patterns, so that a file of them needs more than a block
        for (int i = 0; i < 20; ++i) addPattern(QString::number(i));
        ASSERT_FALSE(form->Saved);
    }

    // Runs the command onto an earlier file at `target`, answers its dialogs, the question
    // whether to replace the file and the error box; the error's text.
    QString failToReplace(const Command& command, const std::string& target) {
        QString error;
        ModalDriver driver;
        if (command.barsDialog)
            driver.then(QString::fromLatin1(command.barsDialog), [](QWidget* w) {
                if (auto* wav = qobject_cast<WavExportDialog*>(w)) {
                    wav->BarsSpin->setValue(64);
                    QTest::keyClick(wav, Qt::Key_Return);
                    return;
                }
                auto* dialog = qobject_cast<QInputDialog*>(w);
                ASSERT_NE(dialog, nullptr);
                dialog->setIntValue(64);
                dialog->accept();
            });
        driver.then(QString::fromLatin1(command.saveDialog), chooseFile(target));
        driver.then(QStringLiteral("QMessageBox"), pressButton(QMessageBox::Yes));   // replace?
        driver.then(QStringLiteral("ErrorBox"), pressButton(QMessageBox::Ok, &error));
        driver.tolerate(QStringLiteral("PatternWavProgress"));   // a slow machine may show it
        run(form->*command.item);
        if (command.inTheBackground) {
            EXPECT_TRUE(waitFor([&] { return driver.done() && (form->*command.item)->isEnabled(); }, 60000))
                << "the render did not end";
        }
        return error;
    }
};

}   // namespace

TEST_F(SaveCommandsWindowTest, AFailedWriteKeepsTheEarlierFileWhole) {
    ScratchFolder scratch;
    const struct {
        const char* what;
        bool fullDisk;   // else a folder that may not be written, as an ordinary user
        const char* text;
    } failures[] = {
        {"a folder that may not be written", false, "Dateizugriff verweigert"},
        {"a full disk", true, "Kapazität des Datenträgers erschöpft"},
    };
    for (const auto& failure : failures) {
        if (failure.fullDisk && tinyFileSystem.empty()) {
            std::printf("no small file system can be mounted here (needs root): no full disk\n");
            continue;
        }
        for (const Command& command : commands) {
            SCOPED_TRACE(testing::Message() << command.what << ", " << failure.what);
            const std::string folder = failure.fullDisk
                                           ? tinyFileSystem
                                           : scratch.file(std::string("ro-") + command.saveDialog);
            const std::string name = std::string("old") + command.extension;
            const std::string target = folder + "/" + name;
            const std::vector<uint8_t> earlier(33, 0x55);
            if (!failure.fullDisk) std::filesystem::create_directory(folder);
            writeBytes(target, earlier);
            QString error;
            if (failure.fullDisk) {
                DiskFiller filler(folder);
                error = failToReplace(command, target);
            } else {
                ::chmod(target.c_str(), 0666);   // the file may be written, its folder not
                ::chmod(folder.c_str(), 0555);
                AsUnprivileged unprivileged;
                error = failToReplace(command, target);
            }
            const QString file = command.inTheBackground ? QString::fromStdString(target) + "\n" : QString();
            EXPECT_EQ(error, file + QString::fromUtf8(failure.text));
            EXPECT_EQ(readBytes(target), earlier);
            EXPECT_EQ(filesIn(folder), std::vector<std::string>{name});
            EXPECT_FALSE(form->Saved);
            if (failure.fullDisk) std::filesystem::remove(target);
        }
    }
}
