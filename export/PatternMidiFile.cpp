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

// Where step s (0-based from the file's start) begins, in ticks. Sixteenths: four to the
// quarter, the beat's share of the swung step start as the sequencer times it in milliseconds.
// Triplets: the file writes the bar as the 12/8 (or n/8) it is, a step an eighth, straight.
std::uint32_t stepTick(int s, std::int32_t stepThreshold, const Groove& groove, const Meter& meter,
                       std::uint16_t ticksPerQuarter) {
    if (meter.Triplets) return static_cast<std::uint32_t>(s) * ticksPerQuarter / 2;
    const auto bar = static_cast<std::uint32_t>(s / meter.Steps);
    const int i = s % meter.Steps;
    const auto beat = static_cast<std::uint32_t>(i / StepsPerBeat);
    const bool wholeBeat = i / StepsPerBeat < meter.Steps / StepsPerBeat;
    const std::int32_t startMs = BeatStepStart(stepThreshold, groove, meter, i % StepsPerBeat, wholeBeat);
    const double share = double(startMs) * ticksPerQuarter / double(StepsPerBeat * stepThreshold);
    const std::uint32_t barTicks = static_cast<std::uint32_t>(meter.Steps) * ticksPerQuarter / StepsPerBeat;
    return bar * barTicks + beat * ticksPerQuarter + static_cast<std::uint32_t>(std::nearbyint(share));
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
    const std::vector<PatternNote> notes = patternNotes(rhythm, options);
    const std::uint16_t tempo = TempoFor(rhythm.StepInterval);
    if (tempo == 0) throw std::invalid_argument(ZeroTempoMessage);
    const Meter meter = PlayableMeter(rhythm.Meter);
    // A triplet step is the file's eighth: its quarter is two steps, two thirds of the beat.
    const std::uint32_t t = meter.Triplets ? static_cast<std::uint32_t>(
                                                 std::nearbyint(microsecondsPerQuarter(tempo) * 2.0 / 3.0))
                                           : microsecondsPerQuarter(tempo);
    const std::int32_t stepThreshold = StepThreshold(rhythm.StepInterval);
    const Groove& groove = options.groove;
    const bool straight = groove.SwingPercent == StraightSwingPercent || meter.Triplets;
    const std::uint16_t ticksPerQuarter = straight ? PatternTicksPerQuarter : PatternSwungTicksPerQuarter;
    const auto channel = static_cast<std::uint8_t>((rhythm.Channel - 1) & 0x0F);

    TrackWriter track;
    track.at(0);
    track.bytes({0xFF, 0x03, static_cast<std::uint8_t>(sizeof TrackName - 1)});
    track.text(TrackName);
    track.at(0);
    track.bytes({0xFF, 0x58, 0x04});
    track.bytes(timeSignature(meter));
    track.at(0);
    track.bytes(midiTempoEvent(t));

    std::vector<std::uint8_t> sounding;   // notes started on the previous step
    const int totalSteps = patternTotalSteps(options, meter);
    auto next = notes.begin();
    for (int s = 0; s <= totalSteps; ++s) {
        const std::uint32_t tick = stepTick(s, stepThreshold, groove, meter, ticksPerQuarter);
        for (std::uint8_t note : sounding) {
            track.at(tick);
            track.bytes({static_cast<std::uint8_t>(0x80 | channel), note, 0x40});
        }
        sounding.clear();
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
    track.at(stepTick(totalSteps, stepThreshold, groove, meter, ticksPerQuarter));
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
    const std::vector<std::uint8_t> bytes = patternMidiFile(rhythm, options);
    platform::AtomicFileWriter file(path);
    file.write(bytes);
    file.commit();
}
