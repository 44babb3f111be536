// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stops this whole process for a while, as Ctrl-Z and fg, a debugger or a paused machine do: a
// child sends SIGSTOP, waits and sends SIGCONT. Every thread stands still meanwhile, the timer
// threads too, while CLOCK_MONOTONIC runs on.
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <ctime>

namespace testsupport {

class ProcessStall {
public:
    // The stop comes `after` from now, so that the caller can be back in its event loop then,
    // where a stall finds the real program.
    ProcessStall(std::chrono::milliseconds after, std::chrono::milliseconds length) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const pid_t parent = ::getpid();
        child_ = ::fork();
        if (child_ == 0) {
            // Only system calls here: the parent has threads, so nothing else is safe after fork.
            const timespec delay = span(after);
            const timespec wait = span(length);
            int64_t stamps[2];
            ::syscall(SYS_clock_nanosleep, CLOCK_MONOTONIC, 0, &delay, nullptr);
            stamps[0] = now();
            ::syscall(SYS_kill, parent, SIGSTOP);
            ::syscall(SYS_clock_nanosleep, CLOCK_MONOTONIC, 0, &wait, nullptr);
            stamps[1] = now();
            ::syscall(SYS_kill, parent, SIGCONT);
            ::syscall(SYS_write, fds[1], stamps, sizeof stamps);
            ::_exit(0);
        }
        ::close(fds[1]);
        pipe_ = fds[0];
    }
    ~ProcessStall() { finish(); }

    // Waits until the stall is over; false when none could be made.
    bool finish() {
        if (child_ <= 0) return false;
        int status = 0;
        while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {}
        child_ = 0;
        int64_t stamps[2] = {0, 0};
        const bool read = ::read(pipe_, stamps, sizeof stamps) == sizeof stamps;
        ::close(pipe_);
        startNs = stamps[0];
        endNs = stamps[1];
        return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    double lengthMs() const { return double(endNs - startNs) / 1e6; }

    int64_t startNs = 0;   // CLOCK_MONOTONIC just before the stop and just before the continue
    int64_t endNs = 0;

private:
    static timespec span(std::chrono::milliseconds ms) {
        return {time_t(ms.count() / 1000), long(ms.count() % 1000) * 1000000L};
    }
    static int64_t now() {
        timespec ts{};
        ::syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &ts);
        return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }

    pid_t child_ = -1;
    int pipe_ = -1;
};

}   // namespace testsupport
