// SPDX-License-Identifier: GPL-3.0-or-later
// The own-pattern commands driven through the real main window: the list and its buttons, the
// name dialog, recall, saving and loading, and where the file dialogs open.
#include "engine/Rhythm.h"
#include "engine/Transport.h"
#include "ownpatterns/PreferredCompanion.h"
#include "ownpatterns/PreferredFile.h"
#include "tests/support/MainWindow.h"
#include "tests/support/TimeLimit.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <sys/stat.h>
#include <filesystem>
#include <optional>

using namespace testsupport;

namespace {

class OwnPatternsWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        copyShippedLibraries();
        start();
    }

    ScratchFolder folder;   // where the lists are saved

    void save(const std::string& path) {
        ModalDriver driver;
        driver.then(QStringLiteral("PrefSave"), chooseFile(path));
        run(form->Save1);
    }
    // Loads `path`; returns the error box's text, empty when none came.
    QString load(const std::string& path, bool answersCreate = false, bool fails = false) {
        QString error;
        ModalDriver driver;
        if (!form->Saved)   // the changes are let go, as a load once did without asking
            driver.then(QStringLiteral("UnsavedQuestion"), pressButton(QMessageBox::No));
        driver.then(QStringLiteral("PrefOpen"), chooseFile(path));
        if (answersCreate) driver.then(QStringLiteral("CreateQuestion"), pressButton(QMessageBox::Yes));
        if (fails || !std::filesystem::is_regular_file(path) || std::filesystem::file_size(path) % 288 != 0)
            driver.then(QStringLiteral("ErrorBox"), pressButton(QMessageBox::Ok, &error));
        run(form->Load1);
        return error;
    }
};

}   // namespace

TEST_F(OwnPatternsWindowTest, ButtonsShowTheirCaptionsHintsAndStartState) {
    EXPECT_EQ(form->SpeedButton4->text(), "&+");
    EXPECT_EQ(form->SpeedButton4->toolTip(), "Liste um Pattern erweitern");
    EXPECT_EQ(form->SpeedButton6->toolTip(), "Pattern aktualisieren");
    EXPECT_EQ(form->SpeedButton5->toolTip(), "Pattern löschen");
    EXPECT_TRUE(form->SpeedButton4->isEnabled());
    EXPECT_FALSE(form->SpeedButton6->isEnabled());
    EXPECT_FALSE(form->SpeedButton5->isEnabled());
    for (QToolButton* b : {form->SpeedButton4, form->SpeedButton6, form->SpeedButton5}) {
        const QIcon icon = b->icon();
        EXPECT_FALSE(icon.isNull());
        EXPECT_NE(icon.pixmap(9, QIcon::Normal).toImage(), icon.pixmap(9, QIcon::Disabled).toImage());
    }
    EXPECT_TRUE(form->Saved);
}

TEST_F(OwnPatternsWindowTest, TheNameDialogIsLaidOutAndClosesOnlyByItsButtons) {
    EXPECT_EQ(Form2->windowTitle(), "Preferred Pattern");
    EXPECT_EQ(Form2->size(), QSize(322, 76));
    EXPECT_EQ(Form2->PatternDesc->text(), "Pattern Beschreibung:");
    EXPECT_EQ(Form2->Button2->text(), "Übernehmen");
    EXPECT_EQ(Form2->Button1->text(), "Abbrechen");
    EXPECT_EQ(Form2->PatternName->geometry(), QRect(160, 7, 153, 24));

    int result = -1;
    bool stillOpenAfterEnter = false;
    auto open = [&](ModalDriver::Step step) {
        ModalDriver driver;
        driver.then(QStringLiteral("Form2"), std::move(step));
        run([&] { result = Form2->exec(); });
    };
    open([&](QWidget*) {
        EXPECT_TRUE(Form2->PatternName->text().isEmpty());   // cleared on every opening
        QTest::keyClicks(Form2->PatternName, QStringLiteral("abc"));
        QTest::keyClick(Form2->PatternName, Qt::Key_Return);
        stillOpenAfterEnter = Form2->isVisible();
        QTest::mouseClick(Form2->Button2, Qt::LeftButton);
    });
    EXPECT_TRUE(stillOpenAfterEnter);
    EXPECT_EQ(result, 1);
    open([&](QWidget*) { QTest::mouseClick(Form2->Button1, Qt::LeftButton); });
    EXPECT_EQ(result, 2);
    open([&](QWidget*) {
        EXPECT_TRUE(Form2->PatternName->text().isEmpty());
        QTest::keyClick(Form2, Qt::Key_Escape);
    });
    EXPECT_EQ(result, 2);
    open([&](QWidget*) { Form2->close(); });   // the system menu's close
    EXPECT_EQ(result, 2);
}

