// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Answers the modal windows the real windows open, as the user does: each by its real buttons,
// its text field or its file list, in the order the test expects them.
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace testsupport {

// The texts of the message boxes of one kind among (kind, text) pairs.
QStringList textsOf(const std::vector<std::pair<QString, QString>>& boxes, const QString& kind);

// While it lives, each step waits for a modal window of its kind (the window's object name, or
// its class name) and acts on it. A modal window that no step waits for is dismissed (a message
// box confirmed, any other dialog cancelled), and it is a failure unless the driver was made to
// let such windows by. Every modal window met is kept, and the text of every message box.
class ModalDriver : public QObject {
public:
    using Step = std::function<void(QWidget*)>;
    enum class Others { Fail, Dismiss };

    explicit ModalDriver(Others others = Others::Fail);
    ~ModalDriver() override;   // a step still waiting is a failure

    void then(const QString& kind, Step step);
    bool done() const { return steps_.empty(); }
    // A window of this kind may come between the steps (a progress dialog on a slow machine):
    // it is left to close by itself.
    void tolerate(const QString& kind) { tolerated_ << kind; }

    std::function<void(QWidget*)> onModal;   // sees every modal window first
    QStringList seen;                        // the kind of every modal window met
    QStringList messages;                    // the texts of the message boxes met
    QStringList dialogs;                     // the kinds of the other modal windows met
    // The message boxes met: their kind and text.
    const std::vector<std::pair<QString, QString>>& boxes() const { return boxes_; }
    QStringList messagesOf(const QString& kind) const { return textsOf(boxes_, kind); }

private:
    void poll();
    QWidget* nextModal() const;

    struct Pending {
        QString kind;
        Step step;
    };
    Others others_;
    std::deque<Pending> steps_;
    QStringList tolerated_;
    QTimer timer_;
    std::vector<QPointer<QWidget>> busy_;   // being answered until they close
    std::vector<std::pair<QString, QString>> boxes_;
};

// Steps for the usual windows.
ModalDriver::Step typeName(const QString& name);         // the own-pattern name dialog: type, take
ModalDriver::Step chooseFile(const std::string& path);   // a file dialog: folder, name, accept
ModalDriver::Step cancelDialog();
ModalDriver::Step enterNumber(int value);   // a number dialog (QInputDialog): the value, accept
ModalDriver::Step pressButton(QMessageBox::StandardButton which, QString* text = nullptr);

// The question that guards unsaved own patterns, and the ways to answer it.
extern const QString UnsavedQuestionText;
enum class Unsaved { SaveToFile, SaveDialogCancelled, LetGo, Cancel };
const char* answerName(Unsaved answer);
// Answers the question (checking its text and buttons), and the save dialog where one comes.
void answerUnsaved(ModalDriver& driver, Unsaved answer, const std::string& saveTo = {});

}   // namespace testsupport
