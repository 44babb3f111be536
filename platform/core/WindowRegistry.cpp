// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowRegistry.h"

#include "BoundedQueue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <mutex>
#include <type_traits>

namespace {

constexpr uint32_t kLastApplicationMessage = 0xFFFF;
constexpr unsigned kWindowSlots = 32;

struct QueuedMessage {
    HWND window;
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
};

// One registered window. Slots live as long as the process, so a poster that races with an
// unregistration still writes to valid memory; the handle tells whether a message is current.
struct WindowSlot {
    std::atomic<HWND> handle{0};   // 0 while free
    std::atomic<bool> wakeUpPending{false};
    int eventFd = -1;   // made once and kept, so no poster writes to a reused fd
    platform::BoundedQueue<QueuedMessage, platform::kWindowQueueCapacity> ring;

    // Used by the window's thread only (and by registration under the registry's mutex).
    // Plain members only: the table needs no destructor at exit, while timer threads may
    // still post. A receiver unregisters itself when destroyed.
    HWND lastHandle = 0;
    QObject* receiver = nullptr;
    QSocketNotifier* notifier = nullptr;
    int deliveringDepth = 0;
};
static_assert(std::is_trivially_destructible_v<WindowSlot>);

std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::array<WindowSlot, kWindowSlots>& windowSlots() {
    static std::array<WindowSlot, kWindowSlots> table;
    return table;
}

WindowSlot& slotOf(HWND window) { return windowSlots()[(window - 1u) % kWindowSlots]; }

void wakeUp(WindowSlot& slot) {
    if (slot.wakeUpPending.exchange(true, std::memory_order_seq_cst)) return;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(slot.eventFd, &one, sizeof one);
}

void deliverMessages(WindowSlot& slot) {
    const HWND window = slot.handle.load(std::memory_order_acquire);
    if (window == 0) return;
    uint64_t count = 0;
    [[maybe_unused]] ssize_t got = read(slot.eventFd, &count, sizeof count);
    // Cleared before taking messages: a post after the last take wakes the loop again.
    slot.wakeUpPending.store(false, std::memory_order_seq_cst);

    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(slot.deliveringDepth);

    // At most one queue's worth per wake-up, so a flood cannot hold the loop.
    unsigned delivered = 0;
    QueuedMessage message{};
    while (delivered < platform::kWindowQueueCapacity && slot.ring.pop(message)) {
        if (message.window != window) continue;   // posted to an earlier window of this slot
        QObject* receiver = slot.receiver;
        if (receiver == nullptr) return;
        platform::PostedMessageEvent event(message.message, message.wParam, message.lParam);
        QCoreApplication::sendEvent(receiver, &event);
        ++delivered;
        if (slot.handle.load(std::memory_order_acquire) != window)
            return;   // the handler unregistered the window
    }
    if (delivered == platform::kWindowQueueCapacity) wakeUp(slot);
}

}   // namespace

bool PostMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (window == 0 || message < platform::kFirstApplicationMessage || message > kLastApplicationMessage)
        return false;
    WindowSlot& slot = slotOf(window);
    if (slot.handle.load(std::memory_order_acquire) != window) return false;
    if (!slot.ring.push(QueuedMessage{window, message, wParam, lParam})) return false;
    wakeUp(slot);
    return true;
}

void PostQuitMessage(int exitCode) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    // Queued like any message, so the loop ends when it takes it, also when posted before
    // the loop runs.
    QMetaObject::invokeMethod(
        app, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

namespace platform {

HWND registerWindow(QObject* receiver) {
    if (receiver == nullptr) return 0;
    std::lock_guard lock(registryMutex());
    auto& table = windowSlots();
    for (unsigned index = 0; index < kWindowSlots; ++index) {
        WindowSlot& slot = table[index];
        if (slot.handle.load(std::memory_order_relaxed) != 0 || slot.notifier != nullptr) continue;
        if (slot.eventFd < 0) {
            slot.eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
            if (slot.eventFd < 0) return 0;
        }
        // Handles of slot i are i + 1, i + 1 + kWindowSlots, ...: a new one for every
        // registration, so a message for an earlier window is told apart.
        unsigned next = slot.lastHandle == 0 ? index + 1u : slot.lastHandle + kWindowSlots;
        if (next > 0xFFFF) next = index + 1u;
        const HWND window = HWND(next);
        slot.lastHandle = window;

        QueuedMessage stale{};
        while (slot.ring.pop(stale)) {}
        slot.wakeUpPending.store(false, std::memory_order_relaxed);
        uint64_t count = 0;
        [[maybe_unused]] ssize_t got = read(slot.eventFd, &count, sizeof count);

        slot.receiver = receiver;
        slot.notifier = new QSocketNotifier(slot.eventFd, QSocketNotifier::Read);
        QObject::connect(slot.notifier, &QSocketNotifier::activated, slot.notifier,
                         [&slot] { deliverMessages(slot); });
        QObject::connect(receiver, &QObject::destroyed, slot.notifier,
                         [window] { unregisterWindow(window); });
        slot.handle.store(window, std::memory_order_release);
        return window;
    }
    return 0;
}

void unregisterWindow(HWND window) {
    if (window == 0) return;
    std::lock_guard lock(registryMutex());
    WindowSlot& slot = slotOf(window);
    if (slot.handle.load(std::memory_order_relaxed) != window) return;
    slot.handle.store(0, std::memory_order_release);
    slot.receiver = nullptr;
    QSocketNotifier* notifier = slot.notifier;
    slot.notifier = nullptr;
    notifier->setEnabled(false);
    notifier->disconnect();
    if (slot.deliveringDepth > 0)
        notifier->deleteLater();   // its activation is still on the stack
    else
        delete notifier;
}

}   // namespace platform
