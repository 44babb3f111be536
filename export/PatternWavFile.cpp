// SPDX-License-Identifier: GPL-3.0-or-later
#include "PatternWavFile.h"

#include "NoteSounds.h"
#include "TempoMidiFile.h"
#include "engine/MidiDevice.h"
#include "engine/Rhythm.h"
#include "platform/files/RecordFile.h"
#include "platform/synth/BuiltinSynth.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

constexpr int ChunkFrames = 8192;
// The notes' sounds are most of the work; the mixing and writing the rest.
constexpr double SoundsShare = 0.5;

// Where step k (0..3) of a beat starts, in hundredths of a step: swing s = p / 100 makes the
// first of a swung pair 2s of the pair (as engine/Groove, without rounding to milliseconds).
int64_t swungHundredths(const Groove& groove, int k) {
    const int64_t p = groove.SwingPercent;
    switch (k) {
    case 1:
        return 2 * p;
    case 2:
        return groove.SwingSixteenths ? 200 : 4 * p;
    case 3:   // the same for swung eighths (4s + 2(1 - s)) and sixteenths (2 + 2s)
        return 200 + 2 * p;
    default:
        return 0;
    }
}

// Where step i (0..Steps) of a bar starts, in 1200ths of a quarter note (a sixteenth is 300, a
// triplet 400), the swing on whole beats only, as engine/Groove's BarStepTime.
int64_t barStepUnits(const Groove& groove, const Meter& meter, int i) {
    if (meter.Triplets) return 400 * int64_t{i};
    const int beat = i / StepsPerBeat, k = i % StepsPerBeat;
    const bool wholeBeat = beat < meter.Steps / StepsPerBeat;
    return 1200 * int64_t{beat} + 3 * (wholeBeat ? swungHundredths(groove, k) : 100 * int64_t{k});
}

// units / 1200 quarters of 60 / tempo s, times the rate, to nearest in integers: rounded once,
// so that bars of any meters one after another never drift.
int64_t framesOfUnits(int64_t units, uint16_t tempo, int sampleRate) {
    const int64_t numerator = int64_t(sampleRate) * units;
    const int64_t denominator = 20 * int64_t(tempo);
    return (2 * numerator + denominator) / (2 * denominator);
}

void putLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putText(std::vector<std::uint8_t>& bytes, const char (&text)[5]) {
    bytes.insert(bytes.end(), text, text + 4);
}

// The 44 bytes before the samples: RIFF/WAVE, a plain PCM fmt chunk of 16 bytes (which every
// reader takes, 24 bits included), the data chunk.
std::vector<std::uint8_t> wavHeader(const WavFormat& format, std::uint32_t frames) {
    const std::uint32_t bytesPerFrame = WavChannels * (format.bits / 8);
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
    putLittleEndian(h, std::uint32_t(format.sampleRate), 4);
    putLittleEndian(h, std::uint32_t(format.sampleRate) * bytesPerFrame, 4);
    putLittleEndian(h, bytesPerFrame, 2);
    putLittleEndian(h, std::uint32_t(format.bits), 2);
    putText(h, "data");
    putLittleEndian(h, dataBytes, 4);
    return h;
}

// Samples into little-endian PCM. 16 bits get triangular dither of ±1 step, so that a quiet
// ring-out fades into noise instead of breaking up; digital silence stays silent. The noise is
// the same on every run: the same choices give the same file.
class Quantizer {
public:
    explicit Quantizer(int bits) : bits_(bits), scale_(bits == 16 ? 32767.0 : 8388607.0) {}

    void put(float sample, std::vector<std::uint8_t>& out) {
        double v = double(std::clamp(sample, -1.0f, 1.0f)) * scale_;
        if (bits_ == 16 && sample != 0.0f) v += uniform() + uniform() - 1.0;
        const auto q = static_cast<std::int32_t>(std::clamp(std::lrint(v), -long(scale_) - 1, long(scale_)));
        putLittleEndian(out, static_cast<std::uint32_t>(q), bits_ / 8);
    }

private:
    double uniform() {   // xorshift64*, in [0, 1)
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return double((state_ * 0x2545F4914F6CDD1DULL) >> 11) * 0x1.0p-53;
    }
    int bits_;
    double scale_;
    std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

struct Placement {
    std::int64_t start;   // may lie before the file's start: a sound of the cycle before
    const NoteSound* sound;
};

bool offered(const WavFormat& format) {
    return std::find(std::begin(WavSampleRates), std::end(WavSampleRates), format.sampleRate) !=
               std::end(WavSampleRates) &&
           std::find(std::begin(WavBitDepths), std::end(WavBitDepths), format.bits) != std::end(WavBitDepths);
}

}   // namespace

int64_t patternStepFrame(uint16_t tempo, const Groove& groove, int sampleRate, int64_t s,
                         const Meter& meter) {
    const int64_t units = s / meter.Steps * barStepUnits(groove, meter, meter.Steps) +
                          barStepUnits(groove, meter, int(s % meter.Steps));
    return framesOfUnits(units, tempo, sampleRate);
}

bool writePatternWavFile(const std::string& path, const TRhythm& rhythm, const PatternExportOptions& options,
                         const WavFormat& format, WavExportProgress* progress, const std::string& soundFont) {
    return writePatternWavFile(path, patternBars(rhythm, options), options, format, progress, soundFont);
}

