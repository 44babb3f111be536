// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindow.h"

#include "Application.h"
#include "engine/MidiDevice.h"
#include "patterns/PatternGrid.h"
#include "patterns/PatternLibrary.h"
#include "platform/devices/MidiOut.h"
#include "timerlib/tickwell.h"
#include "ui/Application.h"
#include "ui/PlatformText.h"
#include "ui/Program.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>

namespace testsupport {

// QDir::setCurrent moves the whole process, so the earlier folder is noted before the change for
// TearDown to restore. File names without a path resolve in the scratch folder from here on, so
// the libraries must be written before the windows are created.
void MainWindowTest::SetUp() {
    application<TApplication>();
    working_ = std::make_unique<ScratchFolder>();
    previousFolder_ = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(working_->path));
    SETACTIVE(0);
}

void MainWindowTest::TearDown() {
    // The windows go first, while the devices and the working folder they were started with still
    // exist. `form` and `devices` are plain pointers that own nothing, so both are emptied rather
    // than left pointing at destroyed objects.
    DestroyWindows();
    form = nullptr;
    devices.clear();
    platform::installMidiOutputPorts({});
    startupMessages.clear();
    startupBoxes_.clear();
    // The process leaves the working folder before that folder is given up.
    QDir::setCurrent(previousFolder_);
    working_.reset();
}

void MainWindowTest::copyShippedLibraries() {
    // Without overwrite_existing, copy_file throws when a library of that name is already there,
    // as after writeSmallLibraries.
    for (const char* name : {HiHatLibraryFile, SnareLibraryFile, BassDrumLibraryFile})
        std::filesystem::copy_file(std::filesystem::path(BEATLOOM_DATA_DIR) / name, inWorkingFolder(name),
                                   std::filesystem::copy_options::overwrite_existing);
}

void MainWindowTest::writeSmallLibraries() {
    writeLibrary(HiHatLibraryFile, libraryBytes({0x0001, 0x0003, 0x0007}));
    writeLibrary(SnareLibraryFile, libraryBytes({0x0100, 0x0200, 0x0300, 0x0400, 0x0500, 0x0600}));
    writeLibrary(BassDrumLibraryFile, libraryBytes({0x8001, 0x8002}));
}

void MainWindowTest::writeLibrary(const std::string& name, const std::vector<uint8_t>& bytes) {
    writeBytes(inWorkingFolder(name), bytes);
}

void MainWindowTest::installDevices(int count, MMRESULT failure, int failing) {
    devices = installRecordingDevices(count, failure, failing);
}

void MainWindowTest::start(int deviceCount) {
    installDevices(deviceCount);
    startInstalled();
}

// The recording port is handed over without a pointer being kept, so `devices` gets no entry here
// and notesOf and messagesOf cannot be used for it.
void MainWindowTest::startWithSystemPorts(platform::MidiApi api) {
    std::vector<std::unique_ptr<platform::MidiOutputPort>> ports;
    ports.push_back(std::make_unique<platform::RecordingMidiOutput>("Device 0"));
    platform::installMidiOutputPorts(std::move(ports), {std::move(api)});
    startInstalled();
    // popup() returns at once, unlike exec(), so the menu can be hidden again on the next line.
    form->DeviceMenu->popup(QPoint(0, 0));
    form->DeviceMenu->hide();
}

void MainWindowTest::startInstalled() {
    // The driver must exist before CreateWindows: a blocking message box holds control inside that
    // call, and nothing after it could answer the box.
    ModalDriver startup(ModalDriver::Others::Dismiss);
    CreateWindows();
    // A notice opened without blocking is confirmed too.
    waitFor([] { return QApplication::activeModalWidget() == nullptr; }, 2000);
    QApplication::processEvents();
    startupMessages = startup.messages;
    startupBoxes_ = startup.boxes();
    ASSERT_NE(MainForm, nullptr);
    form = MainForm;
}

// Asks for at most `n` notes: with n = 5 and three notes received it returns those three, since a
// plain resize(5) would pad with zeros.
std::vector<int> MainWindowTest::firstNotesOf(int device, std::size_t n) const {
    std::vector<int> notes = notesOf(device);
    notes.resize(std::min(n, notes.size()));
    return notes;
}

std::vector<uint32_t> MainWindowTest::messagesOf(int device) const {
    std::vector<uint32_t> sent;
    for (const auto& message : devices[std::size_t(device)]->messages()) sent.push_back(message.message);
    return sent;
}

