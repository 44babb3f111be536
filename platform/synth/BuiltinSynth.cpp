// SPDX-License-Identifier: GPL-3.0-or-later
#include "BuiltinSynth.h"

#include "FluidDriverOutput.h"
#include "PulseAudioOutput.h"
#include "SynthRenderer.h"
#include "platform/core/Log.h"
#include "platform/core/MonotonicClock.h"

#include <fluidsynth.h>

#include <pthread.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {

// 44.1 kHz is both FluidSynth's and PulseAudio's default rate, so nothing is resampled.
// Blocks of 64 frames (1.45 ms) and a server buffer of 10 of them (14.5 ms): PulseAudio then
// sets the sink's own latency to 5.8 ms, which rides out short stalls without underruns.
// The latency counts from a message's arrival to its sound being heard, as the server reports
// it: the buffer, one block, and the bursts in which the server asks for blocks must fit in;
// below 15 ms messages begin to miss their frame, 20 ms leaves room.
BuiltinSynthOptions BuiltinSynthOptions::systemDefaults() {
    return {
        {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
         "/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/soundfonts", "/usr/share/sounds/sf2"},
        {"pulseaudio", "jack", "alsa"},
        44100.0,
        64,
        10,
        20.0,
    };
}

namespace {

bool readableSoundFont(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec) && access(p.c_str(), R_OK) == 0 &&
           fluid_is_soundfont(p.c_str());
}

void collectDriverName(void* data, const char*, const char* option) {
    static_cast<std::vector<std::string>*>(data)->push_back(option);
}

// The synthesizer's own JACK client; the MIDI ports' client has another name, so neither gets
// a number appended by the server and patchbays find both again on the next run.
constexpr const char* kJackClientName = "BeatLoom Synth";
// How long the first connection may take before open gives the window back.
constexpr auto kOpenWait = std::chrono::milliseconds(100);
// How long a close waits for a server that froze before it leaves the thread behind.
constexpr auto kCloseWait = std::chrono::milliseconds(1500);
constexpr uint64_t kConnectTimeoutNs = 1'000'000'000;
constexpr auto kWatchPeriod = std::chrono::milliseconds(100);
// A driver that asked for no audio for this long may have lost its server.
constexpr uint64_t kQuietNs = 200'000'000;

}   // namespace

void applySynthSoundSettings(fluid_settings_t* settings, double sampleRate) {
    fluid_settings_setnum(settings, "synth.sample-rate", sampleRate);
    // Only the presets in use are read from the file, not all of its samples.
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
}

std::string findSoundFont(const std::vector<std::string>& places) {
    for (const std::string& place : places) {
        std::error_code ec;
        if (std::filesystem::is_directory(place, ec)) {
            std::vector<std::filesystem::path> found;
            for (const auto& entry : std::filesystem::directory_iterator(place, ec)) {
                std::string ext = entry.path().extension().string();
                std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
                if (ext == ".sf2" && readableSoundFont(entry.path())) found.push_back(entry.path());
            }
            std::sort(found.begin(), found.end());
            if (!found.empty()) return found.front().string();
        } else if (readableSoundFont(place)) {
            return place;
        }
    }
    return "";
}

// The synthesizer, its audio output and the thread that connects and watches it. The thread
// owns everything but the atomics; the device's calls only read those and wake the thread.
class BuiltinSynthOutput::Engine {
public:
    Engine(BuiltinSynthOptions options, std::string soundFont, StatusReporter reporter)
        : options_(std::move(options)), soundFont_(std::move(soundFont)), reporter_(std::move(reporter)) {}

    void run();

    MMRESULT send(uint32_t message) { return sendStamped(message, monotonicNowNs()); }
    MMRESULT sendStamped(uint32_t message, uint64_t stampNs) {
        SynthRenderer* r = live_.load(std::memory_order_acquire);
        if (!r) return sendState_.load(std::memory_order_relaxed);
        return r->postAt(stampNs, message) ? MMRESULT{MMSYSERR_NOERROR} : MMRESULT{MIDIERR_QUEUEFULL};
    }

    MMRESULT current() {
        std::lock_guard lock(mutex_);
        return state_;
    }

    // Waits until the first attempt has an outcome or `wait` passed; from then on every change
    // of state is reported.
    MMRESULT awaitFirstOutcome(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, wait, [this] { return state_ != MIDIERR_CONNECTING; });
        reporting_ = true;
        return state_;
    }

    // True when the thread has finished within `wait`.
    bool stop(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        cancelConnect_ = true;
        wake_.notify_all();
        return wake_.wait_for(lock, wait, [this] { return finished_; });
    }

    uint64_t lateMessages() const { return renderer_ ? renderer_->lateMessages() : 0; }

