// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/LinkSession.h"

#include <ableton/Link.hpp>

#include <chrono>
#include <ctime>

namespace {

int64_t nsOf(clockid_t clock) {
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

}   // namespace

// Adding the result to a raw time gives the monotonic one. With raw reads of 100 and 110 around a
// monotonic 1105, the midpoint is 105 and the offset 1000; a delay between the reads errs by at
// most half their gap.
int64_t MonotonicMinusRawNs() {
    // The raw clock read on both sides of the monotonic one: their mean lies with it.
    const int64_t rawBefore = nsOf(CLOCK_MONOTONIC_RAW);
    const int64_t monotonic = nsOf(CLOCK_MONOTONIC);
    const int64_t rawAfter = nsOf(CLOCK_MONOTONIC_RAW);
    return monotonic - (rawBefore + (rawAfter - rawBefore) / 2);
}

struct LinkSession::Link {
    explicit Link(double tempo) : link(tempo) {}
    ableton::Link link;
    int64_t offsetNs = 0;   // monotonic minus raw, as of the last capture

    // Link counts in microseconds of the raw clock, so the offset comes off before the division
    // drops the rest.
    std::chrono::microseconds linkTime(int64_t monotonicNs) const {
        return std::chrono::microseconds((monotonicNs - offsetNs) / 1000);
    }
};

LinkSession::LinkSession() = default;

LinkSession::~LinkSession() { SetEnabled(false, 0); }

void LinkSession::SetEnabled(bool on, double tempo) {
    if (on == Enabled()) return;
    if (!on) {
        link_->link.enable(false);
        link_.reset();
        // Zeroed only once Link is destroyed, so its peer callback cannot put an old count back.
        peers_.store(0, std::memory_order_relaxed);
        changes_.fetch_add(1, std::memory_order_release);
        return;
    }
    link_ = std::make_unique<Link>(tempo);
    // Measured before any Capture, since a proposal may need linkTime() first.
    link_->offsetNs = MonotonicMinusRawNs();
    // Link's thread: word for the window thread, nothing more.
    link_->link.setNumPeersCallback([this](std::size_t peers) {
        peers_.store(static_cast<int>(peers), std::memory_order_relaxed);
        // The release order makes the peer count stored above visible to a thread that acquires
        // this increment.
        changes_.fetch_add(1, std::memory_order_release);
    });
    link_->link.setTempoCallback([this](double) { changes_.fetch_add(1, std::memory_order_release); });
    link_->link.setStartStopCallback([this](bool) { changes_.fetch_add(1, std::memory_order_release); });
    link_->link.enableStartStopSync(startStopSync_);
    link_->link.enable(true);
}

void LinkSession::SetStartStopSync(bool on) {
    // Kept while Link is off too; SetEnabled applies it to the next one.
    startStopSync_ = on;
    if (link_) link_->link.enableStartStopSync(on);
}

Timeline LinkSession::Capture(int64_t nowNs) {
    Timeline t;
    if (!link_) return t;
    // The monotonic clock is slewed by time synchronization and the raw one is not, so the offset
    // drifts and is measured anew.
    link_->offsetNs = MonotonicMinusRawNs();
    const auto state = link_->link.captureAppSessionState();
    t.Present = true;
    t.Playing = state.isPlaying();
    t.Tempo = state.tempo();
    // Anchored on Link's whole microsecond, so that the anchor is exact on both clocks.
    const std::chrono::microseconds at = link_->linkTime(nowNs);
    // For nowNs 5,000,999 and offset 1,000,300, linkTime gives 4000 us and the anchor is
    // 5,000,300, less than a microsecond before nowNs.
    t.AnchorNs = at.count() * 1000 + link_->offsetNs;
    t.AnchorBeat = state.beatAtTime(at, quantum_);
    return t;
}

void LinkSession::ProposeTempo(double tempo, int64_t atNs) {
    if (!link_) return;
    auto state = link_->link.captureAppSessionState();
    state.setTempo(tempo, link_->linkTime(atNs));
    link_->link.commitAppSessionState(state);
}

void LinkSession::ProposePlaying(bool playing, int64_t atNs) {
    if (!link_ || !startStopSync_) return;
    auto state = link_->link.captureAppSessionState();
    state.setIsPlaying(playing, link_->linkTime(atNs));
    link_->link.commitAppSessionState(state);
}

void LinkSession::ProposeBeatAtTime(double beat, int64_t atNs, double quantum) {
    // Stored even without a Link, because Capture must read beats with the quantum they were
    // requested in.
    quantum_ = quantum;
    if (!link_) return;
    auto state = link_->link.captureAppSessionState();
    // With peers connected, Link waits for the next time whose phase matches the beat instead of
    // jumping at once.
    state.requestBeatAtTime(beat, link_->linkTime(atNs), quantum);
    link_->link.commitAppSessionState(state);
}
