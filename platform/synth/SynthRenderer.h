// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The render loop around FluidSynth. Every message is stamped on arrival and sounds a fixed
// latency after its stamp, at the audio frame that corresponds to that moment, instead of at
// the start of whichever audio block happens to be rendered next.
#include "StampedMessageQueue.h"
#include "platform/core/MonotonicClock.h"

#include <atomic>
#include <cstdint>

typedef struct _fluid_synth_t fluid_synth_t;

namespace platform {

class SynthRenderer {
public:
    // FluidSynth applies events only between its 64-frame blocks.
    static constexpr int kSynthBlock = 64;

    SynthRenderer(fluid_synth_t* synth, double sampleRate, uint64_t latencyNs);
    ~SynthRenderer();
    SynthRenderer(const SynthRenderer&) = delete;
    SynthRenderer& operator=(const SynthRenderer&) = delete;

    // Any thread; never blocks or allocates. False when the queue is full (message dropped).
    // System real-time messages are taken and dropped.
    bool post(uint32_t message) { return postAt(monotonicNowNs(), message); }
    bool postAt(uint64_t stampNs, uint32_t message);

    // Audio thread: overwrites `frames` frames of left and right. blockNs is the monotonic time
    // at which the block's first frame will be heard, as far as the driver tells, else the time
    // at which it asked for the block. Once nothing has sounded or waited for a while, the
    // synthesizer is not asked to render silence any more.
    void render(int frames, float* left, float* right, uint64_t blockNs);

    // How long nothing must sound before the synthesizer rests: its reverb has died away by then.
    static constexpr double kIdleSeconds = 3.0;

    // Before a new audio output starts, while no thread renders: forgets the old output's time
    // line and what was waiting for it, and silences the synthesizer.
    void restart();

    uint64_t lateMessages() const { return late_.load(std::memory_order_relaxed); }

    // Resting: silent and nothing waiting, so an output may stop asking for blocks. A message
    // posted while resting makes wakeFd() (an eventfd, the renderer's for its life) readable.
    bool resting() const { return resting_.load(); }
    int wakeFd() const { return wakeFd_; }
    // Audio thread. While the output stood still the old clock mapping went stale: from
    // standStill() messages wait in the queue, until resumeAt() says when the next frame
    // rendered will be heard.
    void standStill();
    void resumeAt(uint64_t nextFrameNs);

private:
    struct Pending {
        int64_t frame;   // the synth block boundary where the message takes effect
        uint32_t message;
    };
    void trackClock(uint64_t blockNs, int frames);
    int64_t frameFor(uint64_t stampNs) const;
    void takeQueued();
    void apply(uint32_t message);
    void renderSpan(float* left, float* right, int from, int to);

    fluid_synth_t* synth_;
    double nsPerFrame_;
    uint64_t latencyNs_;
    StampedMessageQueue queue_;

    // Audio thread only.
    static constexpr int kPendingCapacity = 1024;
    Pending pending_[kPendingCapacity];
    int pendingCount_ = 0;
    int64_t frame_ = 0;   // frames rendered so far
    bool haveBase_ = false;
    double baseNs_ = 0;           // monotonic time that corresponds to frame 0
    double windowLowestNs_ = 0;   // lowest offset seen in the current window
    int64_t windowFrames_ = 0;
    int64_t idleFrames_ = 0;   // frames since a voice last sounded or a message waited
    int64_t idleLimit_;

    std::atomic<uint64_t> late_{0};
    std::atomic<bool> resting_{false};
    bool standingStill_ = false;
    int wakeFd_ = -1;
};

}   // namespace platform