std::vector<int64_t> exportStepFrames(const ExportBars& bars, const PatternExportOptions& options,
                                      int sampleRate) {
    const std::vector<Meter> meters = exportMeters(bars, options);
    const uint16_t tempo = bars.empty() ? 0 : TempoFor(bars.front().StepInterval);
    std::vector<int64_t> frames;
    int64_t barUnits = 0;
    for (const Meter& meter : meters) {
        for (int i = 0; i < meter.Steps; ++i)
            frames.push_back(
                framesOfUnits(barUnits + barStepUnits(options.groove, meter, i), tempo, sampleRate));
        barUnits += barStepUnits(options.groove, meter, meter.Steps);
    }
    frames.push_back(framesOfUnits(barUnits, tempo, sampleRate));
    return frames;
}

bool writePatternWavFile(const std::string& path, const ExportBars& bars, const PatternExportOptions& options,
                         const WavFormat& format, WavExportProgress* progress, const std::string& soundFont) {
    if (!offered(format)) throw std::invalid_argument("WAV format not offered");
    const std::vector<PatternNote> notes = patternNotes(bars, options);
    const TRhythm& rhythm = bars.front();
    const std::uint16_t tempo = TempoFor(rhythm.StepInterval);
    if (tempo == 0) throw std::invalid_argument(ZeroTempoMessage);
    // Opened first: a place that cannot be written says so before the render has taken its time.
    platform::AtomicFileWriter file(path);
    const std::string font = soundFont.empty()
                                 ? platform::findSoundFont(
                                       platform::BuiltinSynthOptions::systemDefaults().soundFontPlaces)
                                 : soundFont;
    if (font.empty()) throw std::runtime_error(MidiResultText(MIDIERR_NOSOUNDFONT));
    NoteSounds sounds(font, format.sampleRate, rhythm.Channel);

    const int rate = format.sampleRate;
    const std::vector<int64_t> stepFrames = exportStepFrames(bars, options, rate);
    const std::int64_t loopFrames = stepFrames.back();
    const std::int64_t maxRing = std::int64_t(WavMaxRingSeconds) * rate;
    // What the live device ignores is not played (a velocity above 127 from a foreign file).
    std::vector<NoteEvent> events;
    for (const PatternNote& n : notes)
        if (IsValidNoteOn(rhythm.Channel, n.note, n.velocity))
            events.push_back({stepFrames[std::size_t(n.step)], n.note, n.velocity});
    const std::size_t played = events.size();
    // A seamless loop plays on: the notes after its end, as far as one may ring, touch its last ones.
    if (format.seamless)
        for (std::int64_t shift = loopFrames; shift - loopFrames < maxRing; shift += loopFrames)
            for (std::size_t i = 0; i < played; ++i)
                events.push_back({events[i].frame + shift, events[i].note, events[i].velocity});

    std::vector<Placement> placements;
    std::int64_t totalFrames = loopFrames;
    for (std::size_t i = 0; i < played; ++i) {
        if (progress) {
            progress->setDone(SoundsShare * double(i) / double(played));
            if (progress->cancelled()) return false;
        }
        if (events[i].velocity == 0) continue;
        const NoteSound& sound = sounds.soundOf(events, i, maxRing);
        if (format.seamless) {
            // Its own cycle's, and what still rings of it in the cycles after.
            for (std::int64_t start = events[i].frame; start + sound.frames() > 0; start -= loopFrames)
                placements.push_back({start, &sound});
        } else {
            placements.push_back({events[i].frame, &sound});
            totalFrames = std::max(totalFrames, events[i].frame + sound.frames());
        }
    }
    std::sort(placements.begin(), placements.end(),
              [](const Placement& a, const Placement& b) { return a.start < b.start; });

    file.write(wavHeader(format, static_cast<std::uint32_t>(totalFrames)));
    Quantizer quantizer(format.bits);
    std::vector<float> left(ChunkFrames), right(ChunkFrames);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(std::size_t(ChunkFrames) * WavChannels * 3);
    std::size_t first = 0;
    for (std::int64_t at = 0; at < totalFrames; at += ChunkFrames) {
        if (progress) {
            progress->setDone(SoundsShare + (1.0 - SoundsShare) * double(at) / double(totalFrames));
            if (progress->cancelled()) return false;
        }
        const std::int64_t end = std::min<std::int64_t>(totalFrames, at + ChunkFrames);
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        while (first < placements.size() && placements[first].start + maxRing <= at) ++first;
        for (std::size_t p = first; p < placements.size() && placements[p].start < end; ++p) {
            const Placement& pl = placements[p];
            const std::int64_t from = std::max(at, pl.start);
            const std::int64_t to = std::min(end, pl.start + pl.sound->frames());
            const float* l = pl.sound->left.data() + (from - pl.start);
            const float* r = pl.sound->right.data() + (from - pl.start);
            for (std::int64_t k = 0; k < to - from; ++k) {
                left[std::size_t(from - at + k)] += l[k];
                right[std::size_t(from - at + k)] += r[k];
            }
        }
        bytes.clear();
        for (std::int64_t k = 0; k < end - at; ++k) {
            quantizer.put(left[std::size_t(k)], bytes);
            quantizer.put(right[std::size_t(k)], bytes);
        }
        file.write(bytes);
    }
    if (progress && progress->cancelled()) return false;
    file.commit();
    if (progress) progress->setDone(1.0);
    return true;
}
