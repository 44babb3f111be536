// SPDX-License-Identifier: GPL-3.0-or-later
#include "PatternMidiFile.h"

#include "MidiFileParts.h"
#include "TempoMidiFile.h"
#include "engine/Rhythm.h"
#include "platform/files/RecordFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <stdexcept>

namespace {

constexpr char TrackName[] = "BeatLoom";

class TrackWriter {
public:
    void at(std::uint32_t tick) {
        writeVariableLength(tick - now_);
        now_ = tick;
    }
    void bytes(std::initializer_list<std::uint8_t> b) { data_.insert(data_.end(), b); }
    void bytes(std::span<const std::uint8_t> b) { data_.insert(data_.end(), b.begin(), b.end()); }
    void text(const char* s) {
        for (; *s; ++s) data_.push_back(static_cast<std::uint8_t>(*s));
    }
    const std::vector<std::uint8_t>& data() const { return data_; }

private:
    void writeVariableLength(std::uint32_t value) {
        std::uint8_t buffer[5];
        int n = 0;
        buffer[n++] = value & 0x7F;
        while (value >>= 7) buffer[n++] = static_cast<std::uint8_t>(0x80 | (value & 0x7F));
        while (n > 0) data_.push_back(buffer[--n]);
    }
    std::vector<std::uint8_t> data_;
    std::uint32_t now_ = 0;
};

// Where step i of a bar of `meter` begins, in ticks after the bar's first. Sixteenths: four to
// the quarter, the beat's share of the swung step start as the sequencer times it in
// milliseconds. Triplets: the file writes the bar as the 12/8 (or n/8) it is, a step an eighth,
// straight. i = Steps is the bar's length.
std::uint32_t stepTick(int i, std::int32_t stepThreshold, const Groove& groove, const Meter& meter,
                       std::uint16_t ticksPerQuarter) {
    if (meter.Triplets) return static_cast<std::uint32_t>(i) * ticksPerQuarter / 2;
    if (i == meter.Steps) return static_cast<std::uint32_t>(meter.Steps) * ticksPerQuarter / StepsPerBeat;
    const auto beat = static_cast<std::uint32_t>(i / StepsPerBeat);
    const bool wholeBeat = i / StepsPerBeat < meter.Steps / StepsPerBeat;
    const std::int32_t startMs = BeatStepStart(stepThreshold, groove, meter, i % StepsPerBeat, wholeBeat);
    const double share = double(startMs) * ticksPerQuarter / double(StepsPerBeat * stepThreshold);
    return beat * ticksPerQuarter + static_cast<std::uint32_t>(std::nearbyint(share));
}

// The time signature event's data: numerator, denominator as a power of two, MIDI clocks per
// click (a beat when the beats are of one length, else the signature's note) and 32nds per quarter.
std::array<std::uint8_t, 4> timeSignature(const Meter& meter) {
    const TimeSignature signature = TimeSignatureOf(meter);
    std::uint8_t power = 0;
    while ((1 << power) < signature.Denominator) ++power;
    const std::uint16_t beats = BeatMask(meter);
    int length = 0;
    bool even = true;
    for (int step = 0, last = 0; step <= meter.Steps; ++step) {
        if (step > 0 && (step == meter.Steps || (beats >> step) & 1u)) {
            even = even && (length == 0 || length == step - last);
            length = step - last;
            last = step;
        }
    }
    const int clocksPerStep = meter.Triplets ? 12 : 6;   // an eighth of the file, or a sixteenth
    const int click = even ? length * clocksPerStep : 96 / signature.Denominator;
    return {signature.Numerator, power, static_cast<std::uint8_t>(click), 0x08};
}

}   // namespace

std::vector<std::uint8_t> patternMidiFile(const TRhythm& rhythm, const PatternExportOptions& options) {
    return patternMidiFile(patternBars(rhythm, options), options);
}