TEST_F(OwnPatternsWindowTest, AddingDeletingAndRecallingThroughTheList) {
    addPattern("A");
    addPattern("B");
    form->TempoSpin->setValue(150);
    addPattern("C");
    EXPECT_EQ(items(), QStringList({"A", "B", "C"}));
    EXPECT_TRUE(form->SpeedButton5->isEnabled());
    EXPECT_TRUE(form->SpeedButton6->isEnabled());
    EXPECT_FALSE(form->Saved);

    highlight(2);
    click(form->SpeedButton5);
    EXPECT_EQ(items(), QStringList({"A", "C"}));
    EXPECT_EQ(table()[1]->Name, "A");
    EXPECT_EQ(table()[2]->Name, "C");
    EXPECT_EQ(table()[3], nullptr);

    form->TempoSpin->setValue(100);
    doubleClickItem(2);
    EXPECT_EQ(form->TempoSpin->value(), 150);
    EXPECT_EQ(form->Rhythm->Tempo, 150);
}

// "Abbrechen" in the name dialog is a cancelled add; what a cancelled add leaves is the list's rule.
TEST_F(OwnPatternsWindowTest, CancelledAddLeavesEverything) {
    ModalDriver driver;
    driver.then(QStringLiteral("Form2"), [](QWidget*) { QTest::mouseClick(Form2->Button1, Qt::LeftButton); });
    click(form->SpeedButton4);
    EXPECT_TRUE(driver.done());
    EXPECT_TRUE(items().isEmpty());
}

TEST_F(OwnPatternsWindowTest, WithoutAHighlightTheTopVisibleRowIsUsed) {
    for (int i = 1; i <= 30; ++i) addPattern(QString::number(i));
    form->PatternList->clearSelection();
    form->PatternList->scrollToItem(form->PatternList->topLevelItem(29));
    QTreeWidgetItem* top = form->PatternList->itemAt(QPoint(1, 1));
    ASSERT_NE(top, nullptr);
    const QString topText = top->text(0);
    ASSERT_NE(topText, "1");
    click(form->SpeedButton5);
    EXPECT_FALSE(items().contains(topText));
    EXPECT_EQ(items().size(), 29);

    // with no highlight, a double click beside the items recalls the item in the top visible row
    form->PatternList->clearSelection();
    TPreferred* topEntry =
        table()[form->PatternList->indexOfTopLevelItem(form->PatternList->itemAt(QPoint(1, 1))) + 1];
    ASSERT_NE(topEntry, nullptr);
    topEntry->Tempo = 61;
    const QRect last = form->PatternList->visualItemRect(form->PatternList->topLevelItem(28));
    doubleClickAt(QPoint(5, last.bottom() + 5));
    EXPECT_EQ(form->Rhythm->Tempo, 61);
}

