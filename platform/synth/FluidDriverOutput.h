// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One of FluidSynth's own audio drivers (jack, alsa) for the built-in synthesizer, kept at arm's
// length: a server that froze may hold a driver's start or end inside its library for as long
// as it likes (ALSA's "default" may lead back to a sound server through a plugin that has no
// time limit), so both run on threads of their own and the caller waits a bounded time. A
// driver that did not answer in time renders nothing more and ends whenever its server lets it;
// until then no other of its kind is started, so what waits is one thread per driver.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

typedef struct _fluid_hashtable_t fluid_settings_t;

namespace platform {

class FluidDriverOutput {
public:
    // Renders `frames` frames of left and right; blockNs is the monotonic time at which the
    // driver asked for the block.
    using RenderFunction = std::function<void(int frames, float* left, float* right, uint64_t blockNs)>;
    // Fills a fresh settings object with what the driver reads.
    using Configure = std::function<void(fluid_settings_t*)>;

    FluidDriverOutput() = default;
    ~FluidDriverOutput();
    FluidDriverOutput(const FluidDriverOutput&) = delete;
    FluidDriverOutput& operator=(const FluidDriverOutput&) = delete;

    // False when the driver failed, did not start within timeoutNs, *cancel became true
    // meanwhile, or an earlier driver of this kind still waits for its server.
    bool start(const std::string& driver, const Configure& configure, RenderFunction render,
               uint64_t timeoutNs, const std::atomic<bool>* cancel);
    // No render runs once this returns. serverGone: the server went away; a JACK client of a
    // dead server is then left as it is, since closing one can crash inside the JACK library.
    void stop(bool serverGone);

    // Threads still waiting inside a driver's server (for the tests).
    static int waitingThreads();

    struct Job;

private:
    std::shared_ptr<Job> job_;
};

}   // namespace platform
