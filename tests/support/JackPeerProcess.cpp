// SPDX-License-Identifier: GPL-3.0-or-later
#include "JackPeerProcess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

using namespace std::chrono_literals;

// Runs program_ with its standard output going into a pipe that read() drains on reader_; any
// earlier peer is stopped and reaped first, so pid_, fd_ and reader_ belong to one child at a
// time.
bool JackPeerProcess::start() {
    stop();
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(out[1], 1);
        ::execl(program_.c_str(), program_.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    if (pid < 0) {
        ::close(out[0]);
        return false;
    }
    pid_ = pid;
    fd_ = out[0];
    {
        std::lock_guard lock(mutex_);
        ready_ = ended_ = false;
        // The new peer's totals are added to what earlier ones reached: with 120 heard before, a
        // line "5" makes heard_ 125.
        base_ = heard_.load();
    }
    reader_ = std::thread([this] { read(); });
    std::unique_lock lock(mutex_);
    // A child that dies early, say with 127 from a failed exec, closes the pipe; read() then sets
    // ended_ and this wait ends before its 10 s.
    readyCv_.wait_for(lock, 10s, [this] { return ready_ || ended_; });
    return ready_ && !ended_;
}

void JackPeerProcess::read() {
    std::string line;
    char c;
    while (::read(fd_, &c, 1) == 1) {
        if (c != '\n') {
            line += c;
            continue;
        }
        std::lock_guard lock(mutex_);
        if (line == "ready")
            ready_ = true;
        else
            heard_.store(base_ + std::atol(line.c_str()));
        readyCv_.notify_all();
        line.clear();
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    readyCv_.notify_all();
}

void JackPeerProcess::stop() {
    if (pid_ <= 0) return;
    {
        std::unique_lock lock(mutex_);
        // SIGKILL also closes the pipe's write end, so read() meets end of file and the join below
        // can return.
        if (!readyCv_.wait_for(lock, 3s, [this] { return ended_; })) ::kill(pid_, SIGKILL);
    }
    ::waitpid(pid_, nullptr, 0);
    reader_.join();
    ::close(fd_);
    fd_ = -1;
    pid_ = -1;
}

}   // namespace testsupport
