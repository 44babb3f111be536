// SPDX-License-Identifier: GPL-3.0-or-later
// How the main window looks at first: About, the instrument panels, the program's icon.
#include "tests/ui/MainFormTest.h"

// ---- About -----------------------------------------------------------------------------------------

TEST_F(MainFormTest, AboutIsModalPlaybackGoesOnAndTypedTextStays) {
    start();
    ASSERT_NE(Form1, nullptr);
    EXPECT_EQ(Form1->windowTitle(), QStringLiteral("About"));
    EXPECT_FALSE(Form1->Memo1->isReadOnly());
    const QString original = Form1->Memo1->toPlainText();
    EXPECT_TRUE(original.contains(QStringLiteral("BeatLoom")));

    // Playing has to be under way first, because trigger() below returns only after About has
    // closed.
    click(form->BitBtn1);
    size_t atOpen = 0;
    size_t atClose = 0;
    ModalDriver driver;
    driver.then(QStringLiteral("Form1"), [&](QWidget*) {
        atOpen = notesOf(0).size();
        QTest::keyClicks(Form1->Memo1, QStringLiteral("Meine Notiz"));
        // The timer fires inside the dialog's own event loop, and the captured locals are still
        // alive then because trigger() has not returned. At the starting tempo of 120 a step lasts
        // 125 ms, so 400 ms span about three steps.
        QTimer::singleShot(400, [&] {
            atClose = notesOf(0).size();
            Form1->close();
        });
    });
    form->About1->trigger();
    EXPECT_EQ(driver.seen, QStringList{QStringLiteral("Form1")});
    EXPECT_GE(atClose, atOpen + 3) << "notes kept coming while About was open";
    EXPECT_FALSE(Form1->isVisible());
    // The box is editable, and closing the window only hides it, so the typed note must still be
    // there.
    EXPECT_TRUE(Form1->Memo1->toPlainText().contains(QStringLiteral("Meine Notiz")));
    EXPECT_TRUE(form->Transport->Clock.Running);
}

// ---- The instrument panels at first look ---------------------------------------------------------

namespace {

QList<QComboBox*> instrumentSelectors(TMainForm* form) {
    return {form->BassDrum->Combo, form->SnareDrum->Combo, form->HiHat->Combo, form->Accomp1->Combo,
            form->Accomp2->Combo};
}

// Where the line edit draws its cursor: near its left edge only while the text is seen from its
// first character on.
int cursorLeft(QComboBox* combo) {
    return combo->lineEdit()->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
}

// Both the logical and the drawn place count here. While a name is all selected the tests ask
// cursorLeft alone, since the selection decides where the cursor position is.
bool showsStart(QComboBox* combo) {
    return combo->lineEdit()->cursorPosition() == 0 && cursorLeft(combo) <= 4;
}

// Handling one event can queue another, such as a layout, a focus change or a repaint, so a single
// pass may stop too early. It does not wait for timers that need time; use waitFor for those.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

}   // namespace

TEST_F(MainFormTest, InstrumentSelectorsKeepTheirSizeAndListWholeNames) {
    start();
    for (QComboBox* combo : instrumentSelectors(form)) {
        SCOPED_TRACE(combo->objectName().toStdString());
        EXPECT_EQ(combo->size(), QSize(93, 21));
        combo->showPopup();
        // The list may appear a little after showPopup() returns, and its widths mean nothing
        // before it is laid out.
        ASSERT_TRUE(waitFor([&] { return combo->view()->isVisible(); }, 2000));
        // Every name fits the list's rows, so none is shortened with an ellipsis.
        QAbstractItemView* list = combo->view();
        // sizeHintForColumn(0) is the width the widest entry needs. The next check asks for more
        // than the 93 pixels of the box, so the list must really have grown beyond it.
        EXPECT_GE(list->viewport()->width(), list->sizeHintForColumn(0));
        EXPECT_GT(list->viewport()->width(), 93);
        combo->hidePopup();
        EXPECT_EQ(combo->size(), QSize(93, 21)) << "the box itself stays";
    }
}

TEST_F(MainFormTest, InstrumentSelectorsShowTheStartOfTheNameAndTheWholeNameWhenCut) {
    start();
    form->activateWindow();
    // Widgets get keyboard focus only in an active window; without this every hasFocus() below
    // would be false.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    // Counts the names found too long, so that the tooltip check cannot pass merely because it
    // never ran.
    int cut = 0;
    for (QComboBox* combo : instrumentSelectors(form)) {
        SCOPED_TRACE(combo->objectName().toStdString());
        settle();
        EXPECT_TRUE(showsStart(combo)) << "at start";
        // Tab comes in: the name is all selected, seen from its start.
        combo->lineEdit()->setFocus(Qt::TabFocusReason);
        settle();
        ASSERT_TRUE(combo->lineEdit()->hasFocus());
        EXPECT_EQ(combo->lineEdit()->selectedText(), combo->currentText());
        EXPECT_TRUE(cursorLeft(combo) <= 4) << "while focused";
        // The next name with the arrow key, then Tab goes on.
        QTest::keyClick(combo->lineEdit(), Qt::Key_Down);
        settle();
        EXPECT_TRUE(cursorLeft(combo) <= 4) << "after choosing";
        // The key goes to whatever holds the focus now, as a real Tab would, not to a widget the
        // test picked.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settle();
        EXPECT_FALSE(combo->lineEdit()->hasFocus());
        EXPECT_TRUE(showsStart(combo)) << "after Tab left it";
        // The whole name in the tooltip exactly when the box cuts it.
        for (int i = 0; i < combo->count(); ++i) {
            combo->setCurrentIndex(i);
            settle();
            QLineEdit* edit = combo->lineEdit();
            // With an edit 70 pixels wide, a name needing 71 must have its tooltip and one needing
            // 34 must have none. From 35 to 70 nothing is asked, because the edit's inner margins
            // take some of the width and a name close to it may be cut or not.
            const int needed = edit->fontMetrics().horizontalAdvance(combo->currentText());
            if (needed > edit->width()) {
                ++cut;
                EXPECT_EQ(combo->toolTip(), combo->currentText());
            } else if (needed < edit->width() / 2) {
                EXPECT_TRUE(combo->toolTip().isEmpty()) << combo->currentText().toStdString();
            }
        }
    }
    EXPECT_GT(cut, 0) << "no name was long enough to be cut";
}

