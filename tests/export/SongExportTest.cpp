// SPDX-License-Identifier: GPL-3.0-or-later
// A song's exports: its bars one pass through, the MIDI file read back by mido with the time
// signature of each meter where it begins, the WAV file the song's length to the frame.
// The song: verse (4/4) twice with a fill in its last bar, a bridge in 3/4, an outro in 6/8 twice.
#include "export/PatternMidiFile.h"
#include "export/PatternWavFile.h"

#include "ReadWithMido.h"
#include "engine/Rhythm.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

enum Record { Verse = 1, Fill, Bridge, Outro, Triplets };
const Meter MeterOf[] = {{}, {16, 4, false}, {16, 4, false}, {12, 4, false}, {12, 8, false}, {12, 8, true}};

// Each own pattern: its bass drum on the bar's first step, its note telling which one plays.
std::vector<SongPart> parts(int16_t note) {
    std::vector<SongPart> all;
    for (int record = Verse; record <= Triplets; ++record) {
        SongPart part;
        part.Masks = {0, 0, 0x0001, 0, 0};
        part.Instruments = {-1, -1, 1, -1, -1};
        part.Notes = {0, 0, int16_t(note ? note : 40 + record), 0, 0};
        part.Meter = MeterOf[record];
        all.push_back(part);
    }
    return all;
}

Song theSong(bool stopAtEnd = false) {
    Song song;
    song.Entries = {{Verse, 2, Fill}, {Bridge, 1, 0}, {Outro, 2, 0}};
    song.StopAtEnd = stopAtEnd;
    return song;
}

TRhythm plainRhythm() {
    TRhythm rhythm;   // 120 bpm
    rhythm.HiHatPattern = rhythm.SnarePattern = 0;
    return rhythm;
}

}   // namespace

TEST(SongExportTest, TheBarsAreOnePassThroughTheSong) {
    const ExportBars bars = songBars(plainRhythm(), theSong(), parts(0));
    ASSERT_EQ(bars.size(), 5u);
    const int records[] = {Verse, Fill, Bridge, Outro, Outro};
    for (std::size_t b = 0; b < bars.size(); ++b) {
        EXPECT_EQ(bars[b].BassDrumNote, 40 + records[b]) << b;
        EXPECT_EQ(bars[b].Meter, MeterOf[records[b]]) << b;
        EXPECT_EQ(bars[b].Tempo, 120) << "the window's tempo";
    }
    EXPECT_TRUE(songBars(plainRhythm(), Song{}, parts(0)).empty());
}

TEST(SongExportTest, TheMidiFileHasTheSongsBarsAndATimeSignatureWhereTheMeterChanges) {
    struct Case {
        const char* what;
        Song song;
        bool countIn;
        std::vector<std::string> meta;    // time signatures and tempi, at their ticks
        std::vector<std::string> notes;   // the bass drum's note-ons
        int endTick;
    };
    Song withTriplets;
    withTriplets.Entries = {{Verse, 1, 0}, {Triplets, 2, 0}, {Bridge, 1, 0}};
    const Case cases[] = {
        {"the three entries",
         theSong(),
         false,
         {"0 time_signature 4/4", "0 tempo 500000", "768 time_signature 3/4", "1056 time_signature 6/8"},
         {"0 note_on 9 41 127", "384 note_on 9 42 127", "768 note_on 9 43 127", "1056 note_on 9 44 127",
          "1344 note_on 9 44 127"},
         1632},
        {"with the count-in, in the first entry's meter",
         theSong(),
         true,
         {"0 time_signature 4/4", "0 tempo 500000", "1152 time_signature 3/4", "1440 time_signature 6/8"},
         {"384 note_on 9 41 127", "768 note_on 9 42 127", "1152 note_on 9 43 127", "1440 note_on 9 44 127",
          "1728 note_on 9 44 127"},
         2016},
        {"a triplet entry: its eighths, its quarter's tempo",
         withTriplets,
         false,
         {"0 time_signature 4/4", "0 tempo 500000", "384 time_signature 12/8", "384 tempo 333333",
          "1536 time_signature 3/4", "1536 tempo 500000"},
         {"0 note_on 9 41 127", "384 note_on 9 45 127", "960 note_on 9 45 127", "1536 note_on 9 43 127"},
         1824},
    };
    testsupport::ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.file("song.mid");
        writePatternMidiFile(path, songBars(plainRhythm(), c.song, parts(0)), {.countIn = c.countIn});
        const std::vector<std::string> lines = readWithMido(path);
        std::vector<std::string> meta, bass;
        for (const std::string& l : lines) {
            if (l.find("time_signature") != std::string::npos || l.find(" tempo ") != std::string::npos)
                meta.push_back(l);
            if (l.find(" note_on 9 4") != std::string::npos) bass.push_back(l);   // 41..45, not the click
        }
        EXPECT_EQ(meta, c.meta);
        EXPECT_EQ(bass, c.notes);
        EXPECT_EQ(lines.back(), std::to_string(c.endTick) + " end_of_track");
    }
}

