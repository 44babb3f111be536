// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/PatternMidiFile.h"

#include "ReadWithMido.h"
#include "engine/Rhythm.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

using testsupport::readBytes;

namespace {

class PatternMidiFileTest : public ::testing::Test {
protected:
    testsupport::ScratchFolder folder;
    TRhythm rhythm;

    std::vector<std::string> exportAndRead(const PatternExportOptions& options) {
        const std::string path = folder.file("pattern.mid");
        writePatternMidiFile(path, rhythm, options);
        return readWithMido(path);
    }

    std::vector<std::string> exportAndReadMs(const PatternExportOptions& options) {
        const std::string path = folder.file("pattern.mid");
        writePatternMidiFile(path, rhythm, options);
        return readWithMido(path, "--ms");
    }
};

}   // namespace

TEST_F(PatternMidiFileTest, OtherProgramsReadTempoMetreNameAndProperNotes) {
    rhythm.HiHatPattern = 0x0001;      // step 1
    rhythm.SnarePattern = 0x0010;      // step 5
    rhythm.BassDrumPattern = 0x0001;   // step 1
    rhythm.Accomp1Pattern = 0xFFFF;    // "no Instrument": left out
    rhythm.SnareVelocity = 90;
    rhythm.SetChannel(10);
    const auto lines = exportAndRead({.bars = 2});
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "type 0 tracks 1 ticks_per_beat 96");
    EXPECT_EQ(lines[1], "0 track_name BeatLoom");
    EXPECT_EQ(lines[2], "0 time_signature 4/4");
    EXPECT_EQ(lines[3], "0 tempo 500000");
    EXPECT_EQ(lines.back(), "768 end_of_track");   // two bars of 16 steps, 24 ticks each
    EXPECT_EQ(notesOnly(lines), (std::vector<std::string>{
                                    "0 note_on 9 42 127", "0 note_on 9 36 127", "24 note_off 9 42 64",
                                    "24 note_off 9 36 64", "96 note_on 9 38 90", "120 note_off 9 38 64",
                                    "384 note_on 9 42 127", "384 note_on 9 36 127", "408 note_off 9 42 64",
                                    "408 note_off 9 36 64", "480 note_on 9 38 90", "504 note_off 9 38 64"}));
}

// A velocity outside 1..127 comes only from an own-pattern file made elsewhere.
TEST_F(PatternMidiFileTest, ASilentRowHasNoNotesAndATooLoudOneIsWrittenAtTheTop) {
    rhythm.HiHatPattern = 0x0001;
    rhythm.HiHatVelocity = 0;
    rhythm.SnarePattern = 0x0001;
    rhythm.SnareVelocity = 300;
    rhythm.BassDrumPattern = 0;
    EXPECT_EQ(notesOnly(exportAndRead({.bars = 1})),
              (std::vector<std::string>{"0 note_on 9 38 127", "24 note_off 9 38 64"}));
}

TEST_F(PatternMidiFileTest, CountInPlaysTheClickAloneThenTheRowsWithTheClick) {
    rhythm.HiHatPattern = 0x8000;   // step 16 only
    rhythm.SnarePattern = 0;
    rhythm.BassDrumPattern = 0;
    rhythm.SetChannel(1);
    const auto notes = notesOnly(exportAndRead({.bars = 1, .click = true, .countIn = true}));
    EXPECT_EQ(
        notes,
        (std::vector<std::string>{
            // count-in bar: the click on the beats, no rows
            "0 note_on 0 37 127", "24 note_off 0 37 64", "96 note_on 0 37 127", "120 note_off 0 37 64",
            "192 note_on 0 37 127", "216 note_off 0 37 64", "288 note_on 0 37 127", "312 note_off 0 37 64",
            // the bar itself: click and the hi-hat on step 16, ended at the bar's end
            "384 note_on 0 37 127", "408 note_off 0 37 64", "480 note_on 0 37 127", "504 note_off 0 37 64",
            "576 note_on 0 37 127", "600 note_off 0 37 64", "672 note_on 0 37 127", "696 note_off 0 37 64",
            "744 note_on 0 42 127", "768 note_off 0 42 64"}));
}

TEST_F(PatternMidiFileTest, ANoteOnConsecutiveStepsEndsBeforeItStartsAgain) {
    rhythm.HiHatPattern = 0x0003;
    rhythm.SnarePattern = 0;
    rhythm.BassDrumPattern = 0;
    rhythm.Accomp1Pattern = 0x0001;
    rhythm.Accomp1Note = 42;   // the same note as the hi-hat on step 1: sent once
    const auto notes = notesOnly(exportAndRead({.bars = 1}));
    EXPECT_EQ(notes, (std::vector<std::string>{"0 note_on 9 42 127", "24 note_off 9 42 64",
                                               "24 note_on 9 42 127", "48 note_off 9 42 64"}));
}

