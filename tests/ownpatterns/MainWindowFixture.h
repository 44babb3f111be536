// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Widget tests of the own-pattern and export commands: the real main window (offscreen, with a
// recording MIDI device and the built pattern libraries), and a driver that answers the modal
// dialogs the commands open by pressing their real buttons.
#include "ownpatterns/OwnPatterns.h"
#include "ownpatterns/Prefname.h"
#include "platform/MidiOutputPort.h"
#include "platform/RecordingMidiOutput.h"
#include "ui/Application.h"
#include "ui/los.h"
#include "tests/platform/PrivateUserFolders.h"

#include <QAbstractButton>
#include <QToolButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace widgettest {

inline TApplication& application()
{
    static int argc = 1;
    static char name[] = "beatloom-test";
    static char* argv[] = {name, nullptr};
    static TApplication* app = [] {
        testsupport::usePrivateUserFolders();
        // The pattern libraries are read by bare name from the working directory.
        if (::chdir(BEATLOOM_DATA_DIR) != 0)
            ADD_FAILURE() << "no data folder " << BEATLOOM_DATA_DIR;
        return new TApplication(argc, argv);
    }();
    return *app;
}

// Answers modal dialogs in order: each step waits for a modal widget of its kind and acts on it.
class ModalDriver : public QObject {
public:
    using Step = std::function<void(QWidget*)>;

    ModalDriver()
    {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start();
    }
    ~ModalDriver() override
    {
        timer_.stop();
        EXPECT_TRUE(steps_.empty()) << steps_.size() << " dialog(s) never came";
    }

    // `kind` is the dialog's object name, or its class name.
    void then(const QString& kind, Step step) { steps_.push_back({kind, std::move(step)}); }
    bool done() const { return steps_.empty(); }
    // A dialog of this kind may come between the steps (a progress dialog on a slow machine):
    // it is left to close by itself.
    void tolerate(const QString& kind) { tolerated_.push_back(kind); }
    std::vector<QString> seen;   // every modal dialog met, by object name

private:
    void poll()
    {
        // A dialog being answered stays busy until it has closed.
        std::erase_if(busy_, [](const QPointer<QWidget>& w) { return !w || !w->isVisible(); });
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || std::find(busy_.begin(), busy_.end(), modal) != busy_.end())
            return;
        const QString kind = modal->objectName().isEmpty()
                                 ? QString::fromLatin1(modal->metaObject()->className())
                                 : modal->objectName();
        const bool next = !steps_.empty() && (steps_.front().kind == kind ||
                                              steps_.front().kind == QLatin1String(modal->metaObject()->className()));
        if (!next && std::find(tolerated_.begin(), tolerated_.end(), kind) != tolerated_.end()) {
            seen.push_back(kind);
            busy_.emplace_back(modal);
            return;
        }
        if (steps_.empty() || (steps_.front().kind != kind &&
                               steps_.front().kind != QLatin1String(modal->metaObject()->className()))) {
            // Not expected: cancel it so that the test cannot hang.
            seen.push_back(kind);
            ADD_FAILURE() << "unexpected dialog " << kind.toStdString();
            busy_.emplace_back(modal);
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            return;
        }
        seen.push_back(kind);
        busy_.emplace_back(modal);
        Step step = std::move(steps_.front().step);
        steps_.pop_front();
        // From a timer of its own: the step may open a further modal dialog (an overwrite
        // question), and this poll must go on meanwhile to answer it.
        QPointer<QWidget> target(modal);
        QTimer::singleShot(0, this, [target, step = std::move(step)] {
            if (target)
                step(target);
        });
    }

    struct Pending {
        QString kind;
        Step step;
    };
    std::deque<Pending> steps_;
    std::vector<QString> tolerated_;
    QTimer timer_;
    std::vector<QPointer<QWidget>> busy_;
};

// Steps for the usual dialogs.
inline ModalDriver::Step typeName(const QString& name)
{
    return [name](QWidget*) {
        // QTest types only ASCII keys; other characters arrive as a paste would bring them
        bool ascii = true;
        for (QChar c : name)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(Form2->PatternName, name);
        else
            Form2->PatternName->insert(name);
        QTest::mouseClick(Form2->Button2, Qt::LeftButton);
    };
}
inline ModalDriver::Step chooseFile(const std::string& path)
{
    return [path](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        // as the user does: go to the folder, type the name, press the dialog's accept
        const QFileInfo info(QString::fromStdString(path));
        dialog->setDirectory(info.absolutePath());
        auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(nameEdit, nullptr);
        nameEdit->setText(info.fileName());
        static_cast<QDialog*>(dialog)->accept();
    };
}
inline ModalDriver::Step cancelDialog()
{
    return [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); };
}
inline ModalDriver::Step pressButton(QMessageBox::StandardButton which, QString* text = nullptr)
{
    return [which, text](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        if (text)
            *text = box->text();
        QTest::mouseClick(box->button(which), Qt::LeftButton);
    };
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        std::vector<std::unique_ptr<platform::MidiOutputPort>> ports;
        ports.push_back(std::make_unique<platform::RecordingMidiOutput>());
        platform::installMidiOutputPorts(std::move(ports));
        form = new TMainForm();
        form->show();
        Form2 = new TForm2(form);
    }
    void TearDown() override
    {
        delete Form2;
        Form2 = nullptr;
        delete form;
        platform::installMidiOutputPorts({});
    }

    // Runs a command from the event loop, as the user's click does, so that an error reaches
    // the application's standard error handler; returns when the command has returned.
    void run(const std::function<void()>& command)
    {
        bool finished = false;
        QTimer::singleShot(0, form, [&] {
            struct Finish {
                bool& flag;
                ~Finish() { flag = true; }   // also when the command ends with an error
            } finish{finished};
            command();
        });
        const bool returned = QTest::qWaitFor([&] { return finished; }, 10000);
        ASSERT_TRUE(returned) << "command did not return";
        // a thrown error ends the command; its box is the last thing the handler leaves
        (void)QTest::qWaitFor([&] { return QApplication::activeModalWidget() == nullptr; }, 10000);
    }
    void run(QAction* action) { run([action] { action->trigger(); }); }
    void click(QAbstractButton* button)
    {
        run([button] { QTest::mouseClick(button, Qt::LeftButton); });
    }

    void addPattern(const QString& name)
    {
        ModalDriver driver;
        driver.then(QStringLiteral("Form2"), typeName(name));
        click(form->SpeedButton4);
    }
    QStringList items() const
    {
        QStringList texts;
        for (int i = 0; i < form->PatternList->topLevelItemCount(); ++i)
            texts << form->PatternList->topLevelItem(i)->text(0);
        return texts;
    }
    void highlight(int item)
    {
        QTreeWidgetItem* it = form->PatternList->topLevelItem(item - 1);
        QTest::mouseClick(form->PatternList->viewport(), Qt::LeftButton, {},
                          form->PatternList->visualItemRect(it).center());
    }
    // As the user's double click comes: a click, then the second press as a double click.
    void doubleClickAt(QPoint where)
    {
        QWidget* viewport = form->PatternList->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, where);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, where);
    }
    void doubleClickItem(int item)
    {
        QTreeWidgetItem* it = form->PatternList->topLevelItem(item - 1);
        doubleClickAt(form->PatternList->visualItemRect(it).center());
    }
    TPreferredPatterns& table() { return form->ownPatterns().PreferredPatterns; }

    TMainForm* form = nullptr;
};

}  // namespace widgettest
