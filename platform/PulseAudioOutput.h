#pragma once
// Our own PulseAudio stream for the built-in synthesizer. FluidSynth's pulseaudio driver asks
// the server for a buffer of one period only, which underruns as soon as the machine is busy;
// here the buffer holds several periods while the synthesizer still renders in short ones.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

typedef struct pa_simple pa_simple;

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

    // Connects to the default server and starts the audio thread. False when no server answers.
    bool start(double sampleRate, int periodFrames, int periods, RenderFunction render);
    void stop();

private:
    void run();

    pa_simple* stream_ = nullptr;
    RenderFunction render_;
    int periodFrames_ = 0;
    std::vector<float> left_, right_, interleaved_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace platform
