// SPDX-License-Identifier: GPL-3.0-or-later
#include "FluidDriverOutput.h"

#include "platform/core/Log.h"
#include "platform/core/MonotonicClock.h"

#include <fluidsynth.h>

#include <pthread.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

// How long a stop waits for the driver's end before it leaves it to its thread.
constexpr auto kStopWait = std::chrono::milliseconds(300);

// Threads inside a driver's start or end, by driver; and drivers of dead JACK servers.
struct Waiting {
    std::mutex mutex;
    std::map<std::string, int> threads;
    std::vector<std::shared_ptr<FluidDriverOutput::Job>> abandoned;
};
Waiting& waiting() {
    static Waiting* w = new Waiting;   // threads left behind may still use it at exit
    return *w;
}

}   // namespace

// Shared by the caller and the thread that starts or ends the driver; the driver calls back
// into it, so it lives as long as the driver does.
struct FluidDriverOutput::Job {
    std::string name;
    FluidDriverOutput::RenderFunction render;
    fluid_audio_driver_t* driver = nullptr;   // set by the starting thread
    std::atomic<bool> retired{false};         // no render any more
    std::atomic<int> rendering{0};

    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;   // guarded by mutex, as are the two below
    bool deleted = false;
    bool givenUp = false;

    static int callback(void* data, int len, int, float*[], int nout, float* out[]) {
        auto* job = static_cast<Job*>(data);
        for (int i = 0; i < nout; ++i) std::fill(out[i], out[i] + len, 0.0f);
        job->rendering.fetch_add(1);
        if (!job->retired.load() && nout >= 2) job->render(len, out[0], out[1], monotonicNowNs());
        job->rendering.fetch_sub(1);
        return FLUID_OK;
    }
    // A render under way finishes first; it never waits for the server.
    void retire() {
        retired.store(true);
        while (rendering.load() != 0) std::this_thread::yield();
    }
};

namespace {

void enter(const std::string& name) {
    std::lock_guard lock(waiting().mutex);
    ++waiting().threads[name];
}
void leave(const std::string& name) {
    std::lock_guard lock(waiting().mutex);
    --waiting().threads[name];
}
bool anyWaiting(const std::string& name) {
    std::lock_guard lock(waiting().mutex);
    return waiting().threads[name] > 0;
}

void deleteDriver(const std::shared_ptr<FluidDriverOutput::Job>& job) {
    delete_fluid_audio_driver(job->driver);
    std::lock_guard lock(job->mutex);
    job->deleted = true;
    job->changed.notify_all();
}

}   // namespace

FluidDriverOutput::~FluidDriverOutput() { stop(false); }

int FluidDriverOutput::waitingThreads() {
    std::lock_guard lock(waiting().mutex);
    int n = 0;
    for (const auto& entry : waiting().threads) n += entry.second;
    return n;
}

bool FluidDriverOutput::start(const std::string& driver, const Configure& configure, RenderFunction render,
                              uint64_t timeoutNs, const std::atomic<bool>* cancel) {
    stop(false);
    if (anyWaiting(driver)) {
        logLine("synth", "audio output " + driver + " still waits for its server");
        return false;
    }
    auto job = std::make_shared<Job>();
    job->name = driver;
    job->render = std::move(render);
    // Its own settings: the thread may outlive the caller's.
    fluid_settings_t* settings = new_fluid_settings();
    if (!settings) return false;
    configure(settings);
    fluid_settings_setstr(settings, "audio.driver", driver.c_str());
    enter(driver);
    std::thread([job, settings] {
        pthread_setname_np(pthread_self(), "synth-driver");
        fluid_audio_driver_t* made = new_fluid_audio_driver2(settings, &Job::callback, job.get());
        delete_fluid_settings(settings);
        bool gaveUp;
        {
            std::lock_guard lock(job->mutex);
            job->driver = made;
            job->started = true;
            gaveUp = job->givenUp;
            job->changed.notify_all();
        }
        // Its server answered after all, so it is there to close the driver.
        if (gaveUp && made) deleteDriver(job);
        leave(job->name);
    }).detach();

    const uint64_t deadline = monotonicNowNs() + timeoutNs;
    std::unique_lock lock(job->mutex);
    while (!job->started && monotonicNowNs() < deadline && !(cancel && cancel->load()))
        job->changed.wait_for(lock, std::chrono::milliseconds(5));
    if (!job->started || !job->driver) {
        if (!job->started) logLine("synth", "audio output " + driver + " gave no answer in time");
        job->givenUp = true;
        lock.unlock();
        job->retire();
        return false;
    }
    lock.unlock();
    job_ = std::move(job);
    return true;
}

void FluidDriverOutput::stop(bool serverGone) {
    if (!job_) return;
    std::shared_ptr<Job> job = std::move(job_);
    job->retire();
    if (serverGone && job->name == "jack") {
        logLine("synth", "the JACK client of a server that went away is left unclosed");
        std::lock_guard lock(waiting().mutex);
        waiting().abandoned.push_back(std::move(job));
        return;
    }
    enter(job->name);
    std::thread([job] {
        pthread_setname_np(pthread_self(), "synth-driver");
        deleteDriver(job);
        leave(job->name);
    }).detach();
    std::unique_lock lock(job->mutex);
    if (!job->changed.wait_for(lock, kStopWait, [&] { return job->deleted; }))
        logLine("synth", "audio output " + job->name + " did not end in time; left to its server");
}

}   // namespace platform