TEST_F(OwnPatternsWindowTest, AClickBesideTheItemsKeepsTheHighlight) {
    for (int tempo : {61, 62, 63}) {
        form->TempoSpin->setValue(tempo);
        addPattern(QString::number(tempo));
    }
    const QRect last = form->PatternList->visualItemRect(form->PatternList->topLevelItem(2));
    const QPoint beside(5, last.bottom() + 20);
    highlight(2);

    doubleClickAt(beside);
    EXPECT_EQ(form->Rhythm->Tempo, 62);
    QTest::mouseClick(form->PatternList->viewport(), Qt::LeftButton, {}, beside);
    form->TempoSpin->setValue(100);
    click(form->SpeedButton6);
    EXPECT_EQ(table()[2]->Tempo, 100);
    EXPECT_EQ(table()[1]->Tempo, 61);
    QTest::mouseClick(form->PatternList->viewport(), Qt::LeftButton, {}, beside);
    click(form->SpeedButton5);
    EXPECT_EQ(items(), QStringList({"61", "63"}));

    // Ctrl with a click or Space on the highlighted item keeps it highlighted too
    QTreeWidgetItem* second = form->PatternList->topLevelItem(1);
    highlight(2);
    QTest::mouseClick(form->PatternList->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      form->PatternList->visualItemRect(second).center());
    EXPECT_TRUE(second->isSelected());
    highlight(2);
    QTest::keyClick(form->PatternList, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(second->isSelected());
    click(form->SpeedButton5);
    EXPECT_EQ(items(), QStringList({"61"}));
}

TEST_F(OwnPatternsWindowTest, RecallSetsNotesAndSelectorsButNotThePatternSelectors) {
    addPattern("mine");
    TPreferred& e = *table()[1];
    e.HiHatPattern = 0x0F0F;
    e.Accomp1Pattern = 0x00FF;
    e.HiHatInstrument = 7;
    e.Accomp1Instrument = 15;
    e.SnareInstrument = 40;   // outside the table: the row keeps its note and selector
    e.HiHatPatternIndex = 3;
    form->Saved = true;
    doubleClickItem(1);
    EXPECT_EQ(form->Rhythm->HiHatPattern, 0x0F0F);
    EXPECT_EQ(form->Rhythm->Accomp1Pattern, 0x00FF);
    EXPECT_EQ(form->Rhythm->HiHatNote, 46);
    EXPECT_EQ(form->Rhythm->Accomp1Note, 56);
    EXPECT_EQ(form->Rhythm->SnareNote, 38);
    EXPECT_EQ(form->HiHat->Combo->currentIndex(), 7);
    EXPECT_EQ(form->Accomp1->Combo->currentIndex(), 15);
    EXPECT_EQ(form->SnareDrum->Combo->currentIndex(), 1);
    EXPECT_EQ(form->HiHatPatternCombo->currentIndex(), 1);
    EXPECT_TRUE(form->Saved);
}

// The tempo control shows a recalled tempo within its range, and its handler plays what it
// shows, but only when the value changed; Tempo keeps the entry's own value.
TEST_F(OwnPatternsWindowTest, RecallOfATempoGoesThroughTheControl) {
    addPattern("recalled");
    const struct {
        std::uint16_t stored;
        int control;
        double interval;
    } cases[] = {
        {20, 45, 1875.0 / 45},
        {200, 180, 1875.0 / 180},
        {180, 180, 1875.0 / 120},   // the control shows 180 already: its handler does not run
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        form->TempoSpin->setValue(c.stored == 180 ? 180 : 120);
        form->Rhythm->SetTempo(120);   // what plays, whatever the control shows
        table()[1]->Tempo = c.stored;
        doubleClickItem(1);
        EXPECT_EQ(form->TempoSpin->value(), c.control);
        EXPECT_EQ(form->Rhythm->Tempo, c.stored);
        EXPECT_DOUBLE_EQ(form->Rhythm->StepInterval, c.interval);
    }
}

TEST_F(OwnPatternsWindowTest, AnEntryAddedAtStartUpIsSavedByteForByte) {
    addPattern("Rock");
    const std::string path = folder.file("start");
    save(path);   // the default extension is added
    const auto bytes = readBytes(path + ".prf");
    ASSERT_EQ(bytes.size(), 288u);
    EXPECT_EQ(bytes[0], 4);
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 5), "Rock");
    const std::vector<std::uint8_t> tail(bytes.begin() + 256, bytes.end());
    const std::vector<std::uint8_t> expected = {
        0x10, 0x10, 0x55, 0x55, 0x11, 0x11, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x15, 0x00, 0x15, 0x00, 0x78, 0x00};
    EXPECT_EQ(tail, expected);
    EXPECT_TRUE(form->Saved);
}

// The menu's save and load with their dialogs; which fields a record keeps is the list's rule.
TEST_F(OwnPatternsWindowTest, SaveThenLoadGivesTheSameList) {
    addPattern("Böse Füße €");
    addPattern("two");
    const std::string path = folder.file("list.prf");
    save(path);
    {
        // an existing file is replaced after the question
        ModalDriver driver;
        driver.then(QStringLiteral("PrefSave"), chooseFile(path));
        driver.then(QStringLiteral("QMessageBox"), pressButton(QMessageBox::Yes));
        run(form->Save1);
    }
    addPattern("three");
    EXPECT_EQ(load(path), "");
    EXPECT_EQ(items(), QStringList({"Böse Füße €", "two"}));
    EXPECT_TRUE(form->Saved);
    EXPECT_TRUE(form->SpeedButton5->isEnabled());
}

