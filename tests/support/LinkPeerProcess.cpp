// SPDX-License-Identifier: GPL-3.0-or-later
#include "LinkPeerProcess.h"

#include "PrivateNetwork.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

using namespace std::chrono_literals;

namespace {
// Every program that starts a peer is a Link test: before main, while it has one thread, it
// moves to a network of its own, and the peers it starts join it there.
[[maybe_unused]] const bool inPrivateNetwork = enterPrivateNetwork();
}   // namespace

// Two pipes join the peer: in_ writes its commands and out_ carries its lines to read(). O_CLOEXEC
// keeps the pipe ends out of other programs started later, as a stray copy of the write end would
// keep the peer from seeing its input close; dup2 clears the flag on the child's 0 and 1.
bool LinkPeerProcess::start(double tempo, bool startStopSync, bool jackInput) {
    stop();
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return false;
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    // Made before the fork, since allocating in the child of a program with several threads may
    // deadlock.
    const std::string tempoText = std::to_string(tempo);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::execl(BEATLOOM_LINK_PEER, BEATLOOM_LINK_PEER, tempoText.c_str(), startStopSync ? "sync" : "nosync",
                jackInput ? "jack" : "", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        return false;
    }
    pid_ = pid;
    in_ = in[1];
    out_ = out[0];
    {
        std::lock_guard lock(mutex_);
        // Cleared before reader_ exists, so the wait below and later queries never see the
        // previous peer's flags, hits or answers.
        ready_ = ended_ = false;
        state_ = {};
    }
    reader_ = std::thread([this] { read(); });
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [this] { return ready_ || ended_; });
    return ready_ && !ended_;
}

// Collects bytes into lines on reader_ and files each by its first word, until the pipe closes.
// "tempo 120.000000 5000" sets tempo to 120 and tempoAtNs to 5000.
void LinkPeerProcess::read() {
    std::string line;
    char c;
    while (::read(out_, &c, 1) == 1) {
        if (c != '\n') {
            line += c;
            continue;
        }
        std::istringstream words(line);
        std::string what;
        words >> what;
        std::lock_guard lock(mutex_);
        long long at = 0;
        if (what == "ready") {
            ready_ = true;
        } else if (what == "peers") {
            words >> state_.peers;
        } else if (what == "tempo") {
            words >> state_.tempo >> at;
            state_.tempoAtNs = at;
        } else if (what == "playing") {
            int p = 0;
            words >> p >> at;
            state_.playing = p != 0;
            state_.playingAtNs = at;
        } else if (what == "hit") {
            LinkPeerProcess::State::Hit hit{};
            words >> hit.note >> hit.beat >> hit.tempo;
            state_.hits.push_back(hit);
        } else {
            // Kept whole and in order, first word included: lastAnswer() tells a new reply by the
            // growing count.
            state_.answers.push_back(line);
        }
        changed_.notify_all();
        line.clear();
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

void LinkPeerProcess::stop() {
    if (pid_ <= 0) return;
    // The end of its input ends it the way a program leaves: Link says goodbye to the peers.
    ::close(in_);
    in_ = -1;
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, 3s, [this] { return ended_; })) ::kill(pid_, SIGKILL);
    }
    ::waitpid(pid_, nullptr, 0);
    // Joined before out_ is closed, so the reader cannot read from a descriptor number that has
    // been reused.
    reader_.join();
    ::close(out_);
    in_ = out_ = -1;
    pid_ = -1;
}

void LinkPeerProcess::send(const std::string& command) {
    const std::string line = command + "\n";
    if (::write(in_, line.data(), line.size()) != ssize_t(line.size())) std::perror("link peer");
}

bool LinkPeerProcess::waitFor(const std::function<bool(const State&)>& ready,
                              std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate runs with mutex_ held, so it must not call state() or another method that
    // locks it. It is tested at once, then after each line; the peer's end does not cut the wait
    // short.
    return changed_.wait_for(lock, limit, [&] { return ready(state_); });
}

LinkPeerProcess::State LinkPeerProcess::state() {
    std::lock_guard lock(mutex_);
    return state_;
}

// Waits for the count of answers to pass `before`, then returns the newest, so only one question
// may be open at a time. Gives an empty string after 5 s or when the peer ends without replying.
std::string LinkPeerProcess::lastAnswer(std::size_t before) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 5s, [&] { return state_.answers.size() > before || ended_; });
    return state_.answers.size() > before ? state_.answers.back() : std::string();
}

std::pair<double, int64_t> LinkPeerProcess::beat(double quantum) {
    // Counted before sending: a quick reply counted as old would leave lastAnswer() waiting for
    // another. Without a reply the result is {0, 0}.
    const std::size_t before = state().answers.size();
    send("beat " + std::to_string(quantum));
    std::istringstream words(lastAnswer(before));
    std::string what;
    double b = 0;
    long long at = 0;
    words >> what >> b >> at;
    return {b, at};
}

int64_t LinkPeerProcess::timeOf(double beat, double quantum) {
    const std::size_t before = state().answers.size();
    std::ostringstream command;
    // The default six digits would send beat 1234.5678 as 1234.57.
    command.precision(12);
    command << "time " << beat << " " << quantum;
    send(command.str());
    std::istringstream words(lastAnswer(before));
    std::string what;
    long long at = 0;
    words >> what >> at;
    return at;
}

}   // namespace testsupport