private:
    void render(int frames, float* left, float* right, uint64_t blockNs) {
        lastRenderNs_.store(monotonicNowNs(), std::memory_order_relaxed);
        renderer_->render(frames, left, right, blockNs);
    }
    bool loadSynth();
    bool startOutput();
    void applyDriverSettings(fluid_settings_t* settings) const;
    // serverGone: the output failed, so its server may be dead.
    void stopOutput(bool serverGone);
    bool outputFailed();
    void setState(MMRESULT state);
    // False when asked to stop.
    bool idle(std::chrono::nanoseconds span) {
        std::unique_lock lock(mutex_);
        return !wake_.wait_for(lock, span, [this] { return stopping_; });
    }

    const BuiltinSynthOptions options_;
    const std::string soundFont_;
    const StatusReporter reporter_;

    std::mutex mutex_;
    std::condition_variable wake_;
    MMRESULT state_ = MIDIERR_CONNECTING;   // guarded by mutex_, as are the three flags
    bool reporting_ = false;
    bool stopping_ = false;
    bool finished_ = false;
    std::atomic<bool> cancelConnect_{false};

    std::atomic<SynthRenderer*> live_{nullptr};             // what send() posts to
    std::atomic<MMRESULT> sendState_{MIDIERR_CONNECTING};   // what send() answers without it
    std::atomic<uint64_t> lastRenderNs_{0};

    // The thread's own.
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    std::unique_ptr<FluidDriverOutput> driver_;   // jack or alsa, through FluidSynth
    std::unique_ptr<PulseAudioOutput> pulse_;     // pulseaudio, our own stream
    // One render loop for the whole run: a send that raced the loss of the output may still
    // post to it, so it is never freed while the device lives; a new output restarts it.
    std::unique_ptr<SynthRenderer> renderer_;
};

void BuiltinSynthOutput::Engine::run() {
    pthread_setname_np(pthread_self(), "synth-watch");
    if (!loadSynth()) {
        setState(MIDIERR_NOSOUNDFONT);
    } else {
        while (idle(std::chrono::nanoseconds(0))) {
            if (live_.load(std::memory_order_relaxed) == nullptr) {
                if (startOutput()) {
                    setState(MMSYSERR_NOERROR);
                    continue;
                }
                // Lost stays lost until it is back; a first start that failed has no output.
                setState(current() == MIDIERR_OUTPUTLOST ? MMRESULT{MIDIERR_OUTPUTLOST}
                                                         : MMRESULT{MIDIERR_NOAUDIO});
                if (!idle(std::chrono::nanoseconds(kRetryNs))) break;
            } else {
                if (!idle(kWatchPeriod)) break;
                if (outputFailed()) {
                    logLine("synth", "audio output lost; connecting again");
                    stopOutput(true);
                    setState(MIDIERR_OUTPUTLOST);
                }
            }
        }
    }
    stopOutput(false);
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
    synth_ = nullptr;
    settings_ = nullptr;
    std::lock_guard lock(mutex_);
    finished_ = true;
    wake_.notify_all();
}

bool BuiltinSynthOutput::Engine::loadSynth() {
    settings_ = new_fluid_settings();
    if (!settings_) return false;
    applyDriverSettings(settings_);
    synth_ = new_fluid_synth(settings_);
    if (!synth_ || fluid_synth_sfload(synth_, soundFont_.c_str(), 1) == FLUID_FAILED) return false;
    renderer_ = std::make_unique<SynthRenderer>(synth_, options_.sampleRate,
                                                uint64_t(options_.latencyMs * 1e6));
    return true;
}

void BuiltinSynthOutput::Engine::applyDriverSettings(fluid_settings_t* settings) const {
    applySynthSoundSettings(settings, options_.sampleRate);
    fluid_settings_setint(settings, "audio.period-size", options_.periodSize);
    fluid_settings_setint(settings, "audio.periods", options_.periods);
    fluid_settings_setint(settings, "audio.jack.autoconnect", 1);
    fluid_settings_setstr(settings, "audio.jack.id", kJackClientName);
    fluid_settings_setstr(settings, "audio.alsa.device", "default");
}

// The first driver that starts: "pulseaudio" is our own stream, the others are FluidSynth's,
// skipped when this FluidSynth lacks them.
bool BuiltinSynthOutput::Engine::startOutput() {
    std::vector<std::string> available;
    fluid_settings_foreach_option(settings_, "audio.driver", &available, collectDriverName);
    for (const std::string& driver : options_.audioDrivers) {
        if (!idle(std::chrono::nanoseconds(0))) return false;
        if (driver != "pulseaudio" &&
            std::find(available.begin(), available.end(), driver) == available.end())
            continue;
        // A fresh time line for every output; nothing of a failed one is carried over.
        renderer_->restart();
        lastRenderNs_.store(monotonicNowNs(), std::memory_order_relaxed);
        bool started = false;
        if (driver == "pulseaudio") {
            auto pulse = std::make_unique<PulseAudioOutput>();
            started = pulse->start(
                options_.sampleRate, options_.periodSize, options_.periods,
                [this](int frames, float* l, float* r, uint64_t at) { render(frames, l, r, at); },
                kConnectTimeoutNs, &cancelConnect_,
                {[this] { return renderer_->resting(); }, renderer_->wakeFd(),
                 [this] { renderer_->standStill(); },
                 [this](uint64_t nextFrameNs) { renderer_->resumeAt(nextFrameNs); }});
            if (started) pulse_ = std::move(pulse);
        } else {
            auto fluid = std::make_unique<FluidDriverOutput>();
            started = fluid->start(
                driver, [this](fluid_settings_t* s) { applyDriverSettings(s); },
                [this](int frames, float* l, float* r, uint64_t at) { render(frames, l, r, at); },
                kConnectTimeoutNs, &cancelConnect_);
            if (started) driver_ = std::move(fluid);
        }
        if (started) {
            logLine("synth", "audio output: " + driver);
            live_.store(renderer_.get(), std::memory_order_release);
            return true;
        }
        logLine("synth", "audio output " + driver + " did not start");
    }
    return false;
}

