// SPDX-License-Identifier: GPL-3.0-or-later
#include "PulseAudioOutput.h"

#include "platform/core/MonotonicClock.h"

#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <sched.h>

#include <unistd.h>
#include <algorithm>

namespace platform {


PulseAudioOutput::~PulseAudioOutput() { stop(); }

void PulseAudioOutput::contextState(pa_context* c, void* self) {
    auto* me = static_cast<PulseAudioOutput*>(self);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c))) me->failed_ = true;
    pa_threaded_mainloop_signal(me->mainloop_, 0);
}

void PulseAudioOutput::streamState(pa_stream* s, void* self) {
    auto* me = static_cast<PulseAudioOutput*>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s))) me->failed_ = true;
    pa_threaded_mainloop_signal(me->mainloop_, 0);
}

void PulseAudioOutput::streamWrite(pa_stream*, std::size_t bytes, void* self) {
    static_cast<PulseAudioOutput*>(self)->write(bytes);
}

bool PulseAudioOutput::start(double sampleRate, int periodFrames, int periods, RenderFunction render,
                             uint64_t timeoutNs, const std::atomic<bool>* cancel, Resting resting) {
    stop();
    failed_ = false;
    corked_ = false;
    awaitingTiming_ = false;
    timingAsked_ = false;
    resting_ = std::move(resting);
    const uint64_t deadline = monotonicNowNs() + timeoutNs;
    // The mainloop's own wait has no time limit: the lock is let go in short naps instead, so
    // that a server that never answers costs at most the timeout.
    auto waitABit = [&] {
        if (monotonicNowNs() >= deadline || (cancel && cancel->load())) return false;
        pa_threaded_mainloop_unlock(mainloop_);
        usleep(2000);
        pa_threaded_mainloop_lock(mainloop_);
        return true;
    };
    render_ = std::move(render);
    nsPerFrame_ = 1e9 / sampleRate;
    periodFrames_ = periodFrames;
    left_.assign(std::size_t(periodFrames), 0.0f);
    right_.assign(std::size_t(periodFrames), 0.0f);
    // Room for the most the server asks for at once: the whole buffer.
    interleaved_.assign(std::size_t(periodFrames) * std::size_t(periods) * 2, 0.0f);
    prioritySet_ = false;

    mainloop_ = pa_threaded_mainloop_new();
    if (!mainloop_) return false;
    pa_threaded_mainloop_set_name(mainloop_, "synth-audio");
    context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), "BeatLoom");
    if (!context_) {
        stop();
        return false;
    }
    pa_context_set_state_callback(context_, &PulseAudioOutput::contextState, this);
    pa_threaded_mainloop_lock(mainloop_);
    // Never start a server of our own: the user's sound system is theirs.
    bool ok = pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
              pa_threaded_mainloop_start(mainloop_) >= 0;
    while (ok) {
        const pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(state) || !waitABit()) ok = false;
    }
    if (ok) {
        pa_sample_spec format{};
        format.format = PA_SAMPLE_FLOAT32NE;
        format.rate = uint32_t(sampleRate);
        format.channels = 2;
        stream_ = pa_stream_new(context_, "Built-in synthesizer", &format, nullptr);
        ok = stream_ != nullptr;
    }
    if (ok) {
        const uint32_t periodBytes = uint32_t(periodFrames) * 2 * sizeof(float);
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.tlength = periodBytes * uint32_t(periods);
        attr.prebuf = uint32_t(-1);
        attr.minreq = periodBytes;
        attr.fragsize = uint32_t(-1);
        pa_stream_set_state_callback(stream_, &PulseAudioOutput::streamState, this);
        pa_stream_set_write_callback(stream_, &PulseAudioOutput::streamWrite, this);
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                             PA_STREAM_AUTO_TIMING_UPDATE);
        ok = pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) >= 0;
        while (ok) {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY) break;
            if (!PA_STREAM_IS_GOOD(state) || !waitABit()) ok = false;
        }
    }
    if (ok && resting_.resting && resting_.wakeFd >= 0) {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_);
        wakeEvent_ = api->io_new(
            api, resting_.wakeFd, PA_IO_EVENT_INPUT,
            [](pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self) {
                static_cast<PulseAudioOutput*>(self)->woken(fd);
            },
            this);
    }
    pa_threaded_mainloop_unlock(mainloop_);
    if (!ok) stop();
    return ok;
}

