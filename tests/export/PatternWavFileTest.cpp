// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/PatternWavFile.h"

#include "engine/Rhythm.h"
#include "platform/files/FileError.h"
#include "tests/support/Files.h"
#include "tests/support/FullDisk.h"
#include "tests/support/TimeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using testsupport::readBytes;

namespace {

// Reads four bytes, lowest first, with no bounds check, so the caller must know the file reaches
// at + 4. The top byte is cast before its shift because a byte promotes to signed int, where 0x80
// << 24 does not fit.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

// The samples of a file this export writes (the header checked elsewhere), left and right.
struct Audio {
    std::vector<int> left, right;
    std::size_t frames() const { return left.size(); }
};

// The sample width comes from the header's bits field at byte 34: 16 gives 2 bytes, 24 gives 3.
// Other widths are not handled.
Audio samplesOf(const std::vector<std::uint8_t>& file) {
    const int width = le16(file, 34) / 8;
    Audio a;
    auto sample = [&](std::size_t at) {
        std::int32_t v = file[at] | file[at + 1] << 8;
        if (width == 3) v |= file[at + 2] << 16;
        // Moves the sample's sign bit up to bit 31 and back down, which extends the sign. In 24
        // bits FF FF FF is 0x00FFFFFF, shifted left by 8 it is 0xFFFFFF00, and shifted back it is
        // -1.
        const int shift = 32 - 8 * width;
        return std::int32_t(std::uint32_t(v) << shift) >> shift;
    };
    // One frame is a left and a right sample, 4 or 6 bytes. An incomplete frame at the end is left
    // out rather than read past the buffer.
    for (std::size_t at = WavHeaderBytes; at + 2 * width <= file.size(); at += 2 * width) {
        a.left.push_back(sample(at));
        a.right.push_back(sample(at + width));
    }
    return a;
}

// Where a sound starts after at least 30 ms of digital silence: its first non-zero sample.
std::vector<std::int64_t> onsetsAfterSilence(const Audio& a, int rate) {
    std::vector<std::int64_t> found;
    // Starts with a whole second of silence already counted, so that a sound on frame 0 is an
    // onset too.
    std::int64_t quiet = rate;
    for (std::size_t i = 0; i < a.frames(); ++i) {
        if (a.left[i] == 0 && a.right[i] == 0) {
            ++quiet;
            continue;
        }
        // 30 ms are 1323 frames at 44.1 kHz. Shorter runs of zeros, such as a wave passing through
        // zero, stay part of the same sound.
        if (quiet >= rate * 30 / 1000) found.push_back(std::int64_t(i));
        quiet = 0;
    }
    return found;
}

// Runs the command in a shell and returns what it prints. The exit status is dropped and a pipe
// that fails to open gives an empty text, so callers notice a failure by comparing the text.
std::string output(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
        ::pclose(pipe);
    }
    return text;
}

// GoogleTest builds a new fixture for each test, so changes to the rhythm do not carry over from
// one test to the next.
class PatternWavFileTest : public ::testing::Test {
protected:
    testsupport::ScratchFolder folder;
    TRhythm rhythm;

    // Each call writes to the same path, so the samples are read into memory before a second
    // render replaces the file.
    Audio render(const PatternExportOptions& options, const WavFormat& format) {
        const std::string path = folder.file("pattern.wav");
        EXPECT_TRUE(writePatternWavFile(path, rhythm, options, format));
        return samplesOf(readBytes(path));
    }
};

}   // namespace

struct PlacementCase {
    const char* name;
    std::uint16_t tempo;
    int rate;
    Groove groove;
    double within[4];   // where the steps of a beat start, in steps, worked out by hand
};

