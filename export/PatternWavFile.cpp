// SPDX-License-Identifier: GPL-3.0-or-later
#include "PatternWavFile.h"

#include "engine/MidiDevice.h"
#include "engine/Rhythm.h"
#include "platform/BuiltinSynth.h"
#include "platform/RecordFile.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Rendering takes this share of the progress, writing the rest.
constexpr double RenderShare = 0.9;
constexpr int ChunkFrames = 4096;   // a multiple of the synthesizer's block

// A synthesizer of the built-in one's sound, with no audio output: it renders on request.
class OfflineSynth {
public:
    explicit OfflineSynth(const std::string& soundFont)
    {
        settings_ = new_fluid_settings();
        if (settings_) {
            platform::applySynthSoundSettings(settings_, WavSampleRate);
            synth_ = new_fluid_synth(settings_);
        }
        if (!synth_)
            throw std::runtime_error("Der Synthesizer konnte nicht gestartet werden.");
        if (fluid_synth_sfload(synth_, soundFont.c_str(), 1) == FLUID_FAILED)
            throw std::runtime_error("Die SoundFont " + soundFont + " konnte nicht gelesen werden.");
    }
    ~OfflineSynth()
    {
        if (synth_)
            delete_fluid_synth(synth_);
        if (settings_)
            delete_fluid_settings(settings_);
    }
    OfflineSynth(const OfflineSynth&) = delete;
    OfflineSynth& operator=(const OfflineSynth&) = delete;

    fluid_synth_t* synth() const { return synth_; }

private:
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
};

