// SPDX-License-Identifier: GPL-3.0-or-later
// Leaving the main window (Exit and the close box, with unsaved own patterns) and the standard
// error handler that keeps the program going.
#include "tests/ui/MainFormTest.h"

// ---- Exit and close ------------------------------------------------------------------------------

// Both ways ask alike while the rhythm plays: with nothing unsaved nothing, and the program ends;
// with unsaved own patterns the question, and only a save that went through or the user's "Nein"
// lets the program end. What stays keeps playing.
TEST_F(MainFormTest, ExitAndCloseAskForUnsavedOwnPatternsAndEndOnlyWhenAllowed) {
    struct Case {
        const char* what;
        enum { Untouched, SavedThenDeleted, Changed } list;
        std::optional<Unsaved> answer;
        bool ends;
    };
    const Case cases[] = {
        {"nothing unsaved", Case::Untouched, std::nullopt, true},
        {"saved, then an entry deleted", Case::SavedThenDeleted, std::nullopt, true},
        {"unsaved, saved", Case::Changed, Unsaved::SaveToFile, true},
        {"unsaved, let go", Case::Changed, Unsaved::LetGo, true},
        {"unsaved, save dialog cancelled", Case::Changed, Unsaved::SaveDialogCancelled, false},
        {"unsaved, cancelled", Case::Changed, Unsaved::Cancel, false},
    };
    for (bool byCloseBox : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (byCloseBox ? "close box, " : "Beenden, ") << c.what);
            TearDown();
            SetUp();
            start();
            testsupport::ScratchFolder saves;
            const std::string path = saves.file("exit.prf");
            if (c.list == Case::SavedThenDeleted) {
                addPattern("gone");
                {
                    ModalDriver driver;
                    driver.then(QStringLiteral("PrefSave"),
                                testsupport::chooseFile(saves.file("before.prf")));
                    run(form->Save1);
                }
                highlight(1);
                click(form->SpeedButton5);   // a delete leaves the list saved
                ASSERT_TRUE(form->Saved);
            } else if (c.list == Case::Changed) {
                addPattern("unsaved");
            }
            const std::vector<std::string> before = testsupport::filesIn(saves.path);
            click(form->BitBtn1);
            bool ended = false;
            {
                ModalDriver driver;   // no dialog may come but those answered here
                if (c.answer) answerUnsaved(driver, *c.answer, path);
                ended = leave(byCloseBox);
            }
            EXPECT_EQ(ended, c.ends);
            EXPECT_EQ(form->Transport->TimerId != 0, !c.ends);
            if (byCloseBox) {
                EXPECT_EQ(form->isVisible(), !c.ends);
            }
            if (!c.ends) {
                EXPECT_TRUE(form->Transport->Clock.Running) << "playing stopped";
            }
            const bool saved = c.answer == Unsaved::SaveToFile;
            EXPECT_EQ(std::filesystem::exists(path), saved);
            EXPECT_EQ(testsupport::filesIn(saves.path).size(), before.size() + (saved ? 1 : 0));
            EXPECT_EQ(form->Saved, c.list != Case::Changed || saved);
            if (c.list == Case::Changed) {
                EXPECT_EQ(items(), QStringList({"unsaved"}));
            }
            if (saved) {
                const PreferredFileContents file = readPreferredFile(path);
                ASSERT_EQ(file.entries.size(), 1u);
                EXPECT_EQ(file.entries[0].Name, "unsaved");
            }
        }
    }
}

// A save the question asked for that fails: its error is shown, and the program goes on playing
// with the list unsaved. (A pipe as the target: refused without waiting for a reader.)
TEST_F(MainFormTest, ExitAndCloseWhoseSaveFailsShowTheErrorAndKeepTheProgram) {
    start();
    testsupport::ScratchFolder saves;
    const std::string fifo = saves.file("pipe.prf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    testsupport::TimeLimit limit(std::chrono::seconds(20), "saving to a pipe");
    click(form->BitBtn1);
    for (bool byCloseBox : {false, true}) {
        SCOPED_TRACE(byCloseBox ? "close box" : "Beenden");
        addPattern("unsaved");
        QString error;
        bool ended = false;
        {
            ModalDriver driver;
            answerUnsaved(driver, Unsaved::SaveToFile, fifo);
            driver.then(QStringLiteral("QMessageBox"),
                        testsupport::pressButton(QMessageBox::Yes));   // replace?
            driver.then(QStringLiteral("ErrorBox"), testsupport::pressButton(QMessageBox::Ok, &error));
            ended = leave(byCloseBox);
        }
        EXPECT_FALSE(ended);
        EXPECT_EQ(error, "Keine gewöhnliche Datei (ein Gerät, eine benannte Pipe oder ein Socket)");
        EXPECT_FALSE(form->Saved);
        EXPECT_NE(form->Transport->TimerId, 0);
        EXPECT_TRUE(form->isVisible());
        struct stat st {};
        ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        const size_t notes = notesOf(0).size();
        EXPECT_TRUE(waitFor([&] { return notesOf(0).size() > notes; }, 2000)) << "playing stopped";
    }
}

// ---- The standard error handler ---------------------------------------------------------------

TEST_F(MainFormTest, ExceptionFromAHandlerIsShownAndTheProgramGoesOn) {
    start();
    QPushButton thrower(QStringLiteral("throw"));
    QObject::connect(&thrower, &QPushButton::clicked,
                     [] { throw std::runtime_error("Dateizugriff verweigert"); });
    thrower.show();
    {
        ModalDriver driver;
        driver.then(QStringLiteral("ErrorBox"), testsupport::pressButton(QMessageBox::Ok));
        click(&thrower);
        EXPECT_EQ(driver.messages, QStringList{QStringLiteral("Dateizugriff verweigert")});
    }
    click(form->BitBtn1);
    EXPECT_TRUE(waitFor([&] { return !notesOf(0).empty(); }, 2000));
}
