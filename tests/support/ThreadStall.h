// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Holds one named thread of this process still for a while, as a machine whose cores are busy
// elsewhere does: as soon as a thread of that name runs, a signal makes it sleep in its handler.
// The other threads go on. For work that a fast machine would finish before anyone can watch.
#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

namespace testsupport {

class ThreadStall {
public:
    ThreadStall(std::string threadName, std::chrono::milliseconds length) : name_(std::move(threadName)) {
        stallNs() = length.count() * 1'000'000;
        struct sigaction action {};
        action.sa_handler = [](int) {
            const long long ns = stallNs();
            const timespec wait{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
            ::clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, nullptr);
        };
        action.sa_flags = SA_RESTART;   // what the thread was doing goes on afterwards
        ::sigemptyset(&action.sa_mask);
        ::sigaction(SIGUSR2, &action, &previous_);
        watcher_ = std::thread([this] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!stop_.load() && std::chrono::steady_clock::now() < deadline) {
                if (const pid_t tid = find(); tid > 0) {
                    ::syscall(SYS_tgkill, ::getpid(), tid, SIGUSR2);
                    stalled_.store(true);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    ~ThreadStall() {
        stop_.store(true);
        watcher_.join();
        // The handler stays for a stall that may still be under way; nothing sends it again.
    }
    bool stalled() const { return stalled_.load(); }

private:
    static long long& stallNs() {
        static long long ns = 0;
        return ns;
    }
    pid_t find() const {
        pid_t found = 0;
        if (DIR* tasks = ::opendir("/proc/self/task")) {
            while (const dirent* entry = ::readdir(tasks)) {
                if (entry->d_name[0] == '.') continue;
                std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
                std::string name;
                if (std::getline(comm, name) && name == name_) found = pid_t(std::stoi(entry->d_name));
            }
            ::closedir(tasks);
        }
        return found;
    }

    const std::string name_;
    struct sigaction previous_ {};
    std::atomic<bool> stop_{false};
    std::atomic<bool> stalled_{false};
    std::thread watcher_;
};

}   // namespace testsupport
