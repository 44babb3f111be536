// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The current rhythm as a WAV file: rendered offline with the built-in synthesizer's SoundFont
// as the live player plays it (the step times of the sequencer, with swing and click accent),
// 16-bit stereo PCM at 44.1 kHz, ending when the last note has rung out. Meant for a worker
// thread; the window follows its progress and may cancel it.
#include "export/PatternNotes.h"

#include <atomic>
#include <cstdint>
#include <string>

class TRhythm;

constexpr int WavSampleRate = 44100;
constexpr int WavChannels = 2;
constexpr int WavHeaderBytes = 44;
// FluidSynth starts a voice only between its blocks of this many frames.
constexpr int WavSynthBlock = 64;
// The longest the sound may ring on after the last bar.
constexpr int WavMaxTailFrames = 2 * WavSampleRate;

// Shared between the render and the window: the share done so far, and the wish to stop.
class WavExportProgress {
public:
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    double done() const { return done_.load(std::memory_order_relaxed); }   // 0..1
    void setDone(double share) { done_.store(share, std::memory_order_relaxed); }

private:
    std::atomic<bool> cancelled_{false};
    std::atomic<double> done_{0.0};
};

// The frame at which step s of the export sounds: its exact frame moved to the nearest of the
// synthesizer's block boundaries, so the error stays below half a block however long it runs.
int64_t patternStepFrame(const TRhythm& rhythm, const TGroove& groove, int64_t s);

// Renders with soundFont ("" for the one the built-in synthesizer finds) and writes the file
// beside `path` as it goes, renamed over it when complete. False when cancelled: then no file
// is left and an earlier one stays. Throws platform::FileError when the file cannot be written,
// std::runtime_error with a German text when there is no SoundFont or the synthesizer cannot
// start, std::invalid_argument for bars outside 1..64.
bool writePatternWavFile(const std::string& path, const TRhythm& rhythm, const PatternExportOptions& options,
                         WavExportProgress* progress = nullptr, const std::string& soundFont = "");