std::vector<std::uint8_t> patternMidiFile(const ExportBars& bars, const PatternExportOptions& options) {
    const std::vector<PatternNote> notes = patternNotes(bars, options);
    const TRhythm& rhythm = bars.front();
    const std::uint16_t tempo = TempoFor(rhythm.StepInterval);
    if (tempo == 0) throw std::invalid_argument(ZeroTempoMessage);
    const std::vector<Meter> meters = exportMeters(bars, options);
    // A triplet step is the file's eighth: its quarter is two steps, two thirds of the beat.
    const auto quarter = [&](const Meter& meter) {
        return meter.Triplets
                   ? static_cast<std::uint32_t>(std::nearbyint(microsecondsPerQuarter(tempo) * 2.0 / 3.0))
                   : microsecondsPerQuarter(tempo);
    };
    const std::int32_t stepThreshold = StepThreshold(rhythm.StepInterval);
    const Groove& groove = options.groove;
    const bool straight = groove.SwingPercent == StraightSwingPercent ||
                          std::all_of(meters.begin(), meters.end(),
                                      [](const Meter& m) { return m.Triplets; });
    const std::uint16_t ticksPerQuarter = straight ? PatternTicksPerQuarter : PatternSwungTicksPerQuarter;
    const auto channel = static_cast<std::uint8_t>((rhythm.Channel - 1) & 0x0F);

    TrackWriter track;
    track.at(0);
    track.bytes({0xFF, 0x03, static_cast<std::uint8_t>(sizeof TrackName - 1)});
    track.text(TrackName);
    track.at(0);
    track.bytes({0xFF, 0x58, 0x04});
    track.bytes(timeSignature(meters.front()));
    track.at(0);
    track.bytes(midiTempoEvent(quarter(meters.front())));

    std::vector<std::uint8_t> sounding;   // notes started on the previous step
    auto next = notes.begin();
    std::uint32_t barTick = 0;
    int s = 0;
    for (std::size_t b = 0; b <= meters.size(); ++b) {
        const bool last = b == meters.size();   // only the offs of the last step
        const Meter& meter = meters[last ? b - 1 : b];
        for (int i = 0; i < (last ? 1 : meter.Steps); ++i, ++s) {
            const std::uint32_t tick = barTick +
                                       stepTick(last ? 0 : i, stepThreshold, groove, meter, ticksPerQuarter);
            for (std::uint8_t note : sounding) {
                track.at(tick);
                track.bytes({static_cast<std::uint8_t>(0x80 | channel), note, 0x40});
            }
            sounding.clear();
            if (last) break;
            // A bar in another meter begins with its signature, and with its quarter's length
            // where it changes grid.
            if (i == 0 && b > 0 && !(meters[b - 1] == meter)) {
                track.at(tick);
                track.bytes({0xFF, 0x58, 0x04});
                track.bytes(timeSignature(meter));
                if (meters[b - 1].Triplets != meter.Triplets) {
                    track.at(tick);
                    track.bytes(midiTempoEvent(quarter(meter)));
                }
            }
            for (; next != notes.end() && next->step == s; ++next) {
                if (next->velocity <= 0) continue;   // a silent row has no note in the file
                bool again = false;
                for (std::uint8_t n : sounding) again = again || n == next->note;
                if (again) continue;   // one note once per step, so each on has its own off
                track.at(tick);
                const auto velocity = static_cast<std::uint8_t>(std::min<std::int16_t>(next->velocity, 127));
                track.bytes({static_cast<std::uint8_t>(0x90 | channel), next->note, velocity});
                sounding.push_back(next->note);
            }
        }
        if (!last) barTick += stepTick(meter.Steps, stepThreshold, groove, meter, ticksPerQuarter);
    }
    track.at(barTick);
    track.bytes(MidiEndOfTrackEvent);

    const MidiHeaderChunk header = midiHeaderChunk(ticksPerQuarter);
    const MidiTrackChunkStart trackStart = midiTrackChunkStart(
        static_cast<std::uint32_t>(track.data().size()));
    std::vector<std::uint8_t> file(header.size() + trackStart.size() + track.data().size());
    auto out = std::copy(header.begin(), header.end(), file.begin());
    out = std::copy(trackStart.begin(), trackStart.end(), out);
    std::copy(track.data().begin(), track.data().end(), out);
    return file;
}

void writePatternMidiFile(const std::string& path, const TRhythm& rhythm,
                          const PatternExportOptions& options) {
    writePatternMidiFile(path, patternBars(rhythm, options), options);
}

void writePatternMidiFile(const std::string& path, const ExportBars& bars,
                          const PatternExportOptions& options) {
    const std::vector<std::uint8_t> bytes = patternMidiFile(bars, options);
    platform::AtomicFileWriter file(path);
    file.write(bytes);
    file.commit();
}
