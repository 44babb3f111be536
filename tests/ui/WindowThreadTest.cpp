// SPDX-License-Identifier: GPL-3.0-or-later
// The window thread's message hook while other threads run event loops of their own, as a
// desktop's D-Bus, accessibility and portal threads do: the sequencer, its notes and the
// labels stay on the window thread.
#include "platform/devices/MidiOut.h"
#include "tests/support/MainWindow.h"
#include "tests/support/TimeLimit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace {

// The threads that a piece of code ran on, from any thread.
class ThreadRecord {
public:
    void note() {
        std::lock_guard lock(mutex_);
        threads_.insert(std::this_thread::get_id());
    }
    std::set<std::thread::id> threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    mutable std::mutex mutex_;
    std::set<std::thread::id> threads_;
};

// A device that also notes the thread of every send.
class ThreadNotingDevice : public platform::RecordingMidiOutput {
public:
    explicit ThreadNotingDevice(ThreadRecord& sends) : RecordingMidiOutput("Device 0"), sends_(sends) {}
    MMRESULT send(uint32_t message) override {
        sends_.note();
        return RecordingMidiOutput::send(message);
    }
    MMRESULT sendStamped(uint32_t message, uint64_t stampNs) override {
        sends_.note();
        return RecordingMidiOutput::sendStamped(message, stampNs);
    }

private:
    ThreadRecord& sends_;
};

// Lives in a thread of its own: every millisecond its timer posts an event to it, which its
// own loop delivers.
class BusyNeighbour : public QObject {
public:
    explicit BusyNeighbour(std::atomic<int>& delivered) : delivered_(delivered) {}

    void begin() {
        auto* timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this,
                [this] { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); });
        timer->start(1);
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            delivered_.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
        return QObject::event(event);
    }

private:
    std::atomic<int>& delivered_;
};

class WindowThreadTest : public testsupport::MainWindowTest {};

}   // namespace

TEST_F(WindowThreadTest, EventsOfAnotherThreadsLoopRunNoSequencerPass) {
    const testsupport::TimeLimit limit(std::chrono::seconds(60), "events of another thread while playing");
    ThreadRecord passes, sends, labels;
    copyShippedLibraries();
    {
        std::vector<std::unique_ptr<platform::MidiOutputPort>> ports;
        auto device = std::make_unique<ThreadNotingDevice>(sends);
        devices = {device.get()};
        ports.push_back(std::move(device));
        platform::installMidiOutputPorts(std::move(ports));
    }
    startInstalled();
    const std::thread::id windowThread = std::this_thread::get_id();
    // The real hook, with the thread of each pass and of each label that changed in it.
    TApplication::instance()->setOnMessage([&] {
        passes.note();
        const QString before = form->Label2->text();
        form->AppMessage();
        if (form->Label2->text() != before) labels.note();
    });

    QThread neighbourThread;
    std::atomic<int> delivered{0};   // events the neighbour's loop handed it
    auto* neighbour = new BusyNeighbour(delivered);
    neighbour->moveToThread(&neighbourThread);
    QObject::connect(&neighbourThread, &QThread::started, neighbour, [neighbour] { neighbour->begin(); });
    // Qt's own waits are hidden from ThreadSanitizer: the thread's last act, seen through an
    // atomic, orders all it did before what this thread does after.
    std::atomic<bool> neighbourDone{false};
    QObject::connect(
        &neighbourThread, &QThread::finished, neighbour,
        [&neighbourDone] { neighbourDone.store(true, std::memory_order_release); }, Qt::DirectConnection);
    neighbourThread.start();

    click(form->BitBtn1);
    // A bar and a half at 120 bpm: the default rhythm's notes and a clock that runs on.
    const bool played = waitFor([&] { return notesOf(0).size() >= 12 && delivered.load() >= 500; },
                                int(10000 * testsupport::kTimingSlack));
    click(form->BitBtn2);
    neighbourThread.quit();
    neighbourThread.wait();
    while (!neighbourDone.load(std::memory_order_acquire)) std::this_thread::yield();
    delete neighbour;
    TApplication::instance()->setOnMessage([this] { form->AppMessage(); });

    ASSERT_TRUE(played) << notesOf(0).size() << " notes, " << delivered.load() << " events next door";
    const std::set<std::thread::id> onlyTheWindow{windowThread};
    EXPECT_EQ(passes.threads(), onlyTheWindow);
    EXPECT_EQ(sends.threads(), onlyTheWindow);
    EXPECT_EQ(labels.threads(), onlyTheWindow);
    // One step at a time: the bar as the window alone plays it.
    const std::vector<int> notes = notesOf(0);
    const std::vector<int> bar{42, 36, 42, 42, 38, 36, 42, 42, 36, 42, 42, 38, 36, 42};
    ASSERT_GE(notes.size(), 12u);
    EXPECT_EQ(std::vector<int>(notes.begin(), notes.begin() + 12),
              std::vector<int>(bar.begin(), bar.begin() + 12));
}