TEST_F(MainFormTest, AFocusedVolumeBarShowsAFocusMark) {
    start();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    for (QScrollBar* bar : {form->BassDrum->Volume, form->SnareDrum->Volume, form->HiHat->Volume,
                            form->Accomp1->Volume, form->Accomp2->Volume}) {
        SCOPED_TRACE(bar->objectName().toStdString());
        // Tab passes over a bar without a focus policy, so a mark would be of no use to keyboard
        // users.
        EXPECT_NE(bar->focusPolicy(), Qt::NoFocus);
        // Parks the focus elsewhere, so that the reference picture surely shows the bar without
        // it.
        form->TempoSpin->setFocus(Qt::OtherFocusReason);
        settle();
        const QImage unfocused = bar->grab().toImage();
        bar->setFocus(Qt::TabFocusReason);
        settle();
        ASSERT_TRUE(bar->hasFocus());
        EXPECT_NE(bar->grab().toImage(), unfocused) << "no focus mark";
        form->TempoSpin->setFocus(Qt::OtherFocusReason);
        settle();
        // The pictures are compared pixel by pixel, so nothing else about the bar may change
        // between the two grabs.
        EXPECT_EQ(bar->grab().toImage(), unfocused) << "the mark stays after focus left";
    }
}

TEST_F(MainFormTest, AboutNamesTheLicenceAndTheWholeTextFitsTheBox) {
    start();
    const QString text = Form1->Memo1->toPlainText();
    EXPECT_TRUE(
        text.contains(QStringLiteral("GNU General Public License, Version 3 oder (nach Ihrer "
                                     "Wahl) jeder späteren Version")));
    // The box has no scroll bars, so all of the text must be in view.
    Form1->show();
    // The text is laid out for its final size only once the window is shown. A scroll range of 0
    // then means that no line lies outside the view.
    settle();
    EXPECT_EQ(Form1->Memo1->verticalScrollBar()->maximum(), 0);
    Form1->hide();
}

// ---- The program's icon --------------------------------------------------------------------------

TEST_F(MainFormTest, EveryWindowShowsTheProgramIcon) {
    start();
    // QIcon has no comparison of its own, so icons are compared as pictures drawn at the same
    // size.
    const auto iconOf = [](const QWidget* window) { return window->windowIcon().pixmap(32).toImage(); };
    const QImage icon = QIcon(QStringLiteral(":/ui/icons/beatloom.svg")).pixmap(32).toImage();
    // Were the resource missing, empty pictures would equal each other and every check below would
    // pass.
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(iconOf(form), icon);
    EXPECT_EQ(iconOf(Form1), icon) << "About";
    EXPECT_EQ(iconOf(Form2), icon) << "name dialog";

    // The framework's file dialog and message boxes, on a save that fails.
    form->Saved = false;
    testsupport::ScratchFolder saves;
    const std::string fifo = saves.file("pipe.prf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    testsupport::TimeLimit limit(std::chrono::seconds(20), "saving to a pipe");
    QStringList withIcon;
    QStringList withoutIcon;
    ModalDriver driver;
    // Sorts each modal window by its icon, under its class name, before the driver answers it.
    driver.onModal = [&](QWidget* modal) {
        const QString kind = QString::fromUtf8(modal->metaObject()->className());
        (iconOf(modal) == icon ? withIcon : withoutIcon) << kind;
    };
    answerUnsaved(driver, Unsaved::SaveToFile, fifo);
    driver.then(QStringLiteral("QMessageBox"), testsupport::pressButton(QMessageBox::Yes));   // replace?
    driver.then(QStringLiteral("ErrorBox"), testsupport::pressButton(QMessageBox::Ok));
    run(form->Ende);
    // In order: the question about unsaved patterns, the file dialog, the question about
    // replacing, and the error. The error box is found by its object name ErrorBox, but its class
    // is QMessageBox.
    EXPECT_EQ(withIcon, (QStringList{"QMessageBox", "QFileDialog", "QMessageBox", "QMessageBox"}));
    EXPECT_TRUE(withoutIcon.isEmpty()) << withoutIcon.join(' ').toStdString();
}
