// SPDX-License-Identifier: GPL-3.0-or-later
#include "Timer.h"

#include "MonotonicClock.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

constexpr int64_t kNsPerMs = 1'000'000;
constexpr int64_t kNsPerSecond = 1'000'000'000;
// A timer thread never sleeps longer than this at a stretch, so that a kill of a timer with a
// long delay is noticed soon.
constexpr int64_t kLongestSleepNs = 5 * kNsPerMs;
// Lateness up to this is caught up one callback per period, back to back; beyond it one callback
// stands for every period missed. A run of catch-up calls covers at most this much counted time
// within a moment of real time, and it lies far below the shortest gap that anything paced by
// the counts keeps (a sixteenth at 180 bpm is 83 ms), so it can never make two events of that
// pace fall together; yet it covers what a busy machine's scheduler costs a real-time thread.
// A stall of the process (a stop and continue, a debugger, a paused machine, swapping) is longer,
// and its periods then arrive in one call instead of a burst.
constexpr int64_t kLongestCatchUpNs = 10 * kNsPerMs;
constexpr std::size_t kMostTimers = 64;

int64_t monotonicNs() { return int64_t(platform::monotonicNowNs()); }

void sleepUntil(int64_t deadlineNs) {
    const timespec deadline{time_t(deadlineNs / kNsPerSecond), long(deadlineNs % kNsPerSecond)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {}
}

// Real-time scheduling where the system grants it; otherwise the thread runs normally. A
// minimal timer slack keeps ordinary wake-ups close to their deadlines too.
void askForPreciseWakeUps() {
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    sched_param param{};
    param.sched_priority = std::min(sched_get_priority_max(SCHED_FIFO), 40);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

struct Timer {
    uint16_t id = 0;
    int64_t periodNs = 0;
    LPTIMECALLBACK callback = nullptr;
    uint32_t user = 0;
    bool periodic = false;
    std::atomic<bool> stopped{false};
    std::atomic<bool> finished{false};
    std::thread thread;
    // Resting, and where the deadlines go on after it; guarded by restMutex.
    std::mutex restMutex;
    std::condition_variable restWake;
    bool resting = false;
    bool rebase = false;
    int64_t resumeDeadlineNs = 0;
};

// The timer's thread while it rests: waits without waking for a resume or a kill. Returns the
// deadline to go on with.
int64_t restIfAsked(Timer& timer, int64_t deadline) {
    std::unique_lock lock(timer.restMutex);
    timer.restWake.wait(lock,
                        [&] { return !timer.resting || timer.stopped.load(std::memory_order_acquire); });
    if (timer.rebase) {
        timer.rebase = false;
        return timer.resumeDeadlineNs;
    }
    return deadline;
}

void runTimer(const std::shared_ptr<Timer>& timer, int64_t startNs) {
    pthread_setname_np(pthread_self(), "timer");
    askForPreciseWakeUps();
    int64_t deadline = startNs + timer->periodNs;
    while (!timer->stopped.load(std::memory_order_acquire)) {
        deadline = restIfAsked(*timer, deadline);
        if (timer->stopped.load(std::memory_order_acquire)) break;
        const int64_t now = monotonicNs();
        if (now < deadline) {
            sleepUntil(std::min(deadline, now + kLongestSleepNs));
            continue;
        }
        // Every period that has passed is counted: a little late, each in a callback of its
        // own, back to back; later than that, all of them in one callback.
        int64_t periods = 1;
        if (timer->periodic && now - deadline > kLongestCatchUpNs)
            periods = std::min<int64_t>((now - deadline) / timer->periodNs + 1, UINT32_MAX);
        timer->callback(timer->id, 0, timer->user, uint32_t(periods), 0);
        if (!timer->periodic) break;
        deadline += periods * timer->periodNs;
    }
    timer->finished.store(true, std::memory_order_release);
}

class TimerTable {
public:
    ~TimerTable() {
        // The process ends: stop every timer before the code its callbacks use goes away.
        std::vector<std::shared_ptr<Timer>> all;
        {
            std::lock_guard lock(mutex_);
            for (auto& [id, timer] : timers_) all.push_back(timer);
            timers_.clear();
        }
        for (auto& timer : all) stop(*timer);
    }

    uint16_t start(uint16_t delayMs, LPTIMECALLBACK callback, uint32_t user, bool periodic) {
        std::vector<std::shared_ptr<Timer>> done;
        uint16_t id = 0;
        {
            std::lock_guard lock(mutex_);
            takeFinishedOneShots(done);
            if (timers_.size() < kMostTimers) id = createLocked(delayMs, callback, user, periodic);
        }
        for (auto& timer : done) stop(*timer);
        return id;
    }

    bool kill(uint16_t id) {
        std::shared_ptr<Timer> timer;
        {
            std::lock_guard lock(mutex_);
            auto it = timers_.find(id);
            if (it == timers_.end()) return false;
            timer = std::move(it->second);
            timers_.erase(it);
        }
        stop(*timer);
        return true;
    }

    // Rests or resumes a periodic timer; false for an unknown one or a one-shot.
    bool rest(uint16_t id, bool resting) {
        std::shared_ptr<Timer> timer;
        {
            std::lock_guard lock(mutex_);
            auto it = timers_.find(id);
            if (it == timers_.end() || !it->second->periodic) return false;
            timer = it->second;
        }
        {
            std::lock_guard lock(timer->restMutex);
            if (timer->resting && !resting) {
                timer->rebase = true;
                timer->resumeDeadlineNs = monotonicNs() + timer->periodNs;
            }
            timer->resting = resting;
        }
        timer->restWake.notify_all();
        return true;
    }

private:
    uint16_t createLocked(uint16_t delayMs, LPTIMECALLBACK callback, uint32_t user, bool periodic) {
        // Identifiers go round all 65535 values before one is used again, so a late kill of
        // an ended timer does not hit a new one.
        do {
            lastId_ = uint16_t(lastId_ + 1);
        } while (lastId_ == 0 || timers_.count(lastId_));
        auto timer = std::make_shared<Timer>();
        timer->id = lastId_;
        timer->periodNs = int64_t(delayMs) * kNsPerMs;
        timer->callback = callback;
        timer->user = user;
        timer->periodic = periodic;
        try {
            timer->thread = std::thread(runTimer, timer, monotonicNs());
        } catch (const std::system_error&) {
            return 0;
        }
        timers_.emplace(timer->id, timer);
        return timer->id;
    }

    void takeFinishedOneShots(std::vector<std::shared_ptr<Timer>>& done) {
        for (auto it = timers_.begin(); it != timers_.end();) {
            if (it->second->finished.load(std::memory_order_acquire)) {
                done.push_back(std::move(it->second));
                it = timers_.erase(it);
            } else {
                ++it;
            }
        }
    }

    static void stop(Timer& timer) {
        {
            std::lock_guard lock(timer.restMutex);
            timer.stopped.store(true, std::memory_order_release);
        }
        timer.restWake.notify_all();
        if (!timer.thread.joinable()) return;
        if (timer.thread.get_id() == std::this_thread::get_id())
            timer.thread.detach();   // killed from its own callback: that callback is the last
        else
            timer.thread.join();
    }

    std::mutex mutex_;
    std::unordered_map<uint16_t, std::shared_ptr<Timer>> timers_;
    uint16_t lastId_ = 0;
};

TimerTable& timerTable() {
    static TimerTable table;
    return table;
}

}   // namespace

uint16_t timeSetEvent(uint16_t delayMs, uint16_t /*resolutionMs*/, LPTIMECALLBACK callback, uint32_t user,
                      uint16_t flags) {
    if (delayMs == 0 || callback == nullptr) return 0;
    return timerTable().start(delayMs, callback, user, (flags & TIME_PERIODIC) != 0);
}

uint16_t timeKillEvent(uint16_t timerId) {
    return timerTable().kill(timerId) ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

uint16_t timeRestEvent(uint16_t timerId) {
    return timerTable().rest(timerId, true) ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

uint16_t timeResumeEvent(uint16_t timerId) {
    return timerTable().rest(timerId, false) ? TIMERR_NOERROR : TIMERR_NOCANDO;
}