// An empty file empties the list, and both edit buttons follow; the empty save is the list's rule.
TEST_F(OwnPatternsWindowTest, LoadingAnEmptyFileEmptiesTheListAndDisablesItsButtons) {
    const std::string path = folder.file("empty.prf");
    writeBytes(path, {});
    addPattern("A");
    EXPECT_EQ(load(path), "");
    EXPECT_TRUE(items().isEmpty());
    EXPECT_FALSE(form->SpeedButton5->isEnabled());
    EXPECT_FALSE(form->SpeedButton6->isEnabled());
    EXPECT_TRUE(form->Saved);
}

TEST_F(OwnPatternsWindowTest, CancelledDialogsWriteNothingAndLoadCancelSyncsTheButtons) {
    addPattern("A");
    {
        ModalDriver driver;
        driver.then(QStringLiteral("PrefSave"), cancelDialog());
        run(form->Save1);
    }
    EXPECT_TRUE(filesIn(folder.path).empty());
    EXPECT_FALSE(form->Saved);
    form->SpeedButton5->setEnabled(false);
    {
        ModalDriver driver;
        driver.then(QStringLiteral("UnsavedQuestion"), pressButton(QMessageBox::No));
        driver.then(QStringLiteral("PrefOpen"), cancelDialog());
        run(form->Load1);
    }
    EXPECT_EQ(items(), QStringList({"A"}));
    EXPECT_TRUE(form->SpeedButton5->isEnabled());
}

TEST_F(OwnPatternsWindowTest, FailuresShowTheRunTimesTextAndKeepWhatIsThere) {
    addPattern("kept");
    const std::string cut = folder.file("cut.prf");
    {
        TPreferred one;
        one.Name = "whole";
        PreferredPatterns t;
        t.append(std::make_unique<TPreferred>(one));
        writePreferredFile(cut, t);
        auto bytes = readBytes(cut);
        bytes.resize(288 + 100);
        writeBytes(cut, bytes);
    }
    // (a folder cannot be chosen: the dialog opens it; the file rules test that case)
    const std::string locked = folder.file("locked.prf");
    writeBytes(locked, std::vector<std::uint8_t>(288, 0));
    ::chmod(locked.c_str(), 0);
    AsUnprivileged unprivileged;
    const struct {
        std::string path;
        bool create;
        const char* message;
        QStringList after;
    } cases[] = {
        {folder.file("missing.prf"), true, "Datei nicht gefunden", {"kept"}},
        {locked, false, "Dateizugriff verweigert", {"kept"}},
        {cut, false, "Lesen nach Dateiende (EOF)", {"kept"}},
    };
    for (const auto& c : cases) {
        form->Saved = false;
        EXPECT_EQ(load(c.path, c.create, true), c.message) << c.path;
        EXPECT_EQ(items(), c.after) << c.path;
        EXPECT_FALSE(form->Saved) << c.path;
        EXPECT_TRUE(form->SpeedButton5->isEnabled());
    }
}

// The meters of other records beside a list are not given to it: the user is told once, and
// the list loads in 4/4.
TEST_F(OwnPatternsWindowTest, ACompanionOfOtherRecordsIsPassedOverWithANotice) {
    const std::string waltzes = folder.file("waltzes.prf");
    const std::string other = folder.file("other.prf");
    for (const auto& [path, meter, snare] :
         {std::tuple{waltzes, Meter{12, 4, false}, 0x0101}, std::tuple{other, Meter{}, 0x2222}}) {
        TPreferred entry;
        entry.Name = "Walzer";
        entry.Meter = meter;
        entry.SnarePattern = static_cast<std::uint16_t>(snare);
        PreferredPatterns t;
        t.append(std::make_unique<TPreferred>(entry));
        writePreferredFile(path, t);
    }
    std::filesystem::copy_file(companionPath(waltzes), companionPath(other));

    QString notice;
    {
        ModalDriver driver;
        driver.then(QStringLiteral("PrefOpen"), chooseFile(other));
        driver.then(QStringLiteral("OwnPatternNotice"), pressButton(QMessageBox::Ok, &notice));
        run(form->Load1);
        EXPECT_TRUE(driver.done());
        EXPECT_EQ(driver.messages.size(), 1);
    }
    EXPECT_EQ(notice.toStdString(), otherRecordsCompanionText(companionPath(other)));
    EXPECT_EQ(items(), QStringList{"Walzer"});
    EXPECT_EQ(table()[1]->Meter, Meter{});
    EXPECT_TRUE(form->Saved);
}