// A bass drum alone on steps 1, 4, 7, 10 and 13 (every place in the beat, and it has died away
// before the next): each stroke starts on the frame of its step's exact time, 16 bars long.
TEST_F(PatternWavFileTest, EveryNoteStartsOnTheFrameOfItsExactTimeAndNoBarDrifts) {
    // Swung eighths split a beat of 4 steps at 60 %: the first eighth lasts 2.4 steps, its half is
    // 1.2, and the remaining 1.6 puts the last step at 3.2. Swung sixteenths split each pair of
    // steps, so 67 % of 2 gives 1.34.
    const PlacementCase cases[] = {
        {"120 bpm at 44.1 kHz: steps of 5512.5 frames", 120, 44100, {}, {0, 1, 2, 3}},
        {"47 bpm at 48 kHz: steps of 15319.15 frames", 47, 48000, {}, {0, 1, 2, 3}},
        {"eighths swung 60 % at 120 bpm", 120, 44100, {60, false, false}, {0, 1.2, 2.4, 3.2}},
        {"sixteenths swung 67 % at 100 bpm, 48 kHz", 100, 48000, {67, true, false}, {0, 1.34, 2, 3.34}},
    };
    rhythm.HiHatPattern = 0;
    rhythm.SnarePattern = 0;
    // Bit 0 is step 1, so bits 0, 3, 6, 9 and 12 are set.
    rhythm.BassDrumPattern = 0x1249;
    const int bars = 16;
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        rhythm.SetTempo(c.tempo);
        // A step is a quarter of a beat, 15 / tempo seconds: 15 * 44100 / 120 = 5512.5 frames. The
        // fraction is kept here and rounded only once per position.
        const long double stepFrames = 15.0L * c.rate / c.tempo;
        const Audio audio = render({.bars = bars, .groove = c.groove}, {c.rate, 24, true});
        EXPECT_EQ(std::int64_t(audio.frames()), std::llround(16 * bars * stepFrames));

        const std::vector<std::int64_t> onsets = onsetsAfterSilence(audio, c.rate);
        ASSERT_EQ(onsets.size(), std::size_t(bars * 5));
        // Taking the lead-in off every onset leaves the placement alone to be compared. The limit
        // of 64 frames keeps a render that is late as a whole from passing.
        const std::int64_t leadIn = onsets[0];   // the drum's own first frames before its sound
        EXPECT_LT(leadIn, 64);
        std::int64_t worst = 0;
        for (std::size_t i = 0; i < onsets.size(); ++i) {
            // Five strokes to a bar, three steps apart: i = 7 is bar 1, stroke 2, so s = 16 + 6 =
            // 22. That is place 2 of beat 5, and with eighths at 60 % it starts at 20 + 2.4 = 22.4
            // steps.
            const int s = int(i / 5) * 16 + int(i % 5) * 3;
            const long double at = (4 * (s / 4) + c.within[s % 4]) * stepFrames;
            const std::int64_t expected = std::llround(at) + leadIn;
            worst = std::max(worst, std::abs(onsets[i] - expected));
            EXPECT_EQ(onsets[i], expected) << "step " << s << ", its exact frame " << double(at);
        }
        EXPECT_EQ(worst, 0);
        // every bar the same length within a frame, the last one where 15 exact bars end
        const long double bar = 16 * stepFrames;
        // Both ends of a bar are rounded on their own, by half a frame at most, so a length may be
        // off by one. At 47 bpm and 48 kHz a bar is 245106.38 frames and comes out as 245106 or
        // 245107.
        for (int b = 1; b < bars; ++b) {
            const std::int64_t length = onsets[std::size_t(5 * b)] - onsets[std::size_t(5 * (b - 1))];
            EXPECT_LE(std::abs(double(length - bar)), 1.0) << "bar " << b;
        }
        // Catches rounding that adds up: in that case 15 exact bars end at frame 3676596, while 15
        // bars rounded first would end at 3676590.
        EXPECT_EQ(onsets[5 * (bars - 1)] - leadIn, std::llround((bars - 1) * bar));
    }
}

// A bass drum on step 1 and an open hi-hat on the last step, which rings on for seconds (less
// than a bar at 45 bpm): looped, the file plays what the bars followed by the hi-hat's ringing
// play, the ringing at its start.
TEST_F(PatternWavFileTest, ASeamlessLoopIsTheBarsLongAndItsLastNotesRingOnAtItsStart) {
    rhythm.SetTempo(45);
    rhythm.HiHatPattern = 0x8000;
    rhythm.HiHatNote = 46;
    rhythm.SnarePattern = 0;
    rhythm.BassDrumPattern = 0x0001;
    const PatternExportOptions options{.bars = 2};
    const Audio loop = render(options, {44100, 24, true});
    const Audio played = render(options, {44100, 24, false});
    // 240 / 45 s at 44100 Hz are 235200 frames a bar, a whole number, so the fold below needs no
    // rounding of its own.
    const std::size_t bars = 2 * 235200;   // two bars of 16 / 3 s
    ASSERT_EQ(loop.frames(), bars);
    ASSERT_GT(played.frames(), bars + 44100) << "the hi-hat rings on after the bars";
    int tailPeak = 0;
    for (std::size_t i = 0; i < bars; ++i) {
        const std::size_t after = bars + i;
        // Frame i of the loop must hold frame i of the bars plus what sounds i frames after their
        // end. Past the end of the ring-out nothing is added.
        const int l = played.left[i] + (after < played.frames() ? played.left[after] : 0);
        const int r = played.right[i] + (after < played.frames() ? played.right[after] : 0);
        // One step of difference is allowed, since a sum rounded once can differ by one from two
        // parts rounded separately.
        ASSERT_LE(std::abs(loop.left[i] - l), 1) << "frame " << i;
        ASSERT_LE(std::abs(loop.right[i] - r), 1) << "frame " << i;
        if (after < played.frames()) tailPeak = std::max(tailPeak, std::abs(played.left[after]));
    }
    // With a silent tail the comparison above would hold without any folding, so the tail must be
    // clearly audible: 16384 is about 0.2 % of 24-bit full scale.
    EXPECT_GT(tailPeak, 1 << 14) << "no ringing found past the bars";
}

