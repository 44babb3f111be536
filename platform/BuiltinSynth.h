#pragma once
// Device 0: FluidSynth with the system's General MIDI SoundFont, played through our own
// render loop (SynthRenderer) on the first audio driver that starts.
#include "MidiOutputPort.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_audio_driver_t fluid_audio_driver_t;

namespace platform {

class SynthRenderer;
class PulseAudioOutput;

struct BuiltinSynthOptions {
    // Files or folders, searched in this order; the first readable .sf2 wins.
    std::vector<std::string> soundFontPlaces;
    // Tried in this order: "pulseaudio" is our own stream; others are FluidSynth's drivers,
    // skipped when this FluidSynth lacks them.
    std::vector<std::string> audioDrivers;
    double sampleRate;
    int periodSize;   // frames per audio block
    int periods;      // blocks in the audio buffer
    double latencyMs; // from a message's arrival to its sound being heard

    static BuiltinSynthOptions systemDefaults();
};

// The first SoundFont found at places, or "" when there is none.
std::string findSoundFont(const std::vector<std::string>& places);

class BuiltinSynthOutput : public MidiOutputPort {
public:
    explicit BuiltinSynthOutput(BuiltinSynthOptions options = BuiltinSynthOptions::systemDefaults());
    ~BuiltinSynthOutput() override;

    std::string name() const override;
    MMRESULT open() override;
    MMRESULT send(uint32_t message) override;
    MMRESULT reset() override;
    void close() override;

    // For the benchmark: messages rendered after their frame had passed.
    uint64_t lateMessages() const;

private:
    static int renderCallback(void* self, int len, int nfx, float* fx[], int nout, float* out[]);

    BuiltinSynthOptions options_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_audio_driver_t* driver_ = nullptr;       // jack or alsa, through FluidSynth
    std::unique_ptr<PulseAudioOutput> pulse_;      // pulseaudio, our own stream
    std::unique_ptr<SynthRenderer> renderer_;
    std::atomic<SynthRenderer*> live_{nullptr};   // what send() posts to
};

}  // namespace platform
