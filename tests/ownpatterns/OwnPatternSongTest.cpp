// SPDX-License-Identifier: GPL-3.0-or-later
// The song of the own patterns in their companion file: saved and loaded back, what a load makes
// of records gone or renamed and of a damaged section, and deleting a record the song plays.
#include "OwnPatternsFixture.h"

#include "tests/support/Files.h"

#include <QStringList>

#include <gtest/gtest.h>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// "Sechs" (6/8), "Vier", "Fill" saved, then a song over them.
class OwnPatternSongTest : public OwnPatternMeterTest {
protected:
    void saveThree(const Song& song) {
        rhythm.SetMeter(SixEight);
        add("Sechs");
        rhythm.SetMeter({});
        add("Vier");
        add("Fill");
        own.Song = song;
        own.save(path);
    }
    static Song threeEntries() {
        Song song;
        song.Entries = {{2, 4, 3}, {1, 2, 0}, {2, 1, 0}};
        song.StopAtEnd = true;
        return song;
    }
};

}   // namespace

// Saved and loaded back, the song is as it was; the .prf holds the bytes it holds without one,
// and a list in 4/4 gets a companion for its song alone.
TEST_F(OwnPatternSongTest, TheSongGoesIntoTheCompanionAndComesBack) {
    saveThree(threeEntries());
    const auto withSong = testsupport::readBytes(path);
    own.Song = {};
    own.load(path);
    EXPECT_EQ(own.Song, threeEntries());
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(tableMeters(), (std::vector<Meter>{SixEight, Meter{}, Meter{}}));

    const Song kept = own.Song;
    own.Song = {};
    const std::string plain = folder.file("plain.prf");
    own.save(plain);
    EXPECT_EQ(testsupport::readBytes(plain), withSong) << "the song is not in the .prf";

    own.PreferredPatterns[1]->Meter = {};
    own.Song = kept;
    own.save(plain);
    ASSERT_TRUE(std::filesystem::is_regular_file(companionPath(plain)));
    EXPECT_EQ(testsupport::readBytes(plain), withSong);
    own.Song = {};
    own.load(plain);
    EXPECT_EQ(own.Song, kept);
    EXPECT_EQ(tableMeters(), (std::vector<Meter>{Meter{}, Meter{}, Meter{}}));
}

// Whatever the section holds, the patterns and their meters load; the song loads without the
// entries it names by a record that is gone or has another name, and not at all when damaged.
TEST_F(OwnPatternSongTest, TheSongOnLoad) {
    struct Case {
        const char* what;
        std::string section;   // after the meter of record 1
        std::vector<SongEntry> entries;
        bool stopAtEnd;
        std::optional<std::string> message;
    };
    const std::string head = "[General]\nformat=1\n[1]\nname=Sechs\nsteps=12\nunit=8\ntriplets=false\n";
    const std::string entry1 = "1\\record=2\n1\\name=Vier\n1\\repeats=4\n1\\fill=3\n1\\fillname=Fill\n";
    const std::string entry2 = "2\\record=1\n2\\name=Sechs\n2\\repeats=2\n2\\fill=0\n";
    const std::string damaged = damagedSongText(companionPath(path));
    const Case cases[] = {
        {"as saved", "[Song]\nstop=true\nentries=2\n" + entry1 + entry2, {{2, 4, 3}, {1, 2, 0}}, true, {}},
        {"no section", "", {}, false, {}},
        {"a record gone",
         "[Song]\nstop=false\nentries=2\n" + entry1 +
             "2\\record=7\n2\\name=Sieben\n2\\repeats=2\n2\\fill=0\n",
         {{2, 4, 3}},
         false,
         songRecordsGoneText({QStringLiteral("Sieben")})},
        {"a record renamed",
         "[Song]\nstop=false\nentries=2\n1\\record=2\n1\\name=Four\n1\\repeats=4\n1\\fill=0\n" + entry2,
         {{1, 2, 0}},
         false,
         songRecordsGoneText({QStringLiteral("Four")})},
        {"the same gone record twice, told once",
         "[Song]\nstop=false\nentries=2\n1\\record=9\n1\\name=X\n1\\repeats=1\n1\\fill=0\n"
         "2\\record=9\n2\\name=X\n2\\repeats=1\n2\\fill=0\n",
         {},
         false,
         songRecordsGoneText({QStringLiteral("X")})},
        {"a fill renamed: the entry stays without it",
         "[Song]\nstop=false\nentries=2\n1\\record=2\n1\\name=Vier\n1\\repeats=4\n1\\fill=3\n1\\fillname="
         "Break\n" +
             entry2,
         {{2, 4, 0}, {1, 2, 0}},
         false,
         songRecordsGoneText({QStringLiteral("Break")})},
        {"repeats out of range",
         "[Song]\nstop=false\nentries=1\n1\\record=2\n1\\name=Vier\n1\\repeats=100\n1\\fill=0\n",
         {},
         false,
         damaged},
        {"fewer entries than counted",
         "[Song]\nstop=false\nentries=3\n" + entry1 + entry2,
         {},
         false,
         damaged},
        {"no end choice", "[Song]\nentries=2\n" + entry1 + entry2, {}, false, damaged},
        {"a fill without its name",
         "[Song]\nstop=false\nentries=1\n1\\record=2\n1\\name=Vier\n1\\repeats=4\n1\\fill=3\n",
         {},
         false,
         damaged},
        {"text for a number", "[Song]\nstop=false\nentries=zwei\n" + entry1 + entry2, {}, false, damaged},
    };
    saveThree(threeEntries());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = head + c.section;
        testsupport::writeBytes(companionPath(path), std::vector<std::uint8_t>(text.begin(), text.end()));
        window.messages.clear();
        own.Song = threeEntries();
        own.load(path);
        EXPECT_EQ(tableNames(), (std::vector<std::string>{"Sechs", "Vier", "Fill"}));
        EXPECT_EQ(tableMeters(), (std::vector<Meter>{SixEight, Meter{}, Meter{}})) << "the meters load";
        EXPECT_EQ(own.Song.Entries, c.entries);
        EXPECT_EQ(own.Song.StopAtEnd, c.stopAtEnd);
        EXPECT_EQ(window.messages,
                  c.message ? std::vector<std::string>{*c.message} : std::vector<std::string>{});
    }
}

// Deleting an own pattern takes its entries out of the song and keeps the others on their
// own patterns.
TEST_F(OwnPatternSongTest, DeletingARecordRemovesItsEntriesFromTheSong) {
    saveThree(threeEntries());
    window.highlighted = 1;
    own.remove();
    EXPECT_EQ(own.Song.Entries, (std::vector<SongEntry>{{1, 4, 2}, {1, 1, 0}}));
    own.save(path);
    own.load(path);
    EXPECT_EQ(own.Song.Entries, (std::vector<SongEntry>{{1, 4, 2}, {1, 1, 0}}));
    EXPECT_TRUE(window.messages.empty());
}