TEST_F(PatternMidiFileTest, BytesOfTheHeaderAndTheTempo) {
    rhythm.SetTempo(46);
    const auto bytes = patternMidiFile(rhythm, {.bars = 64});
    const std::vector<std::uint8_t> header(bytes.begin(), bytes.begin() + 14);
    EXPECT_EQ(header, (std::vector<std::uint8_t>{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}));
    // the track's length field matches the bytes that follow it
    const std::uint32_t length = (bytes[18] << 24) | (bytes[19] << 16) | (bytes[20] << 8) | bytes[21];
    EXPECT_EQ(length, bytes.size() - 22);
    // tempo event after the name (3 + 8 bytes + delta) and the time signature (1 + 7)
    const std::size_t tempo = 22 + 1 + 3 + 8 + 1 + 7 + 1;
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + tempo, bytes.begin() + tempo + 6),
              (std::vector<std::uint8_t>{0xFF, 0x51, 0x03, 0x13, 0xE7, 0x1B}));
    // end of track
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - 3, bytes.end()),
              (std::vector<std::uint8_t>{0xFF, 0x2F, 0x00}));
}

TEST_F(PatternMidiFileTest, RefusesWhatHasNoFile) {
    EXPECT_THROW(patternMidiFile(rhythm, {.bars = 0}), std::invalid_argument);
    EXPECT_THROW(patternMidiFile(rhythm, {.bars = 65}), std::invalid_argument);
    rhythm.SetTempo(0);   // no step length, no beat: nothing plays
    EXPECT_THROW(writePatternMidiFile(folder.file("x.mid"), rhythm, {}), std::invalid_argument);
    EXPECT_TRUE(testsupport::filesIn(folder.path).empty());
}

// ---- Groove and the tempo that plays -----------------------------------------------------------

namespace {

struct SwungExportCase {
    const char* name;
    Groove groove;
    std::vector<long> stepMs;   // when steps 1..16 sound as the sequencer plays them, from step 1
};

// The sequencer's step times at 120 bpm (its table, less the wait before step 1).
const SwungExportCase swungExportCases[] = {
    {"Gerade", {}, {0, 125, 250, 375, 500, 625, 750, 875, 1000, 1125, 1250, 1375, 1500, 1625, 1750, 1875}},
    {"Swing60Achteln",
     {60, false, true},
     {0, 150, 300, 400, 500, 650, 800, 900, 1000, 1150, 1300, 1400, 1500, 1650, 1800, 1900}},
    {"Shuffle67Sechzehnteln",
     {67, true, true},
     {0, 168, 250, 418, 500, 668, 750, 918, 1000, 1168, 1250, 1418, 1500, 1668, 1750, 1918}},
};

}   // namespace

TEST_F(PatternMidiFileTest, SwungNotesSoundWhenTheSequencerPlaysThemWithTheAccentedOne) {
    rhythm.HiHatPattern = 0xFFFF;
    rhythm.SnarePattern = 0;
    rhythm.BassDrumPattern = 0;
    for (const SwungExportCase& c : swungExportCases) {
        SCOPED_TRACE(c.name);
        const auto lines = exportAndReadMs({.bars = 1, .click = true, .groove = c.groove});
        std::vector<std::string> expected;
        for (int step = 0; step < 16; ++step) {
            const long ms = c.stepMs[static_cast<std::size_t>(step)];
            const long next = step < 15 ? c.stepMs[static_cast<std::size_t>(step) + 1] : 2000;
            if (step % 4 == 0) {
                const int click = step == 0 && c.groove.AccentOne ? 76 : 37;
                expected.push_back(std::to_string(ms) + " note_on " + std::to_string(click));
                expected.push_back(std::to_string(ms) + " note_on 42");
                expected.push_back(std::to_string(next) + " note_off " + std::to_string(click));
            } else {
                expected.push_back(std::to_string(ms) + " note_on 42");
            }
            expected.push_back(std::to_string(next) + " note_off 42");
        }
        // Whole milliseconds: the file's ticks place each note within half a millisecond.
        std::vector<std::string> read;
        for (const std::string& line : lines) {
            const double ms = std::stod(line);
            EXPECT_LT(std::abs(ms - std::round(ms)), 0.5) << line;
            read.push_back(std::to_string(std::lround(ms)) + line.substr(line.find(' ')));
        }
        // Events of one moment may come in another order than listed here.
        EXPECT_EQ(std::multiset<std::string>(read.begin(), read.end()),
                  std::multiset<std::string>(expected.begin(), expected.end()));
    }
}

TEST_F(PatternMidiFileTest, TheCountInClicksTheAccentedOneToo) {
    const auto notes = notesOnly(
        exportAndRead({.bars = 1, .countIn = true, .groove = {StraightSwingPercent, false, true}}));
    ASSERT_GE(notes.size(), 4u);
    EXPECT_EQ(notes[0], "0 note_on 9 76 127");
    EXPECT_EQ(notes[2], "96 note_on 9 37 127");
}

