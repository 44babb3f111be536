// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sequencer's pass, run at every millisecond of real time, playing into a JACK port of a
// private server, and how well what the peer heard keeps time: the test of the frame timing and
// its benchmark read the same figures.
#include "Percentile.h"
#include "PrivateJack.h"

#include "engine/MidiClock.h"
#include "engine/MidiDevice.h"
#include "engine/Sequencer.h"
#include "platform/core/MonotonicClock.h"
#include "platform/devices/MidiOut.h"
#include "platform/midi/JackMidiPorts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

namespace privatejack {

using testsupport::percentile;

struct Playback {
    std::vector<HeardEvent> heard;     // at the peer
    std::vector<int64_t> stepPassNs;   // CLOCK_MONOTONIC of each pass that took a step
    std::vector<int64_t> passLateNs;   // how late each millisecond's pass ran
    std::vector<int64_t> passTookNs;   // how long it took: a message went out somewhere in it
    std::vector<int64_t> stepPassMs;   // the millisecond of each pass that took a step
    int64_t firstStepMs = -1;          // the pass that took the first step
    double sampleRate = 48000;
    int32_t stepThreshold = 0;   // ms, at the tempo played
};

// Plays `seconds` of the default rhythm at `tempo` with `groove` (and the MIDI clock when
// `clock`) into the peer's port through the numbered services, then waits for the last events.
inline Playback playIntoPeer(MidiPeer& peer, uint16_t tempo, const Groove& groove, bool clock, int seconds) {
    {
        std::vector<std::unique_ptr<platform::MidiOutputPort>> ports;
        ports.push_back(platform::jackMidiApi().makePort(peer.portName()));
        platform::installMidiOutputPorts(std::move(ports));
    }
    MidiDeviceTable table;
    table.Init();
    table.AddAndOpen();
    table.SelectAndReset(0);

    TRhythm rhythm;
    rhythm.SetTempo(tempo);
    TClock playClock;
    playClock.Period = 1;
    playClock.Running = true;
    MidiClock midiClock;
    if (clock) {
        midiClock.SetEnabled(true, table.Current());
        midiClock.Play(table.Current());
    }
    Playback result;
    result.sampleRate = peer.sampleRate();
    result.stepThreshold = StepThreshold(rhythm.StepInterval);
    result.passLateNs.reserve(std::size_t(seconds) * 1000 + 1);
    result.passTookNs.reserve(std::size_t(seconds) * 1000 + 1);
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (int64_t ms = 0; ms <= int64_t(seconds) * 1000; ++ms) {
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        const int64_t passNs = int64_t(platform::monotonicNowNs());
        result.passLateNs.push_back(passNs - (int64_t(next.tv_sec) * 1'000'000'000 + next.tv_nsec));
        const auto total = static_cast<uint64_t>(ms / 1000);
        const TickPair counts{static_cast<int32_t>(ms % 1000), static_cast<uint32_t>(total % 65536), total};
        if (SequencerPass(rhythm, playClock, counts, false, false, table.Current(), groove,
                          clock ? &midiClock : nullptr)
                .StepTaken) {
            if (result.firstStepMs < 0) result.firstStepMs = ms;
            result.stepPassNs.push_back(passNs);
            result.stepPassMs.push_back(ms);
        }
        result.passTookNs.push_back(int64_t(platform::monotonicNowNs()) - passNs);
        next.tv_nsec += 1'000'000;
        if (next.tv_nsec >= 1'000'000'000) {
            next.tv_nsec -= 1'000'000'000;
            ++next.tv_sec;
        }
    }
    if (clock) midiClock.Pause(table.Current());
    std::this_thread::sleep_for(200ms);   // a period or two for the last events
    result.heard = peer.heard();
    table.CloseAll();
    platform::installMidiOutputPorts({});
    return result;
}

// The moment each sounding step was heard, in ms from the first: its first note-on (the notes of
// one step share their frame).
inline std::vector<double> heardStepOnsetsMs(const Playback& p) {
    std::vector<double> onsets;
    int64_t last = -1'000'000;
    for (const HeardEvent& e : p.heard) {
        if (e.status != 0x90) continue;
        if (int64_t(e.frame) - last > int64_t(p.sampleRate / 200)) onsets.push_back(double(e.frame));
        last = e.frame;
    }
    const double first = onsets.empty() ? 0 : onsets.front();
    for (double& o : onsets) o = (o - first) * 1000.0 / p.sampleRate;
    return onsets;
}

inline std::vector<double> heardClocksMs(const Playback& p) {
    std::vector<double> clocks;
    for (const HeardEvent& e : p.heard)
        if (e.status == TimingClockMessage) clocks.push_back(double(e.frame) * 1000.0 / p.sampleRate);
    return clocks;
}

// How far each interval between heard onsets strays from the grid's: |heard - wanted| in ms,
// `wanted` from the swung step times of the sounding steps of the default rhythm.
inline std::vector<double> gridErrorsMs(const std::vector<double>& heardOnsets,
                                        const std::vector<double>& wanted) {
    std::vector<double> errors;
    for (std::size_t i = 1; i < std::min(heardOnsets.size(), wanted.size()); ++i)
        errors.push_back(std::abs((heardOnsets[i] - heardOnsets[i - 1]) - (wanted[i] - wanted[i - 1])));
    return errors;
}

// The sending passes' moments of the sounding steps (in ms from the first), for the steps whose
// bit `sounds` gives.
template <typename Sounds>
std::vector<double> sentStepOnsetsMs(const Playback& p, Sounds sounds) {
    std::vector<double> sent;
    for (std::size_t i = 0; i < p.stepPassNs.size(); ++i)
        if (sounds(int(i % 16))) sent.push_back(double(p.stepPassNs[i]) / 1e6);
    const double first = sent.empty() ? 0 : sent.front();
    for (double& s : sent) s -= first;
    return sent;
}

// How long the passes of the sounding steps took (ms): their notes went out somewhere in them, so
// an interval between two may differ from the passes' start by up to both.
template <typename Sounds>
std::vector<double> sentStepSlackMs(const Playback& p, Sounds sounds) {
    std::vector<double> slack;
    for (std::size_t i = 0; i < p.stepPassMs.size(); ++i)
        if (sounds(int(i % 16))) slack.push_back(double(p.passTookNs[std::size_t(p.stepPassMs[i])]) / 1e6);
    return slack;
}

// The grid's times (ms) of the sounding steps, the first at 0.
template <typename Sounds>
std::vector<double> gridStepOnsetsMs(const Playback& p, const Groove& groove, Sounds sounds) {
    std::vector<double> times;
    for (std::size_t i = 0; i < p.stepPassNs.size(); ++i)
        if (sounds(int(i % 16))) times.push_back(double(SwungStepTime(p.stepThreshold, groove, int64_t(i))));
    const double first = times.empty() ? 0 : times.front();
    for (double& t : times) t -= first;
    return times;
}

// How far each interval between heard clocks strays from `intervalMs`, once the lateness of the
// passes that sent the two is taken off (a pass tells the device how late it is against the
// clock's moment, not against its own millisecond), beyond what those passes took. The first
// clock goes with the first step.
inline std::vector<double> clockSpacingErrorsMs(const Playback& p, const std::vector<double>& clocks,
                                                double intervalMs) {
    auto sentIn = [&p, intervalMs](std::size_t k) {
        return std::size_t(std::ceil(double(p.firstStepMs) + double(k) * intervalMs - 1e-9));
    };
    auto ms = [](const std::vector<int64_t>& v, std::size_t i) {
        return i < v.size() ? double(v[i]) / 1e6 : 0.0;
    };
    std::vector<double> errors;
    for (std::size_t k = 1; k < clocks.size(); ++k) {
        const double wanted = intervalMs + ms(p.passLateNs, sentIn(k)) - ms(p.passLateNs, sentIn(k - 1));
        // Each went out somewhere in its pass, which took a while.
        const double slack = ms(p.passTookNs, sentIn(k)) + ms(p.passTookNs, sentIn(k - 1));
        errors.push_back(std::max(0.0, std::abs(clocks[k] - clocks[k - 1] - wanted) - slack));
    }
    return errors;
}

// How far each interval between heard clocks strays from `intervalMs`.
inline std::vector<double> clockErrorsMs(const std::vector<double>& clocks, double intervalMs) {
    std::vector<double> errors;
    for (std::size_t i = 1; i < clocks.size(); ++i)
        errors.push_back(std::abs(clocks[i] - clocks[i - 1] - intervalMs));
    return errors;
}

}   // namespace privatejack
