// SPDX-License-Identifier: GPL-3.0-or-later
// A song as the sequencer's pass plays it, in simulated time: one pass per counted millisecond,
// the MIDI clock on. The song: verse (4/4) twice with a fill (4/4) in its last bar, a bridge in
// 3/4 once, an outro in 6/8 twice. Each own pattern plays its bass drum on every step with a
// note of its own, so the receiver tells which one sounds.
#include "engine/MidiClock.h"
#include "engine/Sequencer.h"
#include "engine/Song.h"

#include "DeviceTable.h"
#include "SimulatedCounts.h"
#include "platform/devices/MidiOut.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

enum Record { Verse = 1, Fill, Bridge, Outro };
constexpr int16_t NoteOf[] = {0, 35, 41, 43, 45};
const Meter MeterOf[] = {{}, {16, 4, false}, {16, 4, false}, {12, 4, false}, {12, 8, false}};

SongPart partOf(int record) {
    SongPart part;
    part.Masks = {0, 0, 0xFFFF, 0, 0};   // the bass drum, on every step the bar has
    part.Instruments = {-1, -1, 1, -1, -1};
    part.Notes = {0, 0, NoteOf[record], 0, 0};
    part.Meter = MeterOf[record];
    return part;
}

Song theSong(bool stopAtEnd) {
    Song song;
    song.Entries = {{Verse, 2, Fill}, {Bridge, 1, 0}, {Outro, 2, 0}};
    song.StopAtEnd = stopAtEnd;
    return song;
}

// One pass through the song: the own pattern and the steps of each bar.
struct Bar {
    int record;
    int steps;
    bool taken;   // the bar line put the own pattern into the rhythm
};
const std::vector<Bar> SongBars = {
    {Verse, 16, true}, {Fill, 16, true}, {Bridge, 12, true}, {Outro, 12, true}, {Outro, 12, false}};
constexpr int SongSteps = 16 + 16 + 12 + 12 + 12;

struct Step {
    int64_t nowMs;
    int32_t step;
    Meter barMeter;
    std::optional<int> bassNote;
    bool songTaken;
    SongPlace place;
};

class SongSequencerTest : public ::testing::Test {
protected:
    void SetUp() override {
        devices = openRecordingDevices(table, 1);
        midiClock.SetEnabled(true, table.Current());
        midiClock.Play(table.Current());
        devices[0]->clear();
        std::vector<SongPart> parts;
        for (int record = Verse; record <= Outro; ++record) parts.push_back(partOf(record));
        song.SetSong(theSong(false), parts);
        song.On = true;
    }
    void TearDown() override { platform::installMidiOutputPorts({}); }

    // Passes every millisecond from `fromMs` until `steps` steps are taken or the song ends.
    std::vector<Step> play(int steps, int64_t fromMs = 0) {
        std::vector<Step> taken;
        for (int64_t ms = fromMs; static_cast<int>(taken.size()) < steps && !ended; ++ms) {
            const SequencerPassResult r = SequencerPass(rhythm, clock, countsAt(ms), false, intro,
                                                        table.Current(), {}, &midiClock, &practice, nullptr,
                                                        0, &song);
            lastMs = ms;
            if (r.UncheckIntro) intro = false;
            ended = r.SongEnded;
            std::optional<int> bass;
            for (const auto& m : devices[0]->messages())
                if ((m.message & 0xF0) == 0x90 && ((m.message >> 8) & 0xFF) != 37)
                    bass = int((m.message >> 8) & 0xFF);
            devices[0]->clear();
            if (r.StepTaken)
                taken.push_back({ms, rhythm.Step, rhythm.BarMeter, bass, r.SongTaken, song.Playing()});
            else
                EXPECT_FALSE(bass) << ms;
        }
        return taken;
    }

    // The steps from `first` on are the song's bars, from its top, `passes` times over.
    static void expectSongBars(const std::vector<Step>& taken, std::size_t first, int passes) {
        std::size_t i = first;
        for (int pass = 0; pass < passes; ++pass) {
            for (std::size_t bar = 0; bar < SongBars.size(); ++bar) {
                const Bar& b = SongBars[bar];
                for (int s = 1; s <= b.steps; ++s, ++i) {
                    SCOPED_TRACE(testing::Message() << "pass " << pass << " bar " << bar << " step " << s);
                    ASSERT_LT(i, taken.size());
                    EXPECT_EQ(taken[i].step, s);
                    EXPECT_EQ(taken[i].barMeter, MeterOf[b.record]);
                    EXPECT_EQ(taken[i].bassNote, NoteOf[b.record]);
                    EXPECT_EQ(taken[i].songTaken, s == 1 && b.taken);
                    EXPECT_EQ(taken[i].place.Fill, b.record == Fill);
                    // No gap at an entry's change: every step one step's length after the last.
                    if (i > 0) {
                        EXPECT_EQ(taken[i].nowMs - taken[i - 1].nowMs, 125);
                    }
                }
            }
        }
    }

