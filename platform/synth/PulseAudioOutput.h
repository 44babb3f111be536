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
typedef struct pa_io_event pa_io_event;
typedef struct pa_mainloop_api pa_mainloop_api;

namespace platform {

class PulseAudioOutput {
public:
    // Renders `frames` frames of left and right; blockNs is the monotonic time at which the
    // block's first frame will be heard.
    using RenderFunction = std::function<void(int frames, float* left, float* right, uint64_t blockNs)>;

    // While the synthesizer rests the stream is corked, so the server stops asking for blocks;
    // wakeFd becoming readable (a message came) uncorks it. What the server kept of its buffer
    // meanwhile is its own affair, so standStill is called on uncorking, and resumeAt with when
    // the next frame rendered will be heard once the server has said so afresh.
    struct Resting {
        std::function<bool()> resting;
        int wakeFd = -1;
        std::function<void()> standStill;
        std::function<void(uint64_t nextFrameNs)> resumeAt;
    };

    PulseAudioOutput() = default;
    ~PulseAudioOutput();
    PulseAudioOutput(const PulseAudioOutput&) = delete;
    PulseAudioOutput& operator=(const PulseAudioOutput&) = delete;

    // Connects to the default server and starts playing. False when no server answers within
    // timeoutNs (a server that froze answers never), or when *cancel becomes true meanwhile.
    bool start(double sampleRate, int periodFrames, int periods, RenderFunction render, uint64_t timeoutNs,
               const std::atomic<bool>* cancel, Resting resting);
    void stop();
    // The connection or the stream failed after it had started (the server went away).
    bool failed() const { return failed_.load(std::memory_order_relaxed); }
    // Corked while the synthesizer rests: no blocks are asked for, and none need be.
    bool corked() const { return corked_.load(std::memory_order_relaxed); }

    // The mainloop's thread only: a message came while the synthesizer rested.
    void woken(int fd);

private:
    static void contextState(pa_context* c, void* self);
    static void streamState(pa_stream* s, void* self);
    static void streamWrite(pa_stream* s, std::size_t bytes, void* self);
    static void timingFresh(pa_stream* s, int success, void* self);
    void write(std::size_t bytes);

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    RenderFunction render_;
    double nsPerFrame_ = 0;
    int periodFrames_ = 0;
    bool prioritySet_ = false;
    std::atomic<bool> failed_{false};
    std::atomic<bool> corked_{false};
    Resting resting_;
    pa_io_event* wakeEvent_ = nullptr;
    uint64_t corkedLatencyUs_ = 0;
    // Uncorked, until the server says when the stream plays.
    bool awaitingTiming_ = false;
    uint64_t uncorkedNs_ = 0;
    // How long after uncorking the messages wait at most for the server's fresh timing.
    static constexpr uint64_t kTimingWaitNs = 200'000'000;
    bool timingAsked_ = false;
    std::vector<float> left_, right_, interleaved_;
};

}   // namespace platform
