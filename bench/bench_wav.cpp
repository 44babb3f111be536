// SPDX-License-Identifier: GPL-3.0-or-later
// How fast the pattern's audio export renders: 64 bars of the default rhythm at its tempo into
// a WAV file in a scratch folder, SoundFont loading included, in the export's default format
// (44.1 kHz, 16 bits, seamless loop).
//
//   bench_wav
//
// realtime_x is the seconds of audio written per second of render time.
#include "engine/Rhythm.h"
#include "export/PatternWavFile.h"

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main() {
    std::string folder = (std::filesystem::temp_directory_path() / "bench-wav-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string path = folder + "/bench.wav";
    const TRhythm rhythm;
    PatternExportOptions options;
    options.bars = PatternExportMaxBars;

    const auto start = std::chrono::steady_clock::now();
    try {
        writePatternWavFile(path, rhythm, options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_wav: %s\n", error.what());
        std::filesystem::remove_all(folder);
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto bytes = std::filesystem::file_size(path);
    const WavFormat format;
    const double audioSeconds = double(bytes - WavHeaderBytes) / (WavChannels * (format.bits / 8)) /
                                format.sampleRate;
    std::filesystem::remove_all(folder);
    std::printf("wav: seconds=%.3f realtime_x=%.1f\n", seconds, audioSeconds / seconds);
    return 0;
}
