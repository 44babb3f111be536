// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Ends the test program with a failure when the work in its scope has not finished in time: a
// test of something that could hang fails instead, and leaves no folder or server behind.
#include "Files.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

// How much longer than in the plain build timed work may take: ThreadSanitizer slows every
// access it watches, and its run is there to find races, the plain run to judge timing.
#ifdef __SANITIZE_THREAD__
constexpr double kTimingSlack = 4;
#else
constexpr double kTimingSlack = 1;
#endif

class TimeLimit {
public:
    // `beforeEnding` runs first when the limit passes (say, to kill a server of the test's own).
    TimeLimit(std::chrono::milliseconds limit, std::string what, std::function<void()> beforeEnding = {})
        : watcher_([this, limit, what = std::move(what), beforeEnding = std::move(beforeEnding)] {
              std::unique_lock lock(mutex_);
              if (done_cv_.wait_for(lock, limit, [this] { return done_; })) return;
              std::fprintf(stderr, "time limit of %lld ms passed: %s\n",
                           static_cast<long long>(limit.count()), what.c_str());
              if (beforeEnding) beforeEnding();
              removeProgramFolder();
              std::_Exit(3);
          }) {}
    ~TimeLimit() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        watcher_.join();
    }
    TimeLimit(const TimeLimit&) = delete;
    TimeLimit& operator=(const TimeLimit&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread watcher_;
};

}   // namespace testsupport
