// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Device 0: FluidSynth with the system's General MIDI SoundFont, played through our own
// render loop (SynthRenderer) on the first audio driver that starts.
#include "platform/midi/MidiOutputPort.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _fluid_hashtable_t fluid_settings_t;

namespace platform {

struct BuiltinSynthOptions {
    // Files or folders, searched in this order; the first readable .sf2 wins.
    std::vector<std::string> soundFontPlaces;
    // Tried in this order: "pulseaudio" is our own stream; others are FluidSynth's drivers,
    // skipped when this FluidSynth lacks them.
    std::vector<std::string> audioDrivers;
    double sampleRate;
    int periodSize;     // frames per audio block
    int periods;        // blocks in the audio buffer
    double latencyMs;   // from a message's arrival to its sound being heard

    static BuiltinSynthOptions systemDefaults();
};

// The synthesizer's own settings (rate, how the SoundFont is read), for the device and for an
// offline render that is to sound the same.
void applySynthSoundSettings(fluid_settings_t* settings, double sampleRate);

// The first SoundFont found at places, or "" when there is none.
std::string findSoundFont(const std::vector<std::string>& places);

// The device opens at once when a SoundFont is there; the SoundFont is read and the audio output
// connected on a thread of its own, which also watches the output: when it fails (the server
// stopped, froze or went away) the device says so and connects again by itself. While there is
// no output, messages are dropped and a reset answers why.
class BuiltinSynthOutput : public MidiOutputPort {
public:
    explicit BuiltinSynthOutput(BuiltinSynthOptions options = BuiltinSynthOptions::systemDefaults());
    ~BuiltinSynthOutput() override;

    std::string name() const override;
    MMRESULT open() override;
    MMRESULT send(uint32_t message) override;
    MMRESULT sendStamped(uint32_t message, uint64_t stampNs) override;
    MMRESULT reset() override;
    void close() override;
    void setStatusReporter(StatusReporter reporter) override;
    // The renderer places each message this long after its stamp, whatever the stream's own
    // latency (which it measures on every block).
    uint64_t outputLatencyNs() const override { return uint64_t(options_.latencyMs * 1e6); }

    // 0 while the output plays; else MIDIERR_CONNECTING, MIDIERR_NOAUDIO, MIDIERR_OUTPUTLOST,
    // MIDIERR_NOSOUNDFONT, or MMSYSERR_INVALHANDLE when not open.
    MMRESULT state() const;
    // For the benchmark: messages rendered after their frame had passed.
    uint64_t lateMessages() const;

    // How long the output may give no sign of life before it counts as lost, and how often a
    // lost output is tried again.
    static constexpr uint64_t kSilentOutputNs = 1'000'000'000;
    static constexpr uint64_t kRetryNs = 500'000'000;

    class Engine;

private:
    BuiltinSynthOptions options_;
    StatusReporter reporter_;
    std::shared_ptr<Engine> engine_;   // shared with its thread, which may outlive a close
};

}   // namespace platform