TEST_F(PatternMidiFileTest, StraightGrooveWritesTheSameBytesAsBefore) {
    const auto plain = patternMidiFile(rhythm, {.bars = 2, .click = true});
    EXPECT_EQ(patternMidiFile(rhythm, {.bars = 2, .click = true, .groove = {50, true, false}}), plain);
    // 96 ticks a quarter, and the swung file ten times finer
    EXPECT_EQ(plain[13], 96);
    const auto swung = patternMidiFile(rhythm, {.bars = 2, .groove = {55, false, false}});
    EXPECT_EQ((swung[12] << 8) | swung[13], 960);
}

TEST_F(PatternMidiFileTest, WritesTheTempoThatPlaysNotTheTempoFieldOfAForeignPattern) {
    struct Case {
        std::uint16_t control, tempoField;
        const char* tempoLine;
    };
    // A recalled own pattern from elsewhere: the control holds it to 45..180 and SetTempo plays
    // that, then Tempo is written with the file's value.
    const Case cases[] = {
        {180, 65535, "0 tempo 333333"},
        {45, 0, "0 tempo 1333333"},
        {120, 120, "0 tempo 500000"},
    };
    for (const Case& c : cases) {
        rhythm.SetTempo(c.control);
        rhythm.Tempo = c.tempoField;
        const auto lines = exportAndRead({.bars = 1});
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[3], c.tempoLine) << c.tempoField;
    }
}

// ---- Meters --------------------------------------------------------------------------------------

// A bar of the meter in the file: its time signature (numerator, denominator, clocks per click)
// and bars of its steps only; the triplet grid is written as the eighths of 12/8, at the tempo
// that keeps its beat (a dotted quarter) on ours.
TEST_F(PatternMidiFileTest, TheMetersSignatureAndBarsOfItsSteps) {
    struct Case {
        const char* name;
        Meter meter;
        const char* signatureLine;
        std::vector<std::uint8_t> signature;   // the meta event's data
        const char* tempoLine;
        int ticksPerStep;
        double msPerStep;
    };
    const Case cases[] = {
        {"3/4", {12, 4, false}, "0 time_signature 3/4", {3, 2, 24, 8}, "0 tempo 500000", 24, 125},
        {"6/8", {12, 8, false}, "0 time_signature 6/8", {6, 3, 36, 8}, "0 tempo 500000", 24, 125},
        {"5/8", {10, 8, false}, "0 time_signature 5/8", {5, 3, 12, 8}, "0 tempo 500000", 24, 125},
        {"12/8", {12, 8, true}, "0 time_signature 12/8", {12, 3, 36, 8}, "0 tempo 333333", 48, 500.0 / 3},
    };
    rhythm.HiHatPattern = 0xFFFF;   // the steps past the bar too: they must not sound
    rhythm.SnarePattern = rhythm.BassDrumPattern = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rhythm.SetMeter(c.meter);
        const int steps = 2 * c.meter.Steps;
        const auto lines = exportAndRead({.bars = 2});
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[2], c.signatureLine);
        EXPECT_EQ(lines[3], c.tempoLine);
        EXPECT_EQ(lines.back(), std::to_string(steps * c.ticksPerStep) + " end_of_track");
        std::vector<std::string> expected;
        for (int s = 0; s < steps; ++s) {
            expected.push_back(std::to_string(s * c.ticksPerStep) + " note_on 9 42 127");
            expected.push_back(std::to_string((s + 1) * c.ticksPerStep) + " note_off 9 42 64");
        }
        EXPECT_EQ(notesOnly(lines), expected);
        // As played: every step at its exact time, within the microsecond a quarter that the tempo
        // event's whole microseconds give (two bars: well under a hundredth of a millisecond).
        const auto played = exportAndReadMs({.bars = 2});
        ASSERT_EQ(played.size(), std::size_t(2 * steps));
        for (int s = 0; s < steps; ++s)
            EXPECT_NEAR(std::stod(played[std::size_t(2 * s)]), s * c.msPerStep, 0.01) << s;

        const auto bytes = patternMidiFile(rhythm, {.bars = 1});
        const std::size_t signature = 22 + 1 + 3 + 8 + 1;
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + signature, bytes.begin() + signature + 3),
                  (std::vector<std::uint8_t>{0xFF, 0x58, 0x04}));
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + signature + 3, bytes.begin() + signature + 7),
                  c.signature);
    }
}

// The count-in is one bar of the meter, its click on the meter's beats.
TEST_F(PatternMidiFileTest, TheCountInIsABarOfTheMeterClickingItsBeats) {
    rhythm.SetMeter({14, 8, false});   // 7/8: beats on steps 1, 7 and 11
    rhythm.HiHatPattern = 0x0001;
    rhythm.SnarePattern = rhythm.BassDrumPattern = 0;
    const auto notes = notesOnly(exportAndRead({.bars = 1, .countIn = true}));
    EXPECT_EQ(notes, (std::vector<std::string>{"0 note_on 9 37 127", "24 note_off 9 37 64",
                                               "144 note_on 9 37 127", "168 note_off 9 37 64",
                                               "240 note_on 9 37 127", "264 note_off 9 37 64",
                                               "336 note_on 9 42 127", "360 note_off 9 42 64"}));
}