// The pattern export of the loop is what it was: a song of one entry of its own pattern, in its
// meter, writes the same bytes as the rhythm's bars.
TEST(SongExportTest, ASongOfOneEntryWritesTheBytesOfThePatternExport) {
    for (const Meter& meter : {Meter{16, 4, false}, Meter{12, 8, true}, Meter{14, 8, false}}) {
        TRhythm rhythm = plainRhythm();
        rhythm.BassDrumPattern = 0x1111;
        rhythm.SetMeter(meter);
        SongPart part;
        part.Masks = {rhythm.HiHatPattern, rhythm.SnarePattern, rhythm.BassDrumPattern, 0, 0};
        part.Meter = meter;
        Song song;
        song.Entries = {{1, 3, 0}};
        const PatternExportOptions options{
            .bars = 3, .click = true, .countIn = true, .groove = {60, false, true}};
        EXPECT_EQ(patternMidiFile(songBars(rhythm, song, {part}), options), patternMidiFile(rhythm, options))
            << MeterCaption(meter);
    }
}

// At 120 bpm, 44.1 kHz a sixteenth is 5512.5 frames, and every meter of the song is of
// sixteenths: 68 of them. Looped, the file is exactly that long; stopping at the end, it rings
// out after it. Each bar starts on its exact frame.
TEST(SongExportTest, TheWavFileIsTheSongsLengthToTheFrame) {
    testsupport::ScratchFolder folder;
    std::vector<SongPart> withLastStep = parts(36);
    withLastStep[Outro - 1].Masks[2] = 0x0801;   // a stroke on the song's last step rings past it
    const ExportBars bars = songBars(plainRhythm(), theSong(), withLastStep);
    const std::int64_t songFrames = std::llround(68 * 5512.5L);
    EXPECT_EQ(exportStepFrames(bars, {}, 44100).back(), songFrames);
    for (const bool seamless : {true, false}) {
        SCOPED_TRACE(seamless ? "looped" : "with its ring-out");
        const std::string path = folder.file("song.wav");
        ASSERT_TRUE(writePatternWavFile(path, bars, {}, {44100, 24, seamless}));
        const std::vector<std::uint8_t> file = testsupport::readBytes(path);
        const std::int64_t frames = std::int64_t(file.size() - WavHeaderBytes) / 6;
        if (seamless)
            EXPECT_EQ(frames, songFrames);
        else
            EXPECT_GT(frames, songFrames);
        const std::vector<int64_t> steps = exportStepFrames(bars, {}, 44100);
        for (const int barStart : {0, 16, 32, 44, 56})
            EXPECT_EQ(steps[std::size_t(barStart)], std::llround(barStart * 5512.5L)) << barStart;
    }
}
