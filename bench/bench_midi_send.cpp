// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of one midiOutShortMsg, as the 1 ms path pays it: to the built-in synthesizer and to
// the recording device. Prints median and p99 in microseconds.
#include "tests/support/PrivatePulse.h"

#include "platform/devices/MidiOut.h"
#include "platform/synth/BuiltinSynth.h"
#include "tests/support/RecordingMidiOutput.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

struct Figures {
    double median, p99;
};

// Sends in bursts of one bar's worth of notes with pauses between, as a sequencer does, so the
// synthesizer's queue is drained between bursts like in playback.
Figures measure(HMIDIOUT handle, int bursts) {
    std::vector<double> us;
    us.reserve(std::size_t(bursts) * 8);
    for (int b = 0; b < bursts; ++b) {
        for (int i = 0; i < 8; ++i) {
            const uint32_t message = 0x00000099u | (uint32_t(35 + i) << 8) | (uint32_t(b % 2 ? 0 : 1) << 16);
            const uint64_t t0 = soundtest::nowNs();
            midiOutShortMsg(handle, message);
            us.push_back(double(soundtest::nowNs() - t0) / 1000.0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}

}   // namespace

int main() {
    constexpr int kBursts = 4000;
    soundtest::PrivatePulse pulse;
    if (!soundtest::pulseServerAnswers()) {
        if (std::string err = pulse.start(44100); !err.empty()) {
            std::fprintf(stderr, "bench_midi_send: no sound server: %s\n", err.c_str());
            return 1;
        }
    }
    std::vector<std::unique_ptr<platform::MidiOutputPort>> ports;
    ports.push_back(std::make_unique<platform::BuiltinSynthOutput>());
    ports.push_back(std::make_unique<platform::RecordingMidiOutput>());
    platform::installMidiOutputPorts(std::move(ports));

    HMIDIOUT synth = 0, recording = 0;
    const MMRESULT opened = midiOutOpen(&synth, 0, 0, 0, 0);
    midiOutOpen(&recording, 1, 0, 0, 0);
    if (opened == MMSYSERR_NOERROR) {
        const Figures f = measure(synth, kBursts);
        std::printf("midiOutShortMsg builtin_synth: median_us=%.3f p99_us=%.3f n=%d\n", f.median, f.p99,
                    kBursts * 8);
    } else {
        char text[256];
        midiOutGetErrorText(opened, text, sizeof text);
        std::printf("midiOutShortMsg builtin_synth: not measured, device 0 did not open: %s\n", text);
    }
    const Figures r = measure(recording, kBursts);
    std::printf("midiOutShortMsg recording_device: median_us=%.3f p99_us=%.3f n=%d\n", r.median, r.p99,
                kBursts * 8);
    platform::closeAllMidiOutputPorts();
    return 0;
}
