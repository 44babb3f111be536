// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindowFixture.h"

#include "tests/platform/PrivateUserFolders.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs the main window in a temporary folder against a recording MIDI device and collects the
// message boxes it opens. One application is created on first use and kept for later suites. For
// each test, SetUp prepares folder, device and box watcher; library files must be written before
// openWindow, whose window reads them while it is constructed.
TApplication* application = nullptr;

}  // namespace

void MainWindowFixture::SetUpTestSuite()
{
    if (!application) {
        testsupport::usePrivateUserFolders();
        // Qt keeps referring to argc and argv while the application exists, so they must outlive
        // this call.
        static int argc = 1;
        static char name[] = "patterns_window_tests";
        static char* argv[] = {name, nullptr};
        application = new TApplication(argc, argv);
    }
}

void MainWindowFixture::TearDownTestSuite() {}

void MainWindowFixture::SetUp()
{
    boxes_.clear();
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char folder[] = "/tmp/beatloom-window-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    folder_ = folder;
    previousFolder_ = fs::current_path();

    auto device = std::make_unique<platform::RecordingMidiOutput>();
    // Taken before the move below empties the unique_ptr; device_ borrows the object and does not
    // own it.
    device_ = device.get();
    std::vector<std::unique_ptr<platform::MidiOutputPort>> ports;
    ports.push_back(std::move(device));
    platform::installMidiOutputPorts(std::move(ports));

    // Error boxes run modally; the watcher runs inside their loop and closes them.
    boxWatcher_.setInterval(5);
    QObject::connect(&boxWatcher_, &QTimer::timeout, [this] { closeMessageBoxes(); });
    boxWatcher_.start();
}

void MainWindowFixture::TearDown()
{
    // The window goes while the watcher still runs and the device is still installed, so its
    // destructor can use both.
    window_.reset();
    boxWatcher_.stop();
    closeMessageBoxes();
    platform::installMidiOutputPorts({});
    fs::current_path(previousFolder_);
    std::error_code ignored;
    // A test may have taken rights away from the folder, and remove_all needs them to empty it.
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(folder_, ignored);
}

void MainWindowFixture::closeMessageBoxes()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible()) {
            // Stored before done() hides the box; hidden boxes are skipped, so none is recorded
            // twice.
            boxes_.emplace_back(box->objectName(), box->text().toStdString());
            box->done(QMessageBox::Ok);
        }
    }
}

std::vector<std::string> MainWindowFixture::boxTexts(const QString& objectName) const
{
    std::vector<std::string> texts;
    for (const auto& [name, text] : boxes_)
        if (name == objectName)
            texts.push_back(text);
    return texts;
}

void MainWindowFixture::writeLibrary(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::ofstream((folder_ / name).string(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void MainWindowFixture::copyShippedLibraries()
{
    for (const char* name : {HiHatLibraryFile, SnareLibraryFile, BassDrumLibraryFile})
        fs::copy_file(fs::path(BEATLOOM_DATA_DIR) / name, folder_ / name, fs::copy_options::overwrite_existing);
}

TMainForm& MainWindowFixture::openWindow()
{
    fs::current_path(folder_);
    window_ = std::make_unique<TMainForm>();
    fs::current_path(previousFolder_);
    window_->show();
    QApplication::processEvents();
    closeMessageBoxes();
    // Drops what start-up sent, so sentMessages begins with the test's own actions.
    device_->clear();
    return *window_;
}

std::vector<uint32_t> MainWindowFixture::sentMessages() const
{
    std::vector<uint32_t> sent;
    for (const auto& message : device_->messages())
        sent.push_back(message.message);
    return sent;
}

uint32_t noteOn(int channel, int note, int velocity)
{
    // Channels count from 1, with status in the lowest byte: channel 10, note 42, velocity 127
    // gives 0x99, 0x2A, 0x7F, packed as 0x7F2A99.
    return static_cast<uint32_t>(0x90 + channel - 1) | (static_cast<uint32_t>(note) << 8) |
           (static_cast<uint32_t>(velocity) << 16);
}

void pickItem(QComboBox* selector, int index)
{
    selector->showPopup();
    QAbstractItemView* view = selector->view();
    const QModelIndex item = view->model()->index(index, 0);
    // An entry outside the visible part of the list could not be hit by the click.
    view->scrollTo(item);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
    QApplication::processEvents();
}
