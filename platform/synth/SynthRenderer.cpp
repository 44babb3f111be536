// SPDX-License-Identifier: GPL-3.0-or-later
#include "SynthRenderer.h"

#include <fluidsynth.h>

#include <sys/eventfd.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

SynthRenderer::SynthRenderer(fluid_synth_t* synth, double sampleRate, uint64_t latencyNs)
    : synth_(synth),
      nsPerFrame_(1e9 / sampleRate),
      latencyNs_(latencyNs),
      idleLimit_(int64_t(kIdleSeconds * sampleRate)),
      wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

SynthRenderer::~SynthRenderer() {
    if (wakeFd_ >= 0) close(wakeFd_);
}

bool SynthRenderer::postAt(uint64_t stampNs, uint32_t message) {
    // System real-time messages (MIDI clock, Start, Stop...) mean nothing to the synthesizer; a
    // clock would take six places in the queue per step and keep the synthesizer from resting.
    if ((message & 0xFFu) >= 0xF8u && message != kResetMessage) return true;
    if (!queue_.push({stampNs, message})) return false;
    // Pairs with the fence in render(): either it sees this message, or this sees it resting.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (resting_.load(std::memory_order_relaxed) && wakeFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = write(wakeFd_, &one, sizeof one);
    }
    return true;
}

// The moment frame 0 stands for, taken from the lowest offset of the blocks: drivers ask in
// bursts and late, never much earlier than their steady rhythm, so the lower envelope is
// stable. The first quarter second finds it. From then on it is looked at every quarter second
// and moves only when the whole quarter second says so: more than 2 ms off (the output fell
// behind after an underrun, or a driver's clock jumped) moves it there at once, so a stall
// does not add its gap to the latency for the rest of the run; a smaller difference is
// followed by at most 100 ppm, for a sound card whose clock runs apart from the system's.
void SynthRenderer::trackClock(uint64_t blockNs, int frames) {
    const double offset = double(blockNs) - double(frame_) * nsPerFrame_;
    const bool settling = double(frame_) * nsPerFrame_ < 250e6;
    if (!haveBase_ || (settling && offset < baseNs_)) {
        baseNs_ = offset;
        haveBase_ = true;
    }
    windowLowestNs_ = windowFrames_ == 0 ? offset : std::min(windowLowestNs_, offset);
    windowFrames_ += frames;
    const double windowNs = double(windowFrames_) * nsPerFrame_;
    if (windowNs < 250e6) return;
    const double off = windowLowestNs_ - baseNs_;
    const double creep = 100e-6 * windowNs;
    baseNs_ += std::fabs(off) > 2e6 ? off : std::clamp(off, -creep, creep);
    windowFrames_ = 0;
}

int64_t SynthRenderer::frameFor(uint64_t stampNs) const {
    const double exact = (double(stampNs) + double(latencyNs_) - baseNs_) / nsPerFrame_;
    // The nearest block boundary: at most half a block early or late.
    return int64_t(std::llround(exact / kSynthBlock)) * kSynthBlock;
}

void SynthRenderer::takeQueued() {
    StampedMessage m;
    while (queue_.pop(m)) {
        if (pendingCount_ == kPendingCapacity) {   // far more than any rhythm sends
            apply(pending_[0].message);
            std::memmove(pending_, pending_ + 1, sizeof(Pending) * (kPendingCapacity - 1));
            --pendingCount_;
        }
        // Keep the order of arrival for equal frames; stamps from several senders may cross.
        const Pending p{frameFor(m.stampNs), m.message};
        int i = pendingCount_;
        while (i > 0 && pending_[i - 1].frame > p.frame) {
            pending_[i] = pending_[i - 1];
            --i;
        }
        pending_[i] = p;
        ++pendingCount_;
    }
}

void SynthRenderer::apply(uint32_t message) {
    if (message == kResetMessage) {
        for (int ch = 0; ch < 16; ++ch) {
            fluid_synth_cc(synth_, ch, 123, 0);   // all notes off
            fluid_synth_cc(synth_, ch, 120, 0);   // all sound off
        }
        return;
    }
    const int status = message & 0xF0;
    const int channel = message & 0x0F;
    const int d1 = (message >> 8) & 0x7F;
    const int d2 = (message >> 16) & 0x7F;
    switch (status) {
    case 0x80:
        fluid_synth_noteoff(synth_, channel, d1);
        break;
    case 0x90:
        if (d2 == 0)
            fluid_synth_noteoff(synth_, channel, d1);
        else
            fluid_synth_noteon(synth_, channel, d1, d2);
        break;
    case 0xA0:
        fluid_synth_key_pressure(synth_, channel, d1, d2);
        break;
    case 0xB0:
        fluid_synth_cc(synth_, channel, d1, d2);
        break;
    case 0xC0:
        fluid_synth_program_change(synth_, channel, d1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(synth_, channel, d1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(synth_, channel, d1 | (d2 << 7));
        break;
    default:
        break;   // system messages mean nothing to the synthesizer
    }
}

void SynthRenderer::restart() {
    StampedMessage m;
    while (queue_.pop(m)) {}
    pendingCount_ = 0;
    frame_ = 0;
    haveBase_ = false;
    windowFrames_ = 0;
    idleFrames_ = 0;
    resting_.store(false);
    standingStill_ = false;
    apply(kResetMessage);
}

void SynthRenderer::standStill() {
    standingStill_ = true;
    resting_.store(false);
}

void SynthRenderer::resumeAt(uint64_t nextFrameNs) {
    baseNs_ = double(nextFrameNs) - double(frame_) * nsPerFrame_;
    haveBase_ = true;
    windowFrames_ = 0;
    standingStill_ = false;
}

void SynthRenderer::renderSpan(float* left, float* right, int from, int to) {
    if (to <= from) return;
    float* out[2] = {left + from, right + from};
    fluid_synth_process(synth_, to - from, 0, nullptr, 2, out);
}

void SynthRenderer::render(int frames, float* left, float* right, uint64_t blockNs) {
    std::memset(left, 0, sizeof(float) * frames);
    std::memset(right, 0, sizeof(float) * frames);
    if (standingStill_) {   // it rested, so no voice sounds: silence
        frame_ += frames;
        return;
    }
    trackClock(blockNs, frames);
    takeQueued();
    if (pendingCount_ > 0 || fluid_synth_get_active_voice_count(synth_) > 0) {
        idleFrames_ = 0;
        resting_.store(false, std::memory_order_relaxed);
    } else if (idleFrames_ >= idleLimit_) {
        resting_.store(true, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        takeQueued();   // what came just before resting began
        if (pendingCount_ == 0) {
            frame_ += frames;   // silence, as the synthesizer would have rendered it
            return;
        }
        resting_.store(false, std::memory_order_relaxed);
        idleFrames_ = 0;
    } else {
        idleFrames_ += frames;
    }
    const int64_t start = frame_;
    const int64_t end = start + frames;
    int pos = 0;
    int done = 0;
    while (done < pendingCount_ && pending_[done].frame < end) {
        const Pending& p = pending_[done];
        if (p.frame < start) late_.fetch_add(1, std::memory_order_relaxed);
        // Render up to the boundary; the synth then starts the message's block there.
        const int at = int(std::max<int64_t>(p.frame - start, pos));
        renderSpan(left, right, pos, at);
        pos = at;
        apply(p.message);
        ++done;
    }
    renderSpan(left, right, pos, frames);
    if (done > 0) {
        std::memmove(pending_, pending_ + done, sizeof(Pending) * (pendingCount_ - done));
        pendingCount_ -= done;
    }
    frame_ = end;
}

}   // namespace platform