// ---- Unsaved own patterns are not lost without the user saying so ----------------------------

// "Laden" over unsaved changes asks first: saved or let go, the file is loaded; cancelled, in
// the question or in the save dialog, nothing is opened and the list stays.
TEST_F(OwnPatternsWindowTest, LoadOverUnsavedChangesAsksFirst) {
    const std::string file = folder.file("other.prf");
    {
        PreferredPatterns other;
        auto entry = std::make_unique<TPreferred>();
        entry->Name = "from file";
        other.append(std::move(entry));
        writePreferredFile(file, other);
    }
    const Unsaved answers[] = {Unsaved::SaveToFile, Unsaved::LetGo, Unsaved::SaveDialogCancelled,
                               Unsaved::Cancel};
    int round = 0;
    for (Unsaved answer : answers) {
        SCOPED_TRACE(answerName(answer));
        TearDown();
        SetUp();
        addPattern("unsaved");
        const std::string saveTo = folder.file("before-load" + std::to_string(round++) + ".prf");
        const bool loads = answer == Unsaved::SaveToFile || answer == Unsaved::LetGo;
        {
            ModalDriver driver;
            answerUnsaved(driver, answer, saveTo);
            if (loads) driver.then(QStringLiteral("PrefOpen"), chooseFile(file));
            run(form->Load1);
            EXPECT_TRUE(driver.done());
        }
        EXPECT_EQ(items(), loads ? QStringList({"from file"}) : QStringList({"unsaved"}));
        EXPECT_EQ(form->Saved, loads);
        EXPECT_EQ(std::filesystem::exists(saveTo), answer == Unsaved::SaveToFile);
        if (answer == Unsaved::SaveToFile) {
            const PreferredFileContents saved = readPreferredFile(saveTo);
            ASSERT_EQ(saved.entries.size(), 1u);
            EXPECT_EQ(saved.entries[0].Name, "unsaved");
        }
    }
}

// A damaged file, or one that is no own-pattern file, loaded over unsaved changes: reported,
// and the list, its table, the buttons and the unsaved state stay as they were.
TEST_F(OwnPatternsWindowTest, ADamagedFileOverUnsavedChangesIsReportedAndChangesNothing) {
    addPattern("first");
    addPattern("second");
    const std::string good = folder.file("good.prf");
    save(good);
    click(form->SpeedButton6);   // an update: unsaved again
    ASSERT_FALSE(form->Saved);
    const std::vector<std::uint8_t> whole = readBytes(good);

    std::vector<std::uint8_t> cut = whole;
    cut.resize(288 + 200);
    std::vector<std::uint8_t> foreign = whole;
    foreign[288] = 200;   // the second name runs into the zeros after "second"
    std::vector<std::uint8_t> text(288 * 2, 'a');
    for (std::size_t i = 0; i < text.size(); i += 40) text[i] = '\n';
    text[288 + 10] = 0;
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        QString error;
    } cases[] = {
        {"ends inside a record", cut, "Lesen nach Dateiende (EOF)"},
        {"a name longer than its text", foreign,
         "Keine Datei mit eigenen Pattern, oder sie ist beschädigt: Datensatz 2 ist kein eigenes "
         "Pattern"},
        {"not an own-pattern file at all", text,
         "Keine Datei mit eigenen Pattern, oder sie ist beschädigt: Datensatz 2 ist kein eigenes "
         "Pattern"},
    };
    const std::vector<TPreferred> before = {*table()[1], *table()[2]};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.file("damaged.prf");
        writeBytes(path, c.bytes);
        EXPECT_EQ(load(path, false, true), c.error);
        EXPECT_EQ(items(), QStringList({"first", "second"}));
        ASSERT_EQ(table().count(), 2);
        EXPECT_EQ(table()[2]->Name, before[1].Name);
        EXPECT_EQ(table()[2]->Tempo, before[1].Tempo);
        EXPECT_FALSE(form->Saved);
        EXPECT_TRUE(form->SpeedButton5->isEnabled());
    }
    // and the whole file still loads as it always did
    EXPECT_EQ(load(good), "");
    EXPECT_EQ(items(), QStringList({"first", "second"}));
    EXPECT_TRUE(form->Saved);
}

