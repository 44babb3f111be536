// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An Ableton Link session as a source of time. Switched on, the program joins the session on
// the local network: peers share one tempo and one beat (and, when asked, Play and Stop). Link
// runs its own threads; its callbacks only leave word here (atomics) for the window thread,
// which alone captures and commits the session's state. Link's clock (CLOCK_MONOTONIC_RAW on
// Linux) is converted to the program's (CLOCK_MONOTONIC) on every capture.
#include "engine/TimeSource.h"

#include <atomic>
#include <cstdint>
#include <memory>

class LinkSession : public TimeSource {
public:
    LinkSession();
    ~LinkSession() override;
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    // Joins or leaves the session. Joining never changes the session's tempo: a session of one
    // takes `tempo`, else ours becomes the session's.
    void SetEnabled(bool on, double tempo);
    bool Enabled() const { return link_ != nullptr; }
    // Play and Stop shared with the peers that share them.
    void SetStartStopSync(bool on);
    bool StartStopSync() const { return startStopSync_; }
    // The length of our bar in the session's beats, for the phase of the beats captured.
    void SetQuantum(double quantum) { quantum_ = quantum; }
    double Quantum() const { return quantum_; }

    // Any thread: the peers seen, and a count that goes up whenever the peers, the tempo or
    // the play state changed on Link's side (the window compares it with the one it saw last).
    int Peers() const { return peers_.load(std::memory_order_relaxed); }
    uint32_t Changes() const { return changes_.load(std::memory_order_acquire); }

    // The window thread.
    Timeline Capture(int64_t nowNs) override;
    void ProposeTempo(double tempo, int64_t atNs) override;
    void ProposePlaying(bool playing, int64_t atNs) override;
    void ProposeBeatAtTime(double beat, int64_t atNs, double quantum) override;

private:
    struct Link;
    std::unique_ptr<Link> link_;
    bool startStopSync_ = false;
    double quantum_ = 4.0;
    std::atomic<int> peers_{0};
    std::atomic<uint32_t> changes_{0};
};

// CLOCK_MONOTONIC minus CLOCK_MONOTONIC_RAW in ns, read as close together as the two calls
// allow. The two drift apart by the slewing of the clock, so it is read on every use.
int64_t MonotonicMinusRawNs();
