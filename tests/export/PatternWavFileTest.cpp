// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/PatternWavFile.h"

#include "engine/Rhythm.h"
#include "platform/FileError.h"
#include "tests/support/Files.h"
#include "tests/support/FullDisk.h"
#include "tests/support/TimeLimit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <chrono>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

using testsupport::readBytes;

namespace {

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint16_t(b[at] | b[at + 1] << 8);
}
std::string text4(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::string(b.begin() + long(at), b.begin() + long(at) + 4);
}

struct Audio {
    std::vector<int> left, right;
    std::size_t frames() const { return left.size(); }
};

Audio samplesOf(const std::vector<std::uint8_t>& file) {
    Audio a;
    for (std::size_t at = WavHeaderBytes; at + 3 < file.size(); at += 4) {
        a.left.push_back(std::int16_t(le16(file, at)));
        a.right.push_back(std::int16_t(le16(file, at + 2)));
    }
    return a;
}

// A plain envelope follower on the sound's slope (a drum's attack is steep, the ringing of the
// one before it is not): an onset is where the peak of the next 16 frames rises well above the
// peak of the 30 ms before, with at least 50 ms between onsets.
std::vector<std::int64_t> onsets(const Audio& a) {
    const std::size_t n = a.frames();
    std::vector<int> slope(n, 0);
    for (std::size_t i = 1; i < n; ++i)
        slope[i] = std::abs(a.left[i] - a.left[i - 1]) + std::abs(a.right[i] - a.right[i - 1]);
    std::vector<std::int64_t> found;
    const std::int64_t before = 1323, ahead = 16, quiet = 2205;
    std::int64_t last = -quiet;
    std::deque<std::int64_t> window;   // the peak of the frames before i leads, falling
    for (std::int64_t i = 0; i + ahead < std::int64_t(n); ++i) {
        while (!window.empty() && window.front() < i - before) window.pop_front();
        const int prior = window.empty() ? 0 : slope[window.front()];
        while (!window.empty() && slope[window.back()] <= slope[i]) window.pop_back();
        window.push_back(i);
        if (i - last < quiet) continue;
        int next = 0;
        for (std::int64_t k = i; k < i + ahead; ++k) next = std::max(next, slope[k]);
        if (next > 3 * prior + 200) {
            found.push_back(i);
            last = i;
        }
    }
    return found;
}

class PatternWavFileTest : public ::testing::Test {
protected:
    testsupport::ScratchFolder folder;
    TRhythm rhythm;
};

}   // namespace

struct GridCase {
    const char* name;
    std::uint16_t tempo;
    std::int16_t clickNote;
    PatternExportOptions options;
    std::vector<double> expectedMs;   // where the sounding steps fall, worked out by hand
    double barsEndMs;
};

std::vector<double> straightEighths(int bars, double stepMs) {
    std::vector<double> ms;
    for (int s = 0; s < bars * 16; s += 2) ms.push_back(s * stepMs);
    return ms;
}

// 100 bpm: steps of 150 ms, a beat of 600 ms; swing 60 on the eighths puts the off-beat eighth
// at 2 x 0.6 x 300 = 360 ms. The count-in bar has the click on the beats alone. (The click
// plays the hi-hat here: the wood blocks' samples begin with a soft lead-in of their own that an
// envelope follower cannot place within a block.)
std::vector<double> swungWithCountIn() {
    std::vector<double> ms;
    for (int beat = 0; beat < 4; ++beat) ms.push_back(beat * 600.0);
    for (int beat = 4; beat < 12; ++beat) {
        ms.push_back(beat * 600.0);
        ms.push_back(beat * 600.0 + 360.0);
    }
    return ms;
}