// A pipe or a device chosen in the open dialog: refused at once, nothing waits for a writer.
TEST_F(OwnPatternsWindowTest, APipeOrADeviceAsOwnPatternFileIsRefusedWithoutWaiting) {
    addPattern("kept");
    const std::string fifo = folder.file("pipe.prf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    TimeLimit limit(std::chrono::seconds(20), "loading a pipe or /dev/zero");
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(load(path, false, true),
                  "Keine gewöhnliche Datei (ein Gerät, eine benannte Pipe oder ein Socket)");
        EXPECT_EQ(items(), QStringList({"kept"}));
        EXPECT_FALSE(form->Saved);
    }
}

// ---- Where the file dialogs open -------------------------------------------------------------

namespace {

// A step that notes the folder the file dialog opened in, then cancels it.
ModalDriver::Step noteFolder(QString& folder) {
    return [&folder](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        folder = QFileInfo(dialog->directory().absolutePath()).canonicalFilePath();
        static_cast<QDialog*>(dialog)->reject();
    };
}

QString canonical(const std::string& folder) {
    return QFileInfo(QString::fromStdString(folder)).canonicalFilePath();
}

}   // namespace

// The program runs in the folder of its pattern libraries, as the desktop entry starts it: the
// dialogs open in the folder used last, which the settings file keeps from run to run, else in
// the documents folder, and never in the working directory or an installed data folder.
TEST_F(OwnPatternsWindowTest, FileDialogsOpenInTheFolderUsedLastElseInTheDocuments) {
    const PrivateUserFolders& user = usePrivateUserFolders();
    const QString settingsFile = QString::fromStdString(user.config + "/BeatLoom/BeatLoom.conf");
    const std::string installedData = user.data + "/beatloom";
    std::filesystem::create_directories(installedData);
    const std::string gone = folder.file("gone");
    std::filesystem::create_directory(gone);
    struct Remembered {
        const char* what;
        std::optional<std::string> folder;
    };
    for (const Remembered& r :
         {Remembered{"nothing yet", std::nullopt}, Remembered{"a folder since removed", gone},
          Remembered{"the installed data folder", installedData}}) {
        SCOPED_TRACE(r.what);
        {
            QSettings settings(QStringLiteral("BeatLoom"), QStringLiteral("BeatLoom"));
            if (r.folder)
                settings.setValue(QStringLiteral("FileDialogs/LastFolder"),
                                  QString::fromStdString(*r.folder));
            else
                settings.remove(QStringLiteral("FileDialogs/LastFolder"));
        }
        std::filesystem::remove(gone);
        QString opened;
        ModalDriver driver;
        driver.then(QStringLiteral("PrefOpen"), noteFolder(opened));
        run(form->Load1);
        EXPECT_EQ(opened, canonical(user.documents));
        EXPECT_NE(opened, canonical(workingFolder()));
    }
    std::filesystem::remove_all(installedData);

    addPattern("A");
    save(folder.file("mine.prf"));
    ASSERT_TRUE(std::filesystem::exists(folder.file("mine.prf")));
    QString saveOpened, openOpened, exportOpened;
    {
        ModalDriver driver;
        driver.then(QStringLiteral("PrefSave"), noteFolder(saveOpened));
        driver.then(QStringLiteral("PrefOpen"), noteFolder(openOpened));
        driver.then(QStringLiteral("ExportSave"), noteFolder(exportOpened));
        run(form->Save1);
        run(form->Load1);
        run(form->Export1);
    }
    EXPECT_EQ(saveOpened, canonical(folder.path));
    EXPECT_EQ(openOpened, canonical(folder.path));
    EXPECT_EQ(exportOpened, canonical(folder.path));
    // kept in the program's settings file for the next run
    QFile kept(settingsFile);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << settingsFile.toStdString();
    EXPECT_TRUE(QString::fromUtf8(kept.readAll()).contains(QString::fromStdString(folder.path)));
}