std::int16_t toSample(float v)
{
    return static_cast<std::int16_t>(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

// Appends the synthesizer's output to the samples, frame by frame as asked.
class Recorder {
public:
    Recorder(fluid_synth_t* synth, std::vector<std::int16_t>& samples) : synth_(synth), samples_(samples) {}

    std::int64_t frames() const { return static_cast<std::int64_t>(samples_.size() / WavChannels); }

    // True when every frame added is silence in 16 bits.
    bool renderTo(std::int64_t frame)
    {
        bool silent = true;
        while (frames() < frame) {
            const int n = static_cast<int>(std::min<std::int64_t>(ChunkFrames, frame - frames()));
            std::fill_n(left_, n, 0.0f);
            std::fill_n(right_, n, 0.0f);
            float* out[2] = {left_, right_};
            fluid_synth_process(synth_, n, 0, nullptr, 2, out);
            for (int i = 0; i < n; ++i) {
                const std::int16_t l = toSample(left_[i]);
                const std::int16_t r = toSample(right_[i]);
                silent = silent && l == 0 && r == 0;
                samples_.push_back(l);
                samples_.push_back(r);
            }
        }
        return silent;
    }

private:
    fluid_synth_t* synth_;
    std::vector<std::int16_t>& samples_;
    float left_[ChunkFrames];
    float right_[ChunkFrames];
};

// The exact frame of a moment in whole milliseconds, to nearest.
std::int64_t exactFrame(std::int64_t ms) { return (ms * WavSampleRate + 500) / 1000; }

void putLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putText(std::vector<std::uint8_t>& bytes, const char (&text)[5])
{
    bytes.insert(bytes.end(), text, text + 4);
}

}  // namespace

int64_t patternStepFrame(const TRhythm& rhythm, const TGroove& groove, int64_t s)
{
    const std::int64_t ms = SwungStepTime(StepThreshold(rhythm.StepInterval), groove, s);
    // ms x 44.1 frames, divided into blocks and rounded to the nearest one in one go.
    const std::int64_t blockNumerator = ms * WavSampleRate;
    const std::int64_t blockDenominator = 1000 * WavSynthBlock;
    return (blockNumerator + blockDenominator / 2) / blockDenominator * WavSynthBlock;
}

std::vector<std::uint8_t> wavHeader(std::uint32_t frames)
{
    const std::uint32_t bytesPerFrame = WavChannels * 2;
    const std::uint32_t dataBytes = frames * bytesPerFrame;
    std::vector<std::uint8_t> h;
    h.reserve(WavHeaderBytes);
    putText(h, "RIFF");
    putLittleEndian(h, 36 + dataBytes, 4);
    putText(h, "WAVE");
    putText(h, "fmt ");
    putLittleEndian(h, 16, 4);
    putLittleEndian(h, 1, 2);   // PCM
    putLittleEndian(h, WavChannels, 2);
    putLittleEndian(h, WavSampleRate, 4);
    putLittleEndian(h, WavSampleRate * bytesPerFrame, 4);
    putLittleEndian(h, bytesPerFrame, 2);
    putLittleEndian(h, 16, 2);   // bits per sample
    putText(h, "data");
    putLittleEndian(h, dataBytes, 4);
    return h;
}

std::vector<std::int16_t> renderPatternAudio(const TRhythm& rhythm, const PatternExportOptions& options,
                                             const std::string& soundFont, WavExportProgress* progress)
{
    const std::vector<PatternNote> notes = patternNotes(rhythm, options);
    if (soundFont.empty())
        throw std::runtime_error(MidiResultText(MIDIERR_NOSOUNDFONT));
    OfflineSynth offline(soundFont);
    fluid_synth_t* synth = offline.synth();

    const int totalSteps = patternTotalSteps(options);
    const std::int64_t barsEnd = patternStepFrame(rhythm, options.groove, totalSteps);
    const std::int64_t tailEnd =
        exactFrame(SwungStepTime(StepThreshold(rhythm.StepInterval), options.groove, totalSteps)) +
        WavMaxTailFrames;
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<std::size_t>(barsEnd + WavSampleRate / 2) * WavChannels);
    Recorder recorder(synth, samples);
    auto report = [&] {
        if (progress)
            progress->setDone(RenderShare * double(recorder.frames()) / double(tailEnd));
        return !(progress && progress->cancelled());
    };

    // The live player sends nothing on a channel outside 1..16; notes go out in its order.
    const bool channelPlays = IsValidNoteOn(rhythm.Channel, 0, 0);
    for (auto note = notes.begin(); note != notes.end();) {
        const std::int64_t frame = patternStepFrame(rhythm, options.groove, note->step);
        while (recorder.frames() < frame) {
            recorder.renderTo(std::min(frame, recorder.frames() + 16 * ChunkFrames));
            if (!report())
                return {};
        }
        for (const int step = note->step; note != notes.end() && note->step == step; ++note)
            if (channelPlays)
                fluid_synth_noteon(synth, rhythm.Channel - 1, note->note, note->velocity);
    }
    while (recorder.frames() < barsEnd) {
        recorder.renderTo(std::min(barsEnd, recorder.frames() + 16 * ChunkFrames));
        if (!report())
            return {};
    }
    // The ring-out, block by block, until nothing sounds any more.
    while (recorder.frames() < tailEnd) {
        const bool silent =
            recorder.renderTo(std::min<std::int64_t>(tailEnd, recorder.frames() + WavSynthBlock));
        if (silent && fluid_synth_get_active_voice_count(synth) == 0)
            break;
        if (recorder.frames() % ChunkFrames == 0 && !report())
            return {};
    }
    if (!report())
        return {};
    return samples;
}

std::string builtinSoundFont()
{
    return platform::findSoundFont(platform::BuiltinSynthOptions::systemDefaults().soundFontPlaces);
}

bool writePatternWavFile(const std::string& path, const TRhythm& rhythm,
                         const PatternExportOptions& options, WavExportProgress* progress,
                         const std::string& soundFont)
{
    // Opened first: a place that cannot be written says so before the render has taken its time.
    platform::AtomicFileWriter file(path);
    const std::vector<std::int16_t> samples =
        renderPatternAudio(rhythm, options, soundFont.empty() ? builtinSoundFont() : soundFont, progress);
    if (samples.empty())
        return false;
    const auto frames = static_cast<std::uint32_t>(samples.size() / WavChannels);
    file.write(wavHeader(frames));

    constexpr std::size_t ChunkSamples = 32768;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(ChunkSamples * 2);
    for (std::size_t at = 0; at < samples.size(); at += ChunkSamples) {
        if (progress && progress->cancelled())
            return false;
        bytes.clear();
        const std::size_t end = std::min(samples.size(), at + ChunkSamples);
        for (std::size_t i = at; i < end; ++i) {
            const auto v = static_cast<std::uint16_t>(samples[i]);
            bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        }
        file.write(bytes);
        if (progress)
            progress->setDone(RenderShare + (1 - RenderShare) * double(end) / double(samples.size()));
    }
    if (progress && progress->cancelled())
        return false;
    file.commit();
    if (progress)
        progress->setDone(1.0);
    return true;
}