void PulseAudioOutput::stop() {
    if (!mainloop_) return;
    pa_threaded_mainloop_lock(mainloop_);
    if (wakeEvent_) {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_);
        api->io_free(wakeEvent_);
        wakeEvent_ = nullptr;
    }
    if (stream_) {
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    pa_threaded_mainloop_unlock(mainloop_);
    pa_threaded_mainloop_stop(mainloop_);
    pa_threaded_mainloop_free(mainloop_);
    mainloop_ = nullptr;
}

// The server asks for `bytes`; they are rendered in whole blocks (a little more is welcome).
void PulseAudioOutput::write(std::size_t bytes) {
    if (!prioritySet_) {
        // Real-time priority where the system grants it, as FluidSynth's own drivers ask for;
        // without it the thread runs at normal priority.
        sched_param param{};
        param.sched_priority = 60;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        prioritySet_ = true;
    }
    // When the first new frame will be heard: now plus what the server still has to play.
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream_, &latency, &negative) < 0 || negative) latency = 0;
    const uint64_t heardNs = monotonicNowNs() + latency * 1000;
    // Every block rendered, then one write for all: each write is a message to the server.
    const std::size_t blockBytes = std::size_t(periodFrames_) * 2 * sizeof(float);
    const std::size_t blocks = std::min((bytes + blockBytes - 1) / blockBytes,
                                        interleaved_.size() * sizeof(float) / blockBytes);
    for (std::size_t block = 0; block < blocks; ++block) {
        render_(periodFrames_, left_.data(), right_.data(),
                heardNs + uint64_t(double(block * std::size_t(periodFrames_)) * nsPerFrame_));
        float* out = interleaved_.data() + block * std::size_t(periodFrames_) * 2;
        for (int i = 0; i < periodFrames_; ++i) {
            out[2 * std::size_t(i)] = left_[std::size_t(i)];
            out[2 * std::size_t(i) + 1] = right_[std::size_t(i)];
        }
    }
    pa_stream_write(stream_, interleaved_.data(), blocks * blockBytes, nullptr, 0, PA_SEEK_RELATIVE);
    // A server that never says the stream plays again (or never answers) must not hold the
    // messages for good: past the wait, the latency before the rest is taken as it was.
    if (awaitingTiming_ && monotonicNowNs() - uncorkedNs_ > kTimingWaitNs) {
        awaitingTiming_ = false;
        resting_.resumeAt(monotonicNowNs() + corkedLatencyUs_ * 1000);
    }
    // Answered once the server has this block: when it plays, the latency is what it is.
    if (awaitingTiming_ && !timingAsked_) {
        timingAsked_ = true;
        pa_operation_unref(pa_stream_update_timing_info(stream_, &PulseAudioOutput::timingFresh, this));
    }
    // A message that comes from now on wakes the stream (the renderer makes wakeFd readable).
    if (wakeEvent_ && resting_.resting()) {
        int negative = 0;
        if (pa_stream_get_latency(stream_, &latency, &negative) < 0 || negative) latency = 0;
        corkedLatencyUs_ = latency;
        pa_operation_unref(pa_stream_cork(stream_, 1, nullptr, nullptr));
        corked_ = true;
    }
}

void PulseAudioOutput::woken(int fd) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t ignored = read(fd, &count, sizeof count);
    if (!corked_ || !stream_) return;
    resting_.standStill();
    // What the server kept of the buffer is silence, and how much it kept is up to it (a sink
    // that cannot rewind has already taken some): started empty, the stream fills and starts
    // as when it was new.
    pa_operation_unref(pa_stream_flush(stream_, nullptr, nullptr));
    pa_operation_unref(pa_stream_cork(stream_, 0, nullptr, nullptr));
    corked_ = false;
    awaitingTiming_ = true;
    uncorkedNs_ = monotonicNowNs();
}

void PulseAudioOutput::timingFresh(pa_stream* s, int success, void* self) {
    auto* me = static_cast<PulseAudioOutput*>(self);
    pa_usec_t latency = 0;
    int negative = 0;
    if (!success || pa_stream_get_latency(s, &latency, &negative) < 0 || negative)
        latency = me->corkedLatencyUs_;
    me->timingAsked_ = false;
    if (!me->awaitingTiming_) return;
    const pa_timing_info* timing = success ? pa_stream_get_timing_info(s) : nullptr;
    if (timing && !timing->playing) return;   // still filling: asked again after the next write
    me->awaitingTiming_ = false;
    me->resting_.resumeAt(monotonicNowNs() + latency * 1000);
}

}   // namespace platform