struct FormatCase {
    int rate;
    int bits;
    std::size_t frames;   // one bar at 47 bpm: 240 / 47 s
};

// The header is checked byte by byte, then two independent readers must agree with it. The tempo
// gives a fractional bar, 225191.49 or 245106.38 frames, so the rounding of the length is tested
// as well.
TEST_F(PatternWavFileTest, EveryRateAndDepthReadsInPythonsWaveModuleAndInSox) {
    const FormatCase cases[] = {
        {44100, 16, 225191},
        {44100, 24, 225191},
        {48000, 16, 245106},
        {48000, 24, 245106},
    };
    rhythm.SetTempo(47);
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.bits) + " bits");
        const std::string path = folder.file("format.wav");
        ASSERT_TRUE(writePatternWavFile(path, rhythm, {.bars = 1}, {c.rate, c.bits, true}));
        const auto file = readBytes(path);
        const std::size_t bytesPerFrame = 2 * std::size_t(c.bits / 8);
        ASSERT_EQ(file.size(), WavHeaderBytes + c.frames * bytesPerFrame);
        // a plain PCM header: fmt chunk of 16 bytes, format 1
        EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
        // The RIFF size leaves out its own tag and size field, 8 bytes.
        EXPECT_EQ(le32(file, 4), file.size() - 8);
        EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(le32(file, 16), 16u);
        EXPECT_EQ(le16(file, 20), 1u);
        // Bytes per second: 48000 Hz with 24 bits gives 48000 * 6 = 288000.
        EXPECT_EQ(le32(file, 28), c.rate * bytesPerFrame);
        EXPECT_EQ(le16(file, 32), bytesPerFrame);
        EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
        EXPECT_EQ(le32(file, 40), c.frames * bytesPerFrame);

        // The last number printed is the count of bytes really read, which would expose a header
        // promising more frames than the file holds. Error output is merged in, so a Python
        // traceback shows up in the failed comparison.
        const std::string python = output(
            std::string(BEATLOOM_PYTHON) + " -c \"import sys, wave; w = wave.open(sys.argv[1]); print(" +
            "w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(), " +
            "len(w.readframes(w.getnframes())))\" " + path + " 2>&1");
        EXPECT_EQ(python, "2 " + std::to_string(c.bits / 8) + " " + std::to_string(c.rate) + " " +
                              std::to_string(c.frames) + " " + std::to_string(c.frames * bytesPerFrame) +
                              "\n");
        // Joined by &&, so a soxi that fails ends the chain and the shortened text cannot match.
        const std::string sox = output("soxi -c " + path + " && soxi -r " + path + " && soxi -b " + path +
                                       " && soxi -s " + path + " 2>&1");
        EXPECT_EQ(sox, "2\n" + std::to_string(c.rate) + "\n" + std::to_string(c.bits) + "\n" +
                           std::to_string(c.frames) + "\n");
    }
}

// 16 bits are the 24 with a triangular dither of a step either way, not cut off: the error
// goes both ways, and digital silence stays silent.
TEST_F(PatternWavFileTest, SixteenBitsAreTheTwentyFourDitheredNotTruncated) {
    const PatternExportOptions options{.bars = 2};
    rhythm.HiHatPattern = 0;
    rhythm.SnarePattern = 0;
    rhythm.BassDrumPattern = 0x0101;   // rings out in half a bar
    const Audio fine = render(options, {48000, 24, true});
    const Audio coarse = render(options, {48000, 16, true});
    ASSERT_EQ(coarse.frames(), fine.frames());
    std::size_t up = 0, down = 0;
    for (std::size_t i = 0; i < fine.frames(); ++i) {
        // At 120 bpm half a bar is 48000 frames, and the strokes on steps 1 and 9 start one half
        // each.
        const bool silence = i % 48000 > 36000;   // the last quarter of each half bar
        for (const auto& [f, c] :
             {std::pair{fine.left[i], coarse.left[i]}, std::pair{fine.right[i], coarse.right[i]}}) {
            // Scales 24-bit full scale to 16-bit full scale, keeping the fraction that the dither
            // has to represent.
            const double exact = f * (32767.0 / 8388607.0);
            // Up to one step of dither plus half a step of rounding.
            ASSERT_LE(std::abs(c - exact), 1.5) << "frame " << i;
            if (silence) {
                ASSERT_TRUE(f == 0 && c == 0) << "sound in the silence, frame " << i;
            }
            // Plain rounding would leave both counts at zero, and rounding down would leave up at
            // zero. Only an error in both directions passes the two limits below.
            const long rounded = std::lround(exact);
            up += c > rounded;
            down += c < rounded;
        }
    }
    EXPECT_GT(up, fine.frames() / 50);
    EXPECT_GT(down, fine.frames() / 50);
}

