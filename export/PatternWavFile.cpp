// SPDX-License-Identifier: GPL-3.0-or-later
#include "PatternWavFile.h"

#include "engine/MidiDevice.h"
#include "engine/Rhythm.h"
#include "platform/BuiltinSynth.h"
#include "platform/Log.h"
#include "platform/RecordFile.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

constexpr int ChunkFrames = 4096;   // a multiple of the synthesizer's block
// How much is rendered between two looks at the progress and the wish to stop.
constexpr int ProgressFrames = 16 * ChunkFrames;

// A synthesizer of the built-in one's sound, with no audio output: it renders on request.
class OfflineSynth {
public:
    explicit OfflineSynth(const std::string& soundFont) {
        platform::quietSoundLibraries();
        settings_ = new_fluid_settings();
        if (settings_) {
            platform::applySynthSoundSettings(settings_, WavSampleRate);
            synth_ = new_fluid_synth(settings_);
        }
        if (!synth_) throw std::runtime_error("Der Synthesizer konnte nicht gestartet werden.");
        if (fluid_synth_sfload(synth_, soundFont.c_str(), 1) == FLUID_FAILED)
            throw std::runtime_error("Die SoundFont " + soundFont + " konnte nicht gelesen werden.");
    }
    ~OfflineSynth() {
        if (synth_) delete_fluid_synth(synth_);
        if (settings_) delete_fluid_settings(settings_);
    }
    OfflineSynth(const OfflineSynth&) = delete;
    OfflineSynth& operator=(const OfflineSynth&) = delete;

    fluid_synth_t* synth() const { return synth_; }

private:
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
};

std::int16_t toSample(float v) {
    return static_cast<std::int16_t>(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

void putLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Renders the synthesizer's output into the file as 16-bit little-endian frames.
class Recorder {
public:
    Recorder(fluid_synth_t* synth, platform::AtomicFileWriter& file) : synth_(synth), file_(file) {
        bytes_.reserve(2 * ChunkFrames * WavChannels * 2);
    }

    std::int64_t frames() const { return frames_; }

    // True when every frame added is silence in 16 bits.
    bool renderTo(std::int64_t frame) {
        bool silent = true;
        while (frames_ < frame) {
            const int n = static_cast<int>(std::min<std::int64_t>(ChunkFrames, frame - frames_));
            std::fill_n(left_, n, 0.0f);
            std::fill_n(right_, n, 0.0f);
            float* out[2] = {left_, right_};
            fluid_synth_process(synth_, n, 0, nullptr, 2, out);
            for (int i = 0; i < n; ++i) {
                const std::int16_t l = toSample(left_[i]);
                const std::int16_t r = toSample(right_[i]);
                silent = silent && l == 0 && r == 0;
                putLittleEndian(bytes_, static_cast<std::uint16_t>(l), 2);
                putLittleEndian(bytes_, static_cast<std::uint16_t>(r), 2);
            }
            frames_ += n;
            if (bytes_.size() >= std::size_t(ChunkFrames) * WavChannels * 2) flush();
        }
        return silent;
    }

    void flush() {
        file_.write(bytes_);
        bytes_.clear();
    }

private:
    fluid_synth_t* synth_;
    platform::AtomicFileWriter& file_;
    std::int64_t frames_ = 0;
    std::vector<std::uint8_t> bytes_;
    float left_[ChunkFrames];
    float right_[ChunkFrames];
};

// The exact frame of a moment in whole milliseconds, to nearest.
std::int64_t exactFrame(std::int64_t ms) { return (ms * WavSampleRate + 500) / 1000; }

void putText(std::vector<std::uint8_t>& bytes, const char (&text)[5]) {
    bytes.insert(bytes.end(), text, text + 4);
}

// The 44 bytes before the samples: RIFF/WAVE, a PCM fmt chunk of 16 bytes, the data chunk.
std::vector<std::uint8_t> wavHeader(std::uint32_t frames) {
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

// What the live player's device does with a note-on: nothing when it is not well-formed (a
// velocity above 127 from a foreign own-pattern file), and velocity 0 ends the note.
void play(fluid_synth_t* synth, int channel, const PatternNote& note) {
    if (!IsValidNoteOn(channel, note.note, note.velocity)) return;
    if (note.velocity == 0)
        fluid_synth_noteoff(synth, channel - 1, note.note);
    else
        fluid_synth_noteon(synth, channel - 1, note.note, note.velocity);
}

}   // namespace

int64_t patternStepFrame(const TRhythm& rhythm, const TGroove& groove, int64_t s) {
    const std::int64_t ms = SwungStepTime(StepThreshold(rhythm.StepInterval), groove, s);
    // ms x 44.1 frames, divided into blocks and rounded to the nearest one in one go.
    const std::int64_t blockNumerator = ms * WavSampleRate;
    const std::int64_t blockDenominator = 1000 * WavSynthBlock;
    return (blockNumerator + blockDenominator / 2) / blockDenominator * WavSynthBlock;
}

bool writePatternWavFile(const std::string& path, const TRhythm& rhythm, const PatternExportOptions& options,
                         WavExportProgress* progress, const std::string& soundFont) {
    const std::vector<PatternNote> notes = patternNotes(rhythm, options);
    // Opened first: a place that cannot be written says so before the render has taken its time.
    platform::AtomicFileWriter file(path);
    const std::string font = soundFont.empty()
                                 ? platform::findSoundFont(
                                       platform::BuiltinSynthOptions::systemDefaults().soundFontPlaces)
                                 : soundFont;
    if (font.empty()) throw std::runtime_error(MidiResultText(MIDIERR_NOSOUNDFONT));
    OfflineSynth offline(font);
    fluid_synth_t* synth = offline.synth();

    file.write(wavHeader(0));   // its sizes are filled in at the end
    Recorder recorder(synth, file);
    const int totalSteps = patternTotalSteps(options);
    const std::int64_t barsEnd = patternStepFrame(rhythm, options.groove, totalSteps);
    const std::int64_t tailEnd = exactFrame(SwungStepTime(StepThreshold(rhythm.StepInterval), options.groove,
                                                          totalSteps)) +
                                 WavMaxTailFrames;
    auto goOn = [&] {
        if (!progress) return true;
        progress->setDone(double(recorder.frames()) / double(tailEnd));
        return !progress->cancelled();
    };
    auto renderTo = [&](std::int64_t frame) {
        while (recorder.frames() < frame) {
            recorder.renderTo(std::min<std::int64_t>(frame, recorder.frames() + ProgressFrames));
            if (!goOn()) return false;
        }
        return true;
    };

    for (const PatternNote& note : notes) {
        if (!renderTo(patternStepFrame(rhythm, options.groove, note.step))) return false;
        play(synth, rhythm.Channel, note);
    }
    if (!renderTo(barsEnd)) return false;
    // The ring-out, block by block, until nothing sounds any more.
    while (recorder.frames() < tailEnd) {
        const bool silent = recorder.renderTo(
            std::min<std::int64_t>(tailEnd, recorder.frames() + WavSynthBlock));
        if (silent && fluid_synth_get_active_voice_count(synth) == 0) break;
        if (recorder.frames() % ChunkFrames == 0 && !goOn()) return false;
    }
    recorder.flush();
    if (progress && progress->cancelled()) return false;
    file.rewrite(0, wavHeader(static_cast<std::uint32_t>(recorder.frames())));
    file.commit();
    if (progress) progress->setDone(1.0);
    return true;
}