TEST_F(PatternWavFileTest, EveryStepSoundsOnItsFrameAndTheSoundRingsOutAfterTheLastBar) {
    const GridCase cases[] = {
        {"default rhythm, four bars", 120, 37, {.bars = 4}, straightEighths(4, 125.0), 4 * 2000.0},
        {"swing 60 with click and count-in",
         100,
         42,
         {.bars = 2, .click = true, .countIn = true, .groove = {60, false, false}},
         swungWithCountIn(),
         3 * 2400.0},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        rhythm.SetTempo(c.tempo);
        rhythm.ClickNote = c.clickNote;
        const std::string path = folder.file("pattern.wav");
        ASSERT_TRUE(writePatternWavFile(path, rhythm, c.options));
        const auto file = readBytes(path);
        ASSERT_GT(file.size(), std::size_t(WavHeaderBytes));

        // the header: RIFF/WAVE, PCM fmt chunk of 16 bytes, 2 channels, 44.1 kHz, 16 bits
        EXPECT_EQ(text4(file, 0), "RIFF");
        EXPECT_EQ(le32(file, 4), file.size() - 8);
        EXPECT_EQ(text4(file, 8), "WAVE");
        EXPECT_EQ(text4(file, 12), "fmt ");
        EXPECT_EQ(le32(file, 16), 16u);
        EXPECT_EQ(le16(file, 20), 1u);
        EXPECT_EQ(le16(file, 22), 2u);
        EXPECT_EQ(le32(file, 24), 44100u);
        EXPECT_EQ(le32(file, 28), 44100u * 4);
        EXPECT_EQ(le16(file, 32), 4u);
        EXPECT_EQ(le16(file, 34), 16u);
        EXPECT_EQ(text4(file, 36), "data");
        EXPECT_EQ(le32(file, 40), file.size() - 44);
        EXPECT_EQ((file.size() - 44) % 4, 0u);

        const Audio audio = samplesOf(file);
        const std::vector<std::int64_t> found = onsets(audio);
        ASSERT_EQ(found.size(), c.expectedMs.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            const double exact = c.expectedMs[i] * 44.1;
            EXPECT_LE(std::abs(double(found[i]) - exact), 64.0)
                << "onset " << i << " at frame " << found[i] << ", its step at " << exact;
        }

        // rings on after the last bar, at most 2 s, and ends in silence
        const double barsEnd = c.barsEndMs * 44.1;
        EXPECT_GT(double(audio.frames()), barsEnd + 0.1 * 44100);
        EXPECT_LE(double(audio.frames()), barsEnd + 2 * 44100 + 1);
        for (std::size_t i = audio.frames() - 64; i < audio.frames(); ++i)
            ASSERT_TRUE(audio.left[i] == 0 && audio.right[i] == 0) << "sound at the end, frame " << i;
    }
}

// However long the export, a step is never further from its exact frame than half a block.
TEST_F(PatternWavFileTest, StepFramesStayOnTheNearestBlockOverSixtyFourBars) {
    for (std::uint16_t tempo : {45, 120, 133, 180}) {
        rhythm.SetTempo(tempo);
        const std::int32_t stepMs = StepThreshold(rhythm.StepInterval);
        for (std::int64_t s = 0; s <= 65 * 16; ++s) {
            const std::int64_t frame = patternStepFrame(rhythm, {}, s);
            ASSERT_EQ(frame % 64, 0);
            ASSERT_LE(std::abs(double(frame) - double(s * stepMs) * 44.1), 32.0) << tempo << " step " << s;
        }
    }
}

TEST_F(PatternWavFileTest, CancelLeavesNoFileAndKeepsAnEarlierOne) {
    const std::string path = folder.file("kept.wav");
    testsupport::writeBytes(path, std::vector<std::uint8_t>(100, 0x55));
    rhythm.SetTempo(45);
    WavExportProgress progress;
    const testsupport::TimeLimit limit(std::chrono::seconds(120), "a cancelled render did not stop");
    bool written = true;
    std::thread render([&] { written = writePatternWavFile(path, rhythm, {.bars = 64}, &progress); });
    // cancelled once it is under way
    for (int i = 0; i < 20000 && progress.done() < 0.05; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(progress.done(), 0.0);
    progress.cancel();
    render.join();
    EXPECT_FALSE(written);
    EXPECT_EQ(readBytes(path), std::vector<std::uint8_t>(100, 0x55));
    EXPECT_EQ(testsupport::filesIn(folder.path), std::vector<std::string>{"kept.wav"});
}

TEST_F(PatternWavFileTest, AFullDiskKeepsTheEarlierFileWhole) {
    if (testsupport::tinyFileSystem.empty())
        GTEST_SKIP() << "no small file system can be mounted here (needs root)";
    const std::string path = testsupport::tinyFileSystem + "/kept.wav";
    testsupport::writeBytes(path, std::vector<std::uint8_t>(100, 0x55));
    {
        testsupport::DiskFiller filler(testsupport::tinyFileSystem);
        try {
            writePatternWavFile(path, rhythm, {.bars = 4});
            ADD_FAILURE() << "wrote onto a full disk";
        } catch (const platform::FileError& error) {
            EXPECT_STREQ(error.what(), "Kapazität des Datenträgers erschöpft");
        }
    }
    EXPECT_EQ(readBytes(path), std::vector<std::uint8_t>(100, 0x55));
    EXPECT_EQ(testsupport::filesIn(testsupport::tinyFileSystem), std::vector<std::string>{"kept.wav"});
    std::filesystem::remove(path);
}

TEST_F(PatternWavFileTest, AnUnreadableSoundFontSaysSoAndWritesNothing) {
    const std::string soundFont = folder.file("broken.sf2");
    testsupport::writeBytes(soundFont, std::vector<std::uint8_t>(64, 0x00));
    const std::string path = folder.file("pattern.wav");
    try {
        writePatternWavFile(path, rhythm, {.bars = 1}, nullptr, soundFont);
        ADD_FAILURE() << "rendered without a SoundFont";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Die SoundFont " + soundFont + " konnte nicht gelesen werden.");
    }
    EXPECT_EQ(testsupport::filesIn(folder.path), std::vector<std::string>{"broken.sf2"});
}
