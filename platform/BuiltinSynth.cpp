#include "BuiltinSynth.h"

#include "PulseAudioOutput.h"
#include "SynthRenderer.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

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

}  // namespace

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

BuiltinSynthOutput::BuiltinSynthOutput(BuiltinSynthOptions options) : options_(std::move(options)) {}

BuiltinSynthOutput::~BuiltinSynthOutput() { close(); }

std::string BuiltinSynthOutput::name() const { return "FluidSynth GM Synthesizer"; }

MMRESULT BuiltinSynthOutput::open() {
    if (driver_ || pulse_) return MMSYSERR_ALLOCATED;
    const std::string soundFont = findSoundFont(options_.soundFontPlaces);
    if (soundFont.empty()) return MIDIERR_NOSOUNDFONT;

    // libjack would otherwise try to start a JACK server and keep us waiting for seconds.
    setenv("JACK_NO_START_SERVER", "1", 0);
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);

    settings_ = new_fluid_settings();
    if (!settings_) return MMSYSERR_NOMEM;
    fluid_settings_setnum(settings_, "synth.sample-rate", options_.sampleRate);
    fluid_settings_setint(settings_, "audio.period-size", options_.periodSize);
    fluid_settings_setint(settings_, "audio.periods", options_.periods);
    // Only the presets in use are read from the file, not all of its samples.
    fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
    fluid_settings_setint(settings_, "audio.jack.autoconnect", 1);
    fluid_settings_setstr(settings_, "audio.jack.id", "BeatLoom");
    fluid_settings_setstr(settings_, "audio.alsa.device", "default");

    synth_ = new_fluid_synth(settings_);
    if (!synth_ || fluid_synth_sfload(synth_, soundFont.c_str(), 1) == FLUID_FAILED) {
        close();
        return MIDIERR_NOSOUNDFONT;
    }

    std::vector<std::string> available;
    fluid_settings_foreach_option(settings_, "audio.driver", &available, collectDriverName);
    // "pulseaudio" is our own stream; the others go through FluidSynth's drivers.
    auto startDriver = [this](const std::string& driver) {
        if (driver == "pulseaudio") {
            auto pulse = std::make_unique<PulseAudioOutput>();
            SynthRenderer* r = renderer_.get();
            if (!pulse->start(options_.sampleRate, options_.periodSize, options_.periods,
                              [r](int frames, float* l, float* rr, uint64_t now) { r->render(frames, l, rr, now); }))
                return false;
            pulse_ = std::move(pulse);
            return true;
        }
        fluid_settings_setstr(settings_, "audio.driver", driver.c_str());
        driver_ = new_fluid_audio_driver2(settings_, &BuiltinSynthOutput::renderCallback, this);
        return driver_ != nullptr;
    };
    for (const std::string& driver : options_.audioDrivers) {
        if (driver != "pulseaudio" && std::find(available.begin(), available.end(), driver) == available.end())
            continue;
        // A fresh render loop for every driver tried, whatever a failed one did to the last.
        renderer_ = std::make_unique<SynthRenderer>(synth_, options_.sampleRate,
                                                    uint64_t(options_.latencyMs * 1e6));
        if (startDriver(driver)) {
            live_.store(renderer_.get(), std::memory_order_release);
            return MMSYSERR_NOERROR;
        }
        renderer_.reset();
    }
    close();
    return MIDIERR_NOAUDIO;
}

int BuiltinSynthOutput::renderCallback(void* self, int len, int, float*[], int nout, float* out[]) {
    auto* me = static_cast<BuiltinSynthOutput*>(self);
    if (nout < 2) return FLUID_FAILED;
    me->renderer_->render(len, out[0], out[1], monotonicNowNs());
    for (int i = 2; i < nout; ++i) std::fill(out[i], out[i] + len, 0.0f);
    return FLUID_OK;
}

MMRESULT BuiltinSynthOutput::send(uint32_t message) {
    SynthRenderer* r = live_.load(std::memory_order_acquire);
    if (!r) return MMSYSERR_INVALHANDLE;
    return r->post(message) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

MMRESULT BuiltinSynthOutput::reset() {
    SynthRenderer* r = live_.load(std::memory_order_acquire);
    if (!r) return MMSYSERR_INVALHANDLE;
    // Through the queue, so a reset keeps its place among the notes sent before it.
    return r->post(kResetMessage) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

void BuiltinSynthOutput::close() {
    live_.store(nullptr, std::memory_order_release);
    if (driver_) delete_fluid_audio_driver(driver_);
    driver_ = nullptr;
    pulse_.reset();
    renderer_.reset();
    if (synth_) delete_fluid_synth(synth_);
    synth_ = nullptr;
    if (settings_) delete_fluid_settings(settings_);
    settings_ = nullptr;
}

uint64_t BuiltinSynthOutput::lateMessages() const { return renderer_ ? renderer_->lateMessages() : 0; }

}  // namespace platform
