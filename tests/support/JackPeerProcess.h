// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The JACK receiver of tests/support/SoakJackPeer.cpp, run as a program of its own so that the
// client a dead server leaves behind in it is not counted as the tested process's: one MIDI input
// "beatloom-soak-peer:in" on the server JACK_DEFAULT_SERVER names. Started anew for each life of
// the server; the note-ons of all its lives are added up.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <sys/types.h>

namespace testsupport {

class JackPeerProcess {
public:
    explicit JackPeerProcess(std::string program) : program_(std::move(program)) {}
    ~JackPeerProcess() { stop(); }
    bool start();   // true once its port is up
    void stop();    // its end (the server's death ends it), waited for a while, then forced
    long heard() const { return heard_.load(); }

private:
    void read();
    std::string program_;
    pid_t pid_ = -1;
    int fd_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable readyCv_;
    bool ready_ = false, ended_ = false;
    long base_ = 0;
    std::atomic<long> heard_{0};
};

}   // namespace testsupport
