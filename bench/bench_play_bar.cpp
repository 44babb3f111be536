// SPDX-License-Identifier: GPL-3.0-or-later
// Plays the default bar of the rhythm twice on device 0, the built-in synthesizer, so that one
// can hear that the sound source works. Uses the desktop's sound server; where none answers
// it starts a private one (nothing is heard then, but the path is exercised).
#include "tests/support/PrivatePulse.h"

#include "engine/MidiDevice.h"
#include "engine/Rhythm.h"

#include <chrono>
#include <cstdio>
#include <thread>

int main() {
    soundtest::PrivatePulse pulse;
    if (!soundtest::pulseServerAnswers()) {
        if (std::string err = pulse.start(44100); !err.empty()) {
            std::fprintf(stderr, "bench_play_bar: no sound server, and none could be started: %s\n",
                         err.c_str());
            return 1;
        }
        std::printf("no sound server answered: playing into a private one\n");
    }
    TMidiDevice device;
    const MMRESULT result = device.Open(0);
    std::printf("device 0: \"%s\": %s\n", device.Name.c_str(), MidiResultText(result).c_str());
    if (result != MMSYSERR_NOERROR) return 1;

    TRhythm rhythm;
    const auto stepLength = std::chrono::milliseconds(StepThreshold(rhythm.StepInterval));
    struct Row {
        uint16_t mask;
        int16_t note, velocity;
    };
    const Row rows[] = {{rhythm.HiHatPattern, rhythm.HiHatNote, rhythm.HiHatVelocity},
                        {rhythm.SnarePattern, rhythm.SnareNote, rhythm.SnareVelocity},
                        {rhythm.BassDrumPattern, rhythm.BassDrumNote, rhythm.BassDrumVelocity}};
    auto next = std::chrono::steady_clock::now();
    for (int bar = 0; bar < 2; ++bar) {
        for (int step = 1; step <= 16; ++step) {
            std::this_thread::sleep_until(next);
            for (const Row& row : rows)
                if (row.mask & (1u << (step - 1))) device.NoteOn(rhythm.Channel, row.note, row.velocity);
            next += stepLength;
        }
    }
    std::this_thread::sleep_until(next + std::chrono::milliseconds(800));   // let the last notes ring
    std::printf("played 2 bars, %lld ms per step, channel %d\n", (long long)stepLength.count(),
                rhythm.Channel);
    device.Close();
    return 0;
}
