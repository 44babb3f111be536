// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The thread of the program's JACK client (JackMidiClient.cpp), on which every call into the
// server runs: others queue their tasks for it and wait for an answer at most kServerWait, so a
// stopped or frozen server never holds them up for longer. What the thread does between tasks
// is the client's; here are the queue and the wake-up it waits on.
#include "platform/core/Log.h"

#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

class JackClientWorker {
public:
    static constexpr auto kServerWait = std::chrono::milliseconds(100);

    JackClientWorker() { sem_init(&wake_, 0, 0); }
    JackClientWorker(const JackClientWorker&) = delete;
    JackClientWorker& operator=(const JackClientWorker&) = delete;

    // The worker's thread, first of all: from then on it knows itself (onWorker).
    void takeThread() { workerId_.store(std::this_thread::get_id()); }
    bool onWorker() const { return std::this_thread::get_id() == workerId_.load(); }

    void wake() { sem_post(&wake_); }

    // Runs `task` on the worker; nothing when the worker does not answer in time.
    template <typename R>
    std::optional<R> call(std::function<R()> task) {
        auto shared = std::make_shared<std::packaged_task<R()>>(std::move(task));
        std::future<R> answer = shared->get_future();
        if (!post([shared] { (*shared)(); })) return std::nullopt;
        if (answer.wait_for(kServerWait) != std::future_status::ready) {
            logLine("jack", "the server did not answer within 100 ms");
            return std::nullopt;
        }
        return answer.get();
    }

    // False when too many tasks wait already.
    bool post(std::function<void()> task);

    // The worker: waits for a wake, or until `wakeAtNs` (CLOCK_MONOTONIC) when that is not 0.
    void waitUntil(uint64_t wakeAtNs);
    // The worker: runs every task queued, in order.
    void runRequests();

private:
    sem_t wake_;
    std::mutex mutex_;   // requests_
    std::deque<std::function<void()>> requests_;
    std::atomic<std::thread::id> workerId_{};
};

}   // namespace platform
