// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dialogs.h"

#include "ownpatterns/Prefname.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace testsupport {

// The timer also fires inside the event loop that a dialog's exec() runs, so the driver can act
// while the test itself is blocked in the call that opened the window.
ModalDriver::ModalDriver(Others others) : others_(others) {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
    timer_.start();
}

// The streamed operands are evaluated only when the expectation fails, so front() is never called
// on an empty queue.
ModalDriver::~ModalDriver() {
    timer_.stop();
    EXPECT_TRUE(steps_.empty()) << steps_.size() << " dialog(s) never came, the first "
                                << steps_.front().kind.toStdString();
}

// Steps are taken strictly from the front: a window that matches only a later step counts as
// unexpected.
void ModalDriver::then(const QString& kind, Step step) { steps_.push_back({kind, std::move(step)}); }

QStringList textsOf(const std::vector<std::pair<QString, QString>>& boxes, const QString& kind) {
    QStringList texts;
    for (const auto& [boxKind, text] : boxes)
        if (boxKind == kind) texts << text;
    return texts;
}

// The modal window to answer: the one the application holds modal, or a message box opened
// without blocking (open() rather than exec()).
QWidget* ModalDriver::nextModal() const {
    // A window stays visible over many polls, so those already taken on are skipped; each showing
    // is handled once.
    const auto answered = [this](QWidget* w) {
        return std::find(busy_.begin(), busy_.end(), w) != busy_.end();
    };
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible() && !answered(modal)) return modal;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(widget) && widget->isVisible() && !answered(widget)) return widget;
    }
    return nullptr;
}

void ModalDriver::poll() {
    // Forgets windows that were deleted or hidden, so that the same dialog object shown again
    // later is met as a new window.
    std::erase_if(busy_, [](const QPointer<QWidget>& w) { return !w || !w->isVisible(); });
    QWidget* modal = nextModal();
    if (!modal) return;
    // Entered before anything acts on the window, because a callback may run an event loop in
    // which poll() is called again.
    busy_.emplace_back(modal);
    const QString className = QString::fromLatin1(modal->metaObject()->className());
    const QString kind = modal->objectName().isEmpty() ? className : modal->objectName();
    seen << kind;
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box) {
        messages << box->text();
        boxes_.emplace_back(kind, box->text());
    } else {
        dialogs << kind;
    }
    // Runs before the queue is looked at, so a step that the callback adds with then() can already
    // match this window.
    if (onModal) onModal(modal);
    const bool expected = !steps_.empty() &&
                          (steps_.front().kind == kind || steps_.front().kind == className);
    // Checked after the steps, so a step waiting for a tolerated kind still gets its window. Left
    // in busy_, the window is not looked at again until it closes.
    if (!expected && tolerated_.contains(kind)) return;
    // A message box without an OK button is rejected like any other dialog.
    if (!expected) {
        if (others_ == Others::Fail)
            ADD_FAILURE() << "unexpected dialog " << kind.toStdString()
                          << (box ? ": " + box->text().toStdString() : std::string());
        // Dismissed, so that the test cannot hang.
        if (box && box->button(QMessageBox::Ok))
            box->done(QMessageBox::Ok);
        else if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        return;
    }
    // Taken off the queue before it runs, so that a window opened by this step is matched against
    // the following one. done() can therefore be true while the last step has yet to run.
    Step step = std::move(steps_.front().step);
    steps_.pop_front();
    // From a timer of its own: the step may open a further modal window (an overwrite question),
    // and the polling must go on meanwhile to answer it.
    QPointer<QWidget> target(modal);
    // The window may be deleted before the timer fires; the step is then skipped.
    QTimer::singleShot(0, this, [target, step = std::move(step)] {
        if (target) step(target);
    });
}

// Works on the global Form2, not on the widget handed in, so Form2 must exist when the step runs.
ModalDriver::Step typeName(const QString& name) {
    return [name](QWidget*) {
        // QTest types only ASCII keys; other characters arrive as a paste would bring them
        bool ascii = true;
        // One character outside ASCII sends the whole name through insert(): in "Tür", ü is 0xFC,
        // not below 0x80.
        for (QChar c : name) ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(Form2->PatternName, name);
        else
            Form2->PatternName->insert(name);
        QTest::mouseClick(Form2->Button2, Qt::LeftButton);
    };
}

ModalDriver::Step chooseFile(const std::string& path) {
    return [path](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        // as the user does: go to the folder, type the name, press the dialog's accept
        const QFileInfo info(QString::fromStdString(path));
        dialog->setDirectory(info.absolutePath());
        // This is the object name inside Qt's own file dialog; a native one has no such child.
        auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(nameEdit, nullptr);
        nameEdit->setText(info.fileName());
        // accept() is protected in QFileDialog but public in QDialog; being virtual, the call
        // still runs the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();
    };
}

ModalDriver::Step cancelDialog() {
    return [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); };
}

ModalDriver::Step enterNumber(int value) {
    return [value](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->setIntValue(value);
        dialog->accept();
    };
}

// `text` is filled when the step runs, not when it is made, so the string must live until then.
ModalDriver::Step pressButton(QMessageBox::StandardButton which, QString* text) {
    return [which, text](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        // Read before the click, which may close the box and destroy it.
        if (text) *text = box->text();
        QTest::mouseClick(box->button(which), Qt::LeftButton);
    };
}

const QString UnsavedQuestionText = QStringLiteral(
    "Die eigenen Pattern sind geändert und noch nicht gespeichert.\nSollen sie jetzt gespeichert "
    "werden?");

const char* answerName(Unsaved answer) {
    static const char* const names[] = {"saved", "save dialog cancelled", "let go",
                                        "cancelled"};   // as Unsaved
    return names[int(answer)];
}

// Only queues steps, so call it before the action that raises the question. SaveToFile and
// SaveDialogCancelled both press Yes and differ in the step for the save dialog that follows;
// `saveTo` matters to the first alone.
void answerUnsaved(ModalDriver& driver, Unsaved answer, const std::string& saveTo) {
    const QMessageBox::StandardButton button = answer == Unsaved::LetGo    ? QMessageBox::No
                                               : answer == Unsaved::Cancel ? QMessageBox::Cancel
                                                                           : QMessageBox::Yes;
    driver.then(QStringLiteral("UnsavedQuestion"), [button](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        // EXPECT rather than ASSERT from here on: a wrong text is reported, yet the button is
        // still pressed and the question does not stay open.
        EXPECT_EQ(box->text(), UnsavedQuestionText);
        EXPECT_EQ(box->button(QMessageBox::Yes)->text(), "&Ja");
        EXPECT_EQ(box->button(QMessageBox::No)->text(), "&Nein");
        EXPECT_EQ(box->button(QMessageBox::Cancel)->text(), "Abbrechen");
        QTest::mouseClick(box->button(button), Qt::LeftButton);
    });
    if (answer == Unsaved::SaveToFile)
        driver.then(QStringLiteral("PrefSave"), chooseFile(saveTo));
    else if (answer == Unsaved::SaveDialogCancelled)
        driver.then(QStringLiteral("PrefSave"), cancelDialog());
}

}   // namespace testsupport