    std::vector<platform::RecordingMidiOutput*> devices;
    MidiDeviceTable table;
    TRhythm rhythm;   // 120 bpm: a step is 125 ms
    TClock clock = playingClock();
    MidiClock midiClock;
    Practice practice;
    SongPlayer song;
    bool intro = false;
    bool ended = false;
    int64_t lastMs = 0;
};

}   // namespace

TEST_F(SongSequencerTest, EveryBarPlaysItsOwnPatternAndTheSongLoops) {
    const std::vector<Step> taken = play(SongSteps * 2 + 1);
    expectSongBars(taken, 0, 2);
    EXPECT_EQ(taken.back().bassNote, NoteOf[Verse]) << "the third pass begins";
    EXPECT_EQ(practice.Bar(), 11) << "the trainer counts the song's bars";
    EXPECT_EQ(rhythm.Tempo, 120) << "the song plays at the window's tempo";
}

TEST_F(SongSequencerTest, AtTheEndTheSongStopsWhenAsked) {
    std::vector<SongPart> parts;
    for (int record = Verse; record <= Outro; ++record) parts.push_back(partOf(record));
    song.SetSong(theSong(true), parts);
    const std::vector<Step> taken = play(SongSteps * 2);
    ASSERT_TRUE(ended);
    ASSERT_EQ(taken.size(), std::size_t(SongSteps));
    expectSongBars(taken, 0, 1);
    // Stopped on the bar line after the last bar: no step later, however long it is asked.
    const std::vector<Step> later = play(10, lastMs + 1);
    EXPECT_TRUE(later.empty());
    // Home: from the top again.
    song.Restart();
    ended = false;
    rhythm.Step = 0;
    const std::vector<Step> again = play(1, lastMs + 200);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].bassNote, NoteOf[Verse]);
}

// The count-in comes once, in the meter of the song's first bar, and is not counted.
TEST_F(SongSequencerTest, TheCountInComesOnceBeforeTheSong) {
    Song song3 = theSong(false);
    std::rotate(song3.Entries.begin(), song3.Entries.begin() + 1, song3.Entries.end());   // 3/4 first
    std::vector<SongPart> parts;
    for (int record = Verse; record <= Outro; ++record) parts.push_back(partOf(record));
    song.SetSong(song3, parts);
    intro = true;
    const std::vector<Step> taken = play(12 + SongSteps * 2);
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(taken[i].barMeter, MeterOf[Bridge]) << i;
        EXPECT_FALSE(taken[i].bassNote) << i;
    }
    EXPECT_EQ(taken[12].bassNote, NoteOf[Bridge]);
    EXPECT_TRUE(taken[12].songTaken);
    // The second pass follows the first with no count-in between.
    EXPECT_EQ(taken[12 + SongSteps].bassNote, NoteOf[Bridge]);
    EXPECT_EQ(taken[12 + SongSteps].nowMs - taken[12 + SongSteps - 1].nowMs, 125);
    EXPECT_EQ(practice.Bar(), 10);
}

// Edits while an entry plays change the rest of its bar and its later bars; its own pattern stays as it is, so the
// next pass plays it again unchanged.
TEST_F(SongSequencerTest, AnEditWhilePlayingChangesTheBarNotTheOwnPattern) {
    const std::vector<Step> upToOutro = play(16 + 16 + 12 + 1);
    ASSERT_EQ(upToOutro.back().place, (SongPlace{2, 1, false}));
    rhythm.BassDrumPattern = 0x0001;   // the user's grid: only the first step
    const std::vector<Step> rest = play(11 + 12 + 16, lastMs + 1);
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const bool secondOutroBar = i >= 11 && i < 23;
        const bool sounds = i >= 23 || (secondOutroBar && rest[i].step == 1);
        EXPECT_EQ(rest[i].bassNote.has_value(), sounds) << i;
        if (secondOutroBar) {
            EXPECT_EQ(rest[i].place, (SongPlace{2, 2, false}));
        }
    }
    EXPECT_EQ(rest.back().bassNote, NoteOf[Verse]);
}

