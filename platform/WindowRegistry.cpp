#include "WindowRegistry.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <mutex>
#include <type_traits>

namespace {

constexpr uint32_t kFirstApplicationMessage = 0x0400;
constexpr uint32_t kLastApplicationMessage = 0xFFFF;
constexpr unsigned kWindowSlots = 32;
static_assert((platform::kWindowQueueCapacity & (platform::kWindowQueueCapacity - 1)) == 0);

struct QueuedMessage {
    HWND window;
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
};

// Bounded queue, many posting threads and one receiving thread. Each cell's sequence number
// tells whose turn it is, so neither side takes a lock and the posting side never allocates.
class MessageRing {
public:
    MessageRing() {
        for (uint32_t i = 0; i < kCapacity; ++i)
            cells_[i].sequence.store(i, std::memory_order_relaxed);
    }

    bool push(const QueuedMessage& message) {
        uint32_t pos = enqueuePos_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[pos & kMask];
            const uint32_t sequence = cell.sequence.load(std::memory_order_acquire);
            const auto lead = int32_t(sequence - pos);
            if (lead == 0) {
                if (enqueuePos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
                    break;
            } else if (lead < 0) {
                return false;   // full
            } else {
                pos = enqueuePos_.load(std::memory_order_relaxed);
            }
        }
        Cell& cell = cells_[pos & kMask];
        cell.message = message;
        cell.sequence.store(pos + 1, std::memory_order_release);
        return true;
    }

    // Receiving thread only.
    bool pop(QueuedMessage& message) {
        const uint32_t pos = dequeuePos_.load(std::memory_order_relaxed);
        Cell& cell = cells_[pos & kMask];
        if (int32_t(cell.sequence.load(std::memory_order_acquire) - (pos + 1)) < 0)
            return false;   // empty
        message = cell.message;
        cell.sequence.store(pos + kCapacity, std::memory_order_release);
        dequeuePos_.store(pos + 1, std::memory_order_relaxed);
        return true;
    }

private:
    static constexpr uint32_t kCapacity = platform::kWindowQueueCapacity;
    static constexpr uint32_t kMask = kCapacity - 1;
    struct Cell {
        std::atomic<uint32_t> sequence;
        QueuedMessage message;
    };
    std::array<Cell, kCapacity> cells_;
    alignas(64) std::atomic<uint32_t> enqueuePos_{0};
    alignas(64) std::atomic<uint32_t> dequeuePos_{0};
};

// One registered window. Slots live as long as the process, so a poster that races with an
// unregistration still writes to valid memory; the handle tells whether a message is current.
struct WindowSlot {
    std::atomic<HWND> handle{0};   // 0 while free
    std::atomic<bool> wakeUpPending{false};
    int eventFd = -1;              // made once and kept, so no poster writes to a reused fd
    MessageRing ring;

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
    if (slot.wakeUpPending.exchange(true, std::memory_order_seq_cst))
        return;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(slot.eventFd, &one, sizeof one);
}

void deliverMessages(WindowSlot& slot) {
    const HWND window = slot.handle.load(std::memory_order_acquire);
    if (window == 0)
        return;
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
        if (message.window != window)
            continue;   // posted to an earlier window of this slot
        QObject* receiver = slot.receiver;
        if (receiver == nullptr)
            return;
        platform::PostedMessageEvent event(message.message, message.wParam, message.lParam);
        QCoreApplication::sendEvent(receiver, &event);
        ++delivered;
        if (slot.handle.load(std::memory_order_acquire) != window)
            return;   // the handler unregistered the window
    }
    if (delivered == platform::kWindowQueueCapacity)
        wakeUp(slot);
}

}  // namespace

bool PostMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (window == 0 || message < kFirstApplicationMessage || message > kLastApplicationMessage)
        return false;
    WindowSlot& slot = slotOf(window);
    if (slot.handle.load(std::memory_order_acquire) != window)
        return false;
    if (!slot.ring.push(QueuedMessage{window, message, wParam, lParam}))
        return false;
    wakeUp(slot);
    return true;
}

void PostQuitMessage(int exitCode) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr)
        return;
    // Queued like any message, so the loop ends when it takes it, also when posted before
    // the loop runs.
    QMetaObject::invokeMethod(
        app, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

namespace platform {

HWND registerWindow(QObject* receiver) {
    if (receiver == nullptr)
        return 0;
    std::lock_guard lock(registryMutex());
    auto& table = windowSlots();
    for (unsigned index = 0; index < kWindowSlots; ++index) {
        WindowSlot& slot = table[index];
        if (slot.handle.load(std::memory_order_relaxed) != 0 || slot.notifier != nullptr)
            continue;
        if (slot.eventFd < 0) {
            slot.eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
            if (slot.eventFd < 0)
                return 0;
        }
        // Handles of slot i are i + 1, i + 1 + kWindowSlots, ...: a new one for every
        // registration, so a message for an earlier window is told apart.
        unsigned next = slot.lastHandle == 0 ? index + 1u : slot.lastHandle + kWindowSlots;
        if (next > 0xFFFF)
            next = index + 1u;
        const HWND window = HWND(next);
        slot.lastHandle = window;

        QueuedMessage stale{};
        while (slot.ring.pop(stale)) {
        }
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
    if (window == 0)
        return;
    std::lock_guard lock(registryMutex());
    WindowSlot& slot = slotOf(window);
    if (slot.handle.load(std::memory_order_relaxed) != window)
        return;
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

}  // namespace platform
