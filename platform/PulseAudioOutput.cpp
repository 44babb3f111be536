#include "PulseAudioOutput.h"

#include "StampedMessageQueue.h"

#include <pthread.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <sched.h>

namespace platform {

PulseAudioOutput::~PulseAudioOutput() { stop(); }

bool PulseAudioOutput::start(double sampleRate, int periodFrames, int periods, RenderFunction render) {
    stop();
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = uint32_t(sampleRate);
    spec.channels = 2;
    const uint32_t periodBytes = uint32_t(periodFrames) * 2 * sizeof(float);
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = periodBytes * uint32_t(periods);
    attr.prebuf = uint32_t(-1);
    attr.minreq = periodBytes;
    attr.fragsize = uint32_t(-1);
    int error = 0;
    stream_ = pa_simple_new(nullptr, "BeatLoom", PA_STREAM_PLAYBACK, nullptr, "Built-in synthesizer",
                            &spec, nullptr, &attr, &error);
    if (!stream_) return false;
    render_ = std::move(render);
    periodFrames_ = periodFrames;
    left_.assign(std::size_t(periodFrames), 0.0f);
    right_.assign(std::size_t(periodFrames), 0.0f);
    interleaved_.assign(std::size_t(periodFrames) * 2, 0.0f);
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

void PulseAudioOutput::stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    if (stream_) pa_simple_free(stream_);
    stream_ = nullptr;
}

void PulseAudioOutput::run() {
    // Real-time priority where the system grants it (as FluidSynth's own drivers ask for);
    // without it the thread runs at normal priority.
    sched_param param{};
    param.sched_priority = 60;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    int error = 0;
    while (running_.load(std::memory_order_relaxed)) {
        // The server's latency puts the block on the time line of what is heard, so a stall
        // that left a gap in the sound is seen as such.
        const uint64_t now = monotonicNowNs();
        const pa_usec_t latency = pa_simple_get_latency(stream_, &error);
        render_(periodFrames_, left_.data(), right_.data(), now + (latency == pa_usec_t(-1) ? 0 : latency * 1000));
        for (int i = 0; i < periodFrames_; ++i) {
            interleaved_[2 * i] = left_[i];
            interleaved_[2 * i + 1] = right_[i];
        }
        if (pa_simple_write(stream_, interleaved_.data(), interleaved_.size() * sizeof(float), &error) < 0) break;
    }
}

}  // namespace platform