// Song Position Pointer after a pause counts the sixteenths of the whole song so far, and
// Continue goes on in the bar of the song where it stopped.
TEST_F(SongSequencerTest, PausedMidSongPlayGoesOnThereWithTheSongPosition) {
    struct Case {
        const char* where;
        int steps;   // taken before the pause
        int bassNote;
    };
    for (const Case& c :
         {Case{"in the fill", 16 + 3, NoteOf[Fill]}, Case{"in the 3/4 bar", 32 + 5, NoteOf[Bridge]},
          Case{"in the second 6/8 bar", 56 + 7, NoteOf[Outro]},
          Case{"in the second pass", SongSteps + 20, NoteOf[Fill]}}) {
        SCOPED_TRACE(c.where);
        song.Restart();
        rhythm = TRhythm();
        clock = playingClock();
        practice = Practice();
        midiClock.Rewind(table.Current());
        midiClock.Play(table.Current());
        devices[0]->clear();
        const std::vector<Step> before = play(c.steps);
        midiClock.Pause(table.Current());
        devices[0]->clear();
        midiClock.Play(table.Current());
        ASSERT_GE(devices[0]->messages().size(), 2u);
        EXPECT_EQ(devices[0]->messages()[0].message, SongPositionMessage(uint16_t(c.steps)));
        EXPECT_EQ(devices[0]->messages()[1].message, ContinueMessage);
        devices[0]->clear();
        const std::vector<Step> after = play(1, lastMs + 500);
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0].step, before.back().step + 1);
        EXPECT_EQ(after[0].bassNote, c.bassNote);
        EXPECT_FALSE(after[0].songTaken);
        EXPECT_EQ(after[0].place, before.back().place);
    }
}

// The song window's double click: the next bar line starts the entry chosen.
TEST_F(SongSequencerTest, RestartAtAnEntryBeginsTheSongThere) {
    song.Restart(2);
    const std::vector<Step> taken = play(24 + 16);
    for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ(taken[i].bassNote, NoteOf[Outro]) << i;
    EXPECT_EQ(taken[24].bassNote, NoteOf[Verse]) << "after the last entry, the first";
}

// Songs that the list of own patterns no longer fully backs.
TEST(SongTest, RemovingARecordDropsItsEntriesAndRenumbersTheOthers) {
    struct Case {
        int removed;
        std::vector<SongEntry> left;
    };
    for (const Case& c : {Case{Verse, {{Bridge - 1, 1, 0}, {Outro - 1, 2, 0}}},
                          Case{Fill, {{Verse, 2, 0}, {Bridge - 1, 1, 0}, {Outro - 1, 2, 0}}},
                          Case{Outro, {{Verse, 2, Fill}, {Bridge, 1, 0}}},
                          Case{5, {{Verse, 2, Fill}, {Bridge, 1, 0}, {Outro, 2, 0}}}}) {
        Song s = theSong(false);
        EXPECT_EQ(s.Uses(c.removed), c.removed != 5);
        s.RecordRemoved(c.removed);
        EXPECT_EQ(s.Entries, c.left) << c.removed;
    }
    EXPECT_EQ(theSong(false).Bars(), 5);
}

TEST(SongTest, EntriesWithoutTheirOwnPatternArePassedOver) {
    SongPlayer player;
    Song s = theSong(false);
    s.Entries.insert(s.Entries.begin() + 1, SongEntry{9, 3, 0});   // no such record
    std::vector<SongPart> parts;
    for (int record = Verse; record <= Outro; ++record) parts.push_back(partOf(record));
    player.SetSong(s, parts);
    TRhythm rhythm;
    std::vector<int> entries;
    for (int bar = 0; bar < 6; ++bar) {
        player.BarLine(rhythm, false);
        entries.push_back(player.Playing().Entry);
    }
    EXPECT_EQ(entries, (std::vector<int>{0, 0, 2, 3, 3, 0}));
    SongPlayer empty;
    empty.SetSong({}, {});
    EXPECT_EQ(empty.BarLine(rhythm, false), SongBarLine::Kept) << "nothing to play: the loop goes on";
}