QString MainWindowTest::gridRow(int row) const {
    QString text;
    for (int column = 0; column < PatternGrid::Steps; ++column)
        text += form->PatternGrid->cellText(row, column);
    return text;
}

QStringList MainWindowTest::items() const {
    QStringList texts;
    for (int i = 0; i < form->PatternList->topLevelItemCount(); ++i)
        texts << form->PatternList->topLevelItem(i)->text(0);
    return texts;
}

QString MainWindowTest::textFor(MMRESULT code) { return PlatformText(MidiResultText(code)); }

void MainWindowTest::run(const std::function<void()>& command) {
    bool finished = false;
    // The zero timer fires only once events are processed, which the wait below does. With `form`
    // as its context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, form, [&] {
        struct Finish {
            bool& flag;
            ~Finish() { flag = true; }   // also when the command ends with an error
        } finish{finished};
        command();
    });
    // A command that opens a modal dialog runs a nested loop inside this wait, so `finished` turns
    // true only after the dialog closes. Whatever answers the dialog must therefore be set up
    // before run() is called.
    const bool returned = QTest::qWaitFor([&] { return finished; }, 10000);
    ASSERT_TRUE(returned) << "command did not return";
    // a thrown error ends the command; its box is the last thing the handler leaves
    (void)QTest::qWaitFor([&] { return QApplication::activeModalWidget() == nullptr; }, 10000);
}

void MainWindowTest::run(QAction* action) {
    run([action] { action->trigger(); });
}

void MainWindowTest::click(QAbstractButton* button) {
    run([button] { QTest::mouseClick(button, Qt::LeftButton); });
}

int MainWindowTest::runLoop(const std::function<void()>& started, int limitMs) {
    // Timers of this call only: one left over would end a later loop.
    QTimer start;
    start.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, started);
    QTimer limit;
    limit.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&limit, &QTimer::timeout, [&timedOut] {
        timedOut = true;
        QCoreApplication::exit(-1);
    });
    // The zero timer delays `started` until exec() is running, because an exit requested before
    // the loop starts has no effect.
    start.start(0);
    limit.start(limitMs);
    const int code = QApplication::exec();
    // A loop that ends with exit code 0 in time gives 0; one stopped by the limit gives -1.
    return timedOut ? -1 : code;
}

bool MainWindowTest::waitFor(const std::function<bool()>& done, int limitMs) {
    return QTest::qWaitFor(done, limitMs);
}

void MainWindowTest::addPattern(const QString& name) {
    // The driver is set up before the click, which returns only after the name dialog has closed.
    ModalDriver driver;
    driver.then(QStringLiteral("Form2"), typeName(name));
    click(form->SpeedButton4);
}

void MainWindowTest::highlight(int item) {
    // Items count from 1 and Qt's rows from 0, so item 1 is row 0. Outside 1 to
    // topLevelItemCount() the pointer is null.
    QTreeWidgetItem* it = form->PatternList->topLevelItem(item - 1);
    QTest::mouseClick(form->PatternList->viewport(), Qt::LeftButton, {},
                      form->PatternList->visualItemRect(it).center());
}

// `where` is in viewport coordinates, as visualItemRect gives them, and need not lie on an item.
void MainWindowTest::doubleClickAt(QPoint where) {
    QWidget* viewport = form->PatternList->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, where);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, where);
}

void MainWindowTest::doubleClickItem(int item) {
    QTreeWidgetItem* it = form->PatternList->topLevelItem(item - 1);
    doubleClickAt(form->PatternList->visualItemRect(it).center());
}

void pickItem(QComboBox* selector, int index) {
    selector->showPopup();
    QAbstractItemView* view = selector->view();
    const QModelIndex item = view->model()->index(index, 0);
    // Scrolling comes before visualRect, whose result depends on the scroll position; an entry out
    // of sight would put the click outside the viewport.
    view->scrollTo(item);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
    QApplication::processEvents();
}

void activate(TMainForm* form) {
    ASSERT_TRUE(QTest::qWaitFor(
        [form] {
            // Activation is only a request to the window system, so it is repeated on each poll
            // until the window is active or two seconds have passed.
            form->activateWindow();
            return QApplication::activeWindow() == form;
        },
        2000));
}

}   // namespace testsupport