void BuiltinSynthOutput::Engine::stopOutput(bool serverGone) {
    live_.store(nullptr, std::memory_order_release);
    if (driver_) {
        // A server that died a moment ago has not yet been noticed: a driver that has stopped
        // asking for audio counts as one of a dead server.
        const bool quiet = monotonicNowNs() - lastRenderNs_.load(std::memory_order_relaxed) > kQuietNs;
        driver_->stop(serverGone || quiet);
    }
    driver_.reset();
    pulse_.reset();
}

// A stream that failed says so; any driver that has stopped asking for audio has failed too
// (a server that froze or went away without a word).
bool BuiltinSynthOutput::Engine::outputFailed() {
    if (pulse_ && pulse_->failed()) return true;
    // Corked, it asks for nothing; once uncorked, its silence counts from then.
    if (pulse_ && pulse_->corked()) {
        lastRenderNs_.store(monotonicNowNs(), std::memory_order_relaxed);
        return false;
    }
    return monotonicNowNs() - lastRenderNs_.load(std::memory_order_relaxed) > kSilentOutputNs;
}

void BuiltinSynthOutput::Engine::setState(MMRESULT state) {
    std::lock_guard lock(mutex_);
    sendState_.store(state == MMSYSERR_NOERROR ? MMRESULT{MIDIERR_OUTPUTLOST} : state,
                     std::memory_order_relaxed);
    if (state == state_) return;
    state_ = state;
    wake_.notify_all();
    if (reporting_ && reporter_) reporter_(state);
}

BuiltinSynthOutput::BuiltinSynthOutput(BuiltinSynthOptions options) : options_(std::move(options)) {}

BuiltinSynthOutput::~BuiltinSynthOutput() { close(); }

std::string BuiltinSynthOutput::name() const { return "FluidSynth GM Synthesizer"; }

void BuiltinSynthOutput::setStatusReporter(StatusReporter reporter) { reporter_ = std::move(reporter); }

MMRESULT BuiltinSynthOutput::open() {
    if (engine_) return MMSYSERR_ALLOCATED;
    quietSoundLibraries();
    std::string soundFont = findSoundFont(options_.soundFontPlaces);
    if (soundFont.empty()) return MIDIERR_NOSOUNDFONT;
    // libjack would otherwise try to start a JACK server and keep us waiting for seconds.
    setenv("JACK_NO_START_SERVER", "1", 0);
    engine_ = std::make_shared<Engine>(options_, std::move(soundFont), reporter_);
    std::thread([engine = engine_] { engine->run(); }).detach();
    if (engine_->awaitFirstOutcome(kOpenWait) == MIDIERR_NOSOUNDFONT) {
        close();
        return MIDIERR_NOSOUNDFONT;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT BuiltinSynthOutput::send(uint32_t message) {
    return engine_ ? engine_->send(message) : MMRESULT{MMSYSERR_INVALHANDLE};
}

MMRESULT BuiltinSynthOutput::sendStamped(uint32_t message, uint64_t stampNs) {
    return engine_ ? engine_->sendStamped(message, stampNs) : MMRESULT{MMSYSERR_INVALHANDLE};
}

MMRESULT BuiltinSynthOutput::reset() {
    if (!engine_) return MMSYSERR_INVALHANDLE;
    // Through the queue, so a reset keeps its place among the notes sent before it.
    return engine_->send(kResetMessage);
}

MMRESULT BuiltinSynthOutput::state() const {
    return engine_ ? engine_->current() : MMRESULT{MMSYSERR_INVALHANDLE};
}

// A server that froze may hold the thread inside its library; the thread is then left to
// finish on its own, with the engine it shares, so that quitting never waits for the server.
void BuiltinSynthOutput::close() {
    if (!engine_) return;
    if (!engine_->stop(std::chrono::duration_cast<std::chrono::milliseconds>(kCloseWait)))
        logLine("synth", "the audio output did not stop in time; left behind");
    engine_.reset();
}

uint64_t BuiltinSynthOutput::lateMessages() const { return engine_ ? engine_->lateMessages() : 0; }

}   // namespace platform
