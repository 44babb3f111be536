// SPDX-License-Identifier: GPL-3.0-or-later
// The window in English: no German text left in the main window, its menus and the dialogs it
// opens; the language changed while playing; the choice kept for the next start.
#include "tests/support/MainWindow.h"

#include "engine/EditState.h"
#include "export/NoteSounds.h"
#include "look/ProgramSettings.h"
#include "ownpatterns/PreferredCompanion.h"
#include "patterns/PatternLibrary.h"
#include "platform/core/Translatable.h"
#include "platform/files/FileError.h"
#include "ui/Language.h"
#include "ui/PlatformText.h"
#include "ui/SongWindow.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QXmlStreamReader>

#include <cerrno>
#include <set>

using testsupport::ModalDriver;

namespace {

// The source texts of the translation file whose English differs: the German ones. A source
// that is the same in both ("Groove", "Play", "Level", "Tempo") may stay.
std::set<QString> germanSources() {
    QFile file(QStringLiteral(BEATLOOM_SOURCE_DIR "/translations/beatloom_en.ts"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader ts(&file);
    std::set<QString> german;
    QString source;
    while (!ts.atEnd()) {
        if (ts.readNext() != QXmlStreamReader::StartElement) continue;
        if (ts.name() == QLatin1String("source")) {
            source = ts.readElementText();
        } else if (ts.name() == QLatin1String("translation")) {
            if (ts.readElementText() != source) german.insert(source);
        }
    }
    EXPECT_FALSE(ts.hasError()) << qPrintable(ts.errorString());
    return german;
}

struct Shown {
    QString where, text;
};

void addAction(std::vector<Shown>& out, QAction* action, const QString& where) {
    const QString name = where + QLatin1Char('/') + action->objectName();
    out.push_back({name, action->text()});
    out.push_back({name + QStringLiteral(" tooltip"), action->toolTip()});
    if (QMenu* menu = action->menu()) {
        out.push_back({name, menu->title()});
        for (QAction* item : menu->actions()) addAction(out, item, name);
    }
}

// Every text a user can see in `root` and below: titles, captions, tooltips, form labels,
// spin suffixes, file filters, list items, menus and the window's own actions.
std::vector<Shown> textsOf(QWidget* root) {
    std::vector<Shown> out;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        const QString where = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                        : w->objectName();
        out.push_back({where + QStringLiteral(" title"), w->windowTitle()});
        out.push_back({where + QStringLiteral(" tooltip"), w->toolTip()});
        if (auto* label = qobject_cast<QLabel*>(w)) out.push_back({where, label->text()});
        if (auto* button = qobject_cast<QAbstractButton*>(w)) out.push_back({where, button->text()});
        if (auto* spin = qobject_cast<QSpinBox*>(w)) out.push_back({where, spin->suffix()});
        if (auto* text = qobject_cast<QPlainTextEdit*>(w)) out.push_back({where, text->toPlainText()});
        if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i) out.push_back({where, combo->itemText(i)});
        if (auto* dialog = qobject_cast<QFileDialog*>(w))
            for (const QString& filter : dialog->nameFilters()) out.push_back({where, filter});
        for (QAction* action : w->actions()) addAction(out, action, where);
    }
    return out;
}

class LanguageWindowTest : public testsupport::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        programSettings().remove(QStringLiteral("Language"));
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        programSettings().remove(QStringLiteral("Language"));
        applyLanguage(Language::German);
    }

    void expectNoGerman(QWidget* root, const QString& shownIn) {
        int looked = 0;
        for (const Shown& s : textsOf(root)) {
            if (s.text.isEmpty()) continue;
            ++looked;
            EXPECT_EQ(german_.count(s.text), 0u) << qPrintable(shownIn) << ": " << qPrintable(s.where)
                                                 << " shows \"" << qPrintable(s.text) << "\"";
        }
        EXPECT_GT(looked, 0) << qPrintable(shownIn);
    }

    // Opens a dialog by its command, looks at it while it is open, and cancels it.
    void expectNoGermanIn(QAction* command, const QString& kind) {
        ModalDriver driver;
        driver.then(kind, [&](QWidget* w) {
            expectNoGerman(w, kind);
            qobject_cast<QDialog*>(w)->reject();
        });
        run(command);
        EXPECT_TRUE(driver.done()) << qPrintable(kind);
    }

    const std::set<QString> german_ = germanSources();
};