TEST_F(PatternWavFileTest, CancelLeavesNoFileAndKeepsAnEarlierOne) {
    const std::string path = folder.file("kept.wav");
    testsupport::writeBytes(path, std::vector<std::uint8_t>(100, 0x55));
    rhythm.SetTempo(45);
    WavExportProgress progress;
    const testsupport::TimeLimit limit(std::chrono::seconds(120), "a cancelled render did not stop");
    // Starts as true so that only a false returned by the export can pass. The thread writes it
    // without a lock, so it may be read only after join().
    bool written = true;
    std::thread render([&] { written = writePatternWavFile(path, rhythm, {.bars = 64}, {}, &progress); });
    // cancelled once it is under way
    for (int i = 0; i < 20000 && progress.done() < 0.05; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The wait gives up after 20000 rounds of at least 1 ms. Progress above zero shows that the
    // cancel met a render already running, not one yet to start.
    EXPECT_GT(progress.done(), 0.0);
    progress.cancel();
    render.join();
    EXPECT_FALSE(written);
    EXPECT_EQ(readBytes(path), std::vector<std::uint8_t>(100, 0x55));
    // The listing would also show a temporary file left beside the earlier one.
    EXPECT_EQ(testsupport::filesIn(folder.path), std::vector<std::string>{"kept.wav"});
}

TEST_F(PatternWavFileTest, AFullDiskKeepsTheEarlierFileWhole) {
    if (testsupport::tinyFileSystem.empty())
        GTEST_SKIP() << "no small file system can be mounted here (needs root)";
    const std::string path = testsupport::tinyFileSystem + "/kept.wav";
    testsupport::writeBytes(path, std::vector<std::uint8_t>(100, 0x55));
    {
        // Lives in its own block so that it is gone before the earlier file is checked and
        // removed.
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
    // This folder is not the fixture's scratch folder, and the listing above expects no other file
    // in it, so the test clears up after itself.
    std::filesystem::remove(path);
}

TEST_F(PatternWavFileTest, AnUnreadableSoundFontSaysSoAndWritesNothing) {
    const std::string soundFont = folder.file("broken.sf2");
    testsupport::writeBytes(soundFont, std::vector<std::uint8_t>(64, 0x00));
    const std::string path = folder.file("pattern.wav");
    try {
        writePatternWavFile(path, rhythm, {.bars = 1}, {}, nullptr, soundFont);
        ADD_FAILURE() << "rendered without a SoundFont";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Die SoundFont " + soundFont + " konnte nicht gelesen werden.");
    }
    // Neither the target nor a partial file may appear.
    EXPECT_EQ(testsupport::filesIn(folder.path), std::vector<std::string>{"broken.sf2"});
}

// Bars of the meter: a bass drum on the bar's first step and on step 16, which 7/8 does not play;
// each bar begins where the bars of its steps before it end.
TEST_F(PatternWavFileTest, BarsOfTheMeterAreItsStepsLong) {
    struct Case {
        const char* name;
        Meter meter;
        long double barFrames;   // at 120 bpm, 44.1 kHz
    };
    // At 120 bpm a quarter is 22050 frames: four plain steps of 5512.5 or three triplet steps of
    // 7350. A 7/8 bar is thus 77175 frames and the 12/8 triplet bar 88200.
    const Case cases[] = {
        {"7/8: 14 steps of 5512.5 frames", {14, 8, false}, 14 * 5512.5L},
        {"12/8 triplets: 12 of 7350 frames", {12, 8, true}, 12 * 7350.0L},
    };
    rhythm.HiHatPattern = rhythm.SnarePattern = 0;
    // Bits 0 and 15. Both meters end before step 16, so exactly one onset per bar proves that the
    // upper bit stays unheard.
    rhythm.BassDrumPattern = 0x8001;
    const int bars = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rhythm.SetMeter(c.meter);
        const Audio audio = render({.bars = bars}, {44100, 24, true});
        EXPECT_EQ(std::int64_t(audio.frames()), std::llround(bars * c.barFrames));
        const std::vector<std::int64_t> onsets = onsetsAfterSilence(audio, 44100);
        ASSERT_EQ(onsets.size(), std::size_t(bars));
        // Measured from the first onset, which cancels the drum's lead-in.
        for (int b = 0; b < bars; ++b)
            EXPECT_EQ(onsets[std::size_t(b)] - onsets[0], std::llround(b * c.barFrames)) << "bar " << b;
    }
}
