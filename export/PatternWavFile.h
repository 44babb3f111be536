// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The current rhythm as a WAV file, rendered offline with the built-in synthesizer's SoundFont:
// every note on its exact frame, from the tempo's exact step length and the groove, so that a
// DAW can loop the file against its grid for minutes. Stereo PCM at 44.1 or 48 kHz, 16 bits
// (dithered) or 24. Meant for a worker thread; the window follows its progress and may cancel it.
#include "export/PatternNotes.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class TRhythm;

struct WavFormat {
    int sampleRate = 44100;   // 44100 or 48000
    int bits = 16;            // 16 or 24
    // The file is exactly the bars long, and what rings past their end sounds again at its
    // start, as when the pattern plays on. Off: the bars, then everything that rings after them.
    bool seamless = true;
};

constexpr int WavSampleRates[] = {44100, 48000};
constexpr int WavBitDepths[] = {16, 24};
constexpr int WavChannels = 2;
constexpr int WavHeaderBytes = 44;
// The longest a note may ring, in seconds; a crash cymbal rings about six.
constexpr int WavMaxRingSeconds = 8;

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

// The frame at which step s (0-based from the export's first step, in bars of `meter`) starts:
// its exact time, with sixteenths of 15000 / tempo ms (triplets 4/3 of that) and the groove's
// swing, rounded once to the nearest frame (halves up). So a bar is always the same length,
// ± 1 frame, and never drifts.
int64_t patternStepFrame(uint16_t tempo, const Groove& groove, int sampleRate, int64_t s,
                         const Meter& meter = {});

// Renders with soundFont ("" for the one the built-in synthesizer finds) and writes the file
// beside `path`, renamed over it when complete. The tempo is the one the step interval plays.
// False when cancelled: then no file is left and an earlier one stays. Throws
// platform::FileError when the file cannot be written, std::runtime_error with a German text
// when there is no SoundFont or the synthesizer cannot start, std::invalid_argument for bars
// outside 1..64, a format not offered or a tempo of 0.
bool writePatternWavFile(const std::string& path, const TRhythm& rhythm, const PatternExportOptions& options,
                         const WavFormat& format = {}, WavExportProgress* progress = nullptr,
                         const std::string& soundFont = "");
// The bars given (a song's): options.bars is not read. Throws std::invalid_argument for none.
bool writePatternWavFile(const std::string& path, const ExportBars& bars, const PatternExportOptions& options,
                         const WavFormat& format = {}, WavExportProgress* progress = nullptr,
                         const std::string& soundFont = "");
// The frame at which each step of the bars given starts, and the frame after the last (the
// export's length), as patternStepFrame places them across bars of their own meters.
std::vector<int64_t> exportStepFrames(const ExportBars& bars, const PatternExportOptions& options,
                                      int sampleRate);