TEST_F(LanguageWindowTest, EnglishLeavesNoGermanTextInTheWindowItsMenusAndItsDialogs) {
    ASSERT_GT(german_.size(), 100u);
    applyLanguage(Language::German);   // as the program starts: the framework's dialogs in German
    start();
    form->English1->trigger();
    ASSERT_EQ(currentLanguage(), Language::English);
    QCoreApplication::processEvents();   // the LanguageChange events

    expectNoGerman(form, QStringLiteral("main window"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Home-made drum patterns!"));
    EXPECT_EQ(form->MidiError->text(), QStringLiteral("No error."));
    expectNoGerman(Form2, QStringLiteral("name dialog"));

    // About is not modal to the test's driver, so it is looked at as the program shows it.
    Form1->show();
    expectNoGerman(Form1, QStringLiteral("About"));
    Form1->hide();

    expectNoGermanIn(form->UebenEinstellen1, QStringLiteral("PracticeDialog"));
    expectNoGermanIn(form->PatternWavExport1, QStringLiteral("PatternWavDialog"));
    expectNoGermanIn(form->PatternExport1, QStringLiteral("PatternBarsDialog"));
    expectNoGermanIn(form->AndererTakt1, QStringLiteral("MeterStepsDialog"));
    expectNoGermanIn(form->Save1, QStringLiteral("PrefSave"));
    expectNoGermanIn(form->Load1, QStringLiteral("PrefOpen"));
    expectNoGermanIn(form->Export1, QStringLiteral("ExportSave"));

    // The question that guards an unsaved own pattern, its buttons included.
    addPattern(QStringLiteral("Mine"));
    // The song window with an entry, and the main window playing the song.
    run(form->SongBearbeiten1);
    QTest::mouseClick(form->SongForm->AddButton, Qt::LeftButton);
    expectNoGerman(form->SongForm, QStringLiteral("song window"));
    run(form->SongSpielen1);
    expectNoGerman(form, QStringLiteral("main window playing the song"));
    run(form->SongSpielen1);
    {
        ModalDriver driver;
        driver.then(QStringLiteral("UnsavedQuestion"), [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            expectNoGerman(box, QStringLiteral("UnsavedQuestion"));
            EXPECT_EQ(box->button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));
            QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
        });
        run(form->Ende);
        EXPECT_TRUE(driver.done());
    }

    // And back: the stored German texts, character for character.
    form->Deutsch1->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Drum Patterns selbstgemacht!"));
    EXPECT_EQ(form->Ueben1->title(), QStringLiteral("&Üben"));
    EXPECT_EQ(form->MidiError->text(), textFor(MMSYSERR_NOERROR));
}

TEST_F(LanguageWindowTest, SwitchingWhilePlayingKeepsPlayingChangesTheStatusLineAndIsKeptForTheNextStart) {
    start();
    EXPECT_TRUE(form->Deutsch1->isChecked());
    EXPECT_FALSE(form->English1->isChecked());
    const QString german = form->MidiError->text();
    ASSERT_EQ(german, textFor(MMSYSERR_NOERROR));
    click(form->BitBtn1);
    ASSERT_TRUE(waitFor([&] { return !notesOf(0).empty(); }, 3000));

    form->English1->trigger();
    const std::size_t notesAtSwitch = notesOf(0).size();
    ASSERT_TRUE(waitFor([&] { return form->MidiError->text() == QStringLiteral("No error."); }, 3000));
    EXPECT_TRUE(waitFor([&] { return notesOf(0).size() > notesAtSwitch + 8; }, 3000))
        << "playback stopped at the switch";
    EXPECT_TRUE(form->English1->isChecked());
    EXPECT_EQ(form->Datei1->title(), QStringLiteral("&File"));

    click(form->BitBtn2);
    ASSERT_TRUE(form->close());
    DestroyWindows();
    form = nullptr;
    applyLanguage(Language::German);   // as a new program starts
    start();
    EXPECT_TRUE(form->English1->isChecked());
    EXPECT_EQ(currentLanguage(), Language::English);
    EXPECT_EQ(form->Datei1->title(), QStringLiteral("&File"));
    EXPECT_EQ(form->MidiError->text(), QStringLiteral("No error."));
}

// The texts made where there is no window, shown by it: the MIDI results and file errors by
// lookup (a file's name on a line of its own stays as it is), the composed notices with their
// numbers and names, the undo steps' names in the edit menu.
TEST_F(LanguageWindowTest, TextsOfTheLayersBelowTheWindowAreShownInEnglish) {
    start();
    form->English1->trigger();
    const auto shown = [](const std::string& text) {
        return translatedPlatformText(QString::fromStdString(text));
    };
    const struct {
        QString shown, english;
    } cases[] = {
        {translatedPlatformText(textFor(MIDIERR_QUEUEFULL)),
         QStringLiteral("The MIDI device takes nothing right now; messages were lost.")},
        {shown(platform::FileError(ENOENT).what()), QStringLiteral("File not found")},
        {shown(std::string("song.wav\n") + platform::FileError(ENOSPC).what()),
         QStringLiteral("song.wav\nThe disk is full")},
        {shown("Das ist kein bekannter Text"), QStringLiteral("Das ist kein bekannter Text")},
        {translatedPlatformText(textFor(MMRESULT(4711))), QStringLiteral("Unknown error (code 4711).")},
        {shown("take.wav\n" + platform::withValue(UnreadableSoundFontText, "/tmp/x y.sf2")),
         QStringLiteral("take.wav\nThe SoundFont /tmp/x y.sf2 could not be read.")},
        {shown(EditCaption(EditKind::OwnPatternAdd)), QStringLiteral("Add Pattern")},
        {QString::fromStdString(leftOutNotice("HiHat.Pat", PatternLoadResult{256, 3, "HiHat.Pat"})),
         QStringLiteral(
             "The file \"HiHat.Pat\" holds more patterns than the list can take. The first 256 were "
             "loaded, the other 3 were left out.")},
        {QString::fromStdString(damagedCompanionText("a.prf.beatloom")),
         QStringLiteral(
             "The time signatures of the own patterns in a.prf.beatloom are unreadable or damaged and "
             "were skipped: the patterns are loaded in 4/4.")},
    };
    for (const auto& c : cases) EXPECT_EQ(c.shown, c.english) << qPrintable(c.shown);

    QTest::mouseClick(form->PatternGrid->viewport(), Qt::LeftButton, {},
                      form->PatternGrid->visualRect(form->PatternGrid->model()->index(0, 0)).center());
    EXPECT_EQ(form->Undo1->text(), QStringLiteral("&Undo: Step"));
    form->Deutsch1->trigger();
    QCoreApplication::processEvents();   // the LanguageChange events
    EXPECT_EQ(form->Undo1->text(), QStringLiteral("&Rückgängig: Schritt"));
}

}   // namespace
