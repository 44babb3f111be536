// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Our own PulseAudio stream for the built-in synthesizer. FluidSynth's pulseaudio driver asks
// the server for a buffer of one period only, which underruns as soon as the machine is busy;
// here the buffer holds several periods while the synthesizer still renders in short ones, and
// the blocks are rendered in the stream's own callback on a thread of real-time priority (where
// the system grants it), so no thread of normal priority stands between the server and us.
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

typedef struct pa_threaded_mainloop pa_threaded_mainloop;
typedef struct pa_context pa_context;
typedef struct pa_stream pa_stream;

namespace platform {

class PulseAudioOutput {
public:
    // Renders `frames` frames of left and right; blockNs is the monotonic time at which the
    // block's first frame will be heard.
    using RenderFunction = std::function<void(int frames, float* left, float* right, uint64_t blockNs)>;

    PulseAudioOutput() = default;
    ~PulseAudioOutput();
    PulseAudioOutput(const PulseAudioOutput&) = delete;
    PulseAudioOutput& operator=(const PulseAudioOutput&) = delete;

    // Connects to the default server and starts playing. False when no server answers within
    // timeoutNs (a server that froze answers never), or when *cancel becomes true meanwhile.
    bool start(double sampleRate, int periodFrames, int periods, RenderFunction render, uint64_t timeoutNs,
               const std::atomic<bool>* cancel);
    void stop();
    // The connection or the stream failed after it had started (the server went away).
    bool failed() const { return failed_.load(std::memory_order_relaxed); }

private:
    static void contextState(pa_context* c, void* self);
    static void streamState(pa_stream* s, void* self);
    static void streamWrite(pa_stream* s, std::size_t bytes, void* self);
    void write(std::size_t bytes);

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    RenderFunction render_;
    double nsPerFrame_ = 0;
    int periodFrames_ = 0;
    bool prioritySet_ = false;
    std::atomic<bool> failed_{false};
    std::vector<float> left_, right_, interleaved_;
};

}   // namespace platform
