// SPDX-License-Identifier: GPL-3.0-or-later
#include "JackClientWorker.h"

#include <cerrno>
#include <cstddef>
#include <ctime>

namespace platform {
namespace {

// Requests waiting for a worker that is stuck in a frozen server; more are refused at once.
constexpr std::size_t kMaxPendingRequests = 16;

}   // namespace

bool JackClientWorker::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (requests_.size() >= kMaxPendingRequests) return false;
        requests_.push_back(std::move(task));
    }
    wake();
    return true;
}

void JackClientWorker::waitUntil(uint64_t wakeAtNs) {
    if (wakeAtNs == 0) {
        while (sem_wait(&wake_) != 0 && errno == EINTR) {}
    } else {
        // On the monotonic clock: a system clock set back must not lengthen the wait.
        const timespec until{time_t(wakeAtNs / 1'000'000'000), long(wakeAtNs % 1'000'000'000)};
        while (sem_clockwait(&wake_, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR) {}
    }
}

void JackClientWorker::runRequests() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (requests_.empty()) break;
            task = std::move(requests_.front());
            requests_.pop_front();
        }
        task();
    }
}

}   // namespace platform
