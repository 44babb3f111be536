// SPDX-License-Identifier: GPL-3.0-or-later
#include "OwnPatternsFixture.h"
#include "ownpatterns/OwnPatterns.h"
#include "ownpatterns/PreferredCompanion.h"

#include "engine/Rhythm.h"
#include "platform/files/FileError.h"
#include "tests/support/Files.h"
#include "tests/support/FullDisk.h"
#include "tests/support/TimeLimit.h"

#include <QSettings>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <filesystem>
#include <optional>

using Row = OwnPatternWindow::Row;

// The expected values come from two places. Masks and tempo are read from the rhythm, and the
// indexes from the fake window's selectors, which start at patterns {1, 4, 0} and instruments {5,
// 1, 0, 21, 21}. The test sets Accomp1Pattern itself, so that one mask differs from what a new
// rhythm holds.
TEST_F(OwnPatternsTest, AddCapturesTheCurrentStateUnderTheTypedName) {
    rhythm.Accomp1Pattern = 0x8001;
    add("Rock");
    ASSERT_EQ(own.PreferredPatterns.count(), 1);
    const TPreferred& e = *own.PreferredPatterns[1];
    EXPECT_EQ(e.Name, "Rock");
    // Not set here: 0x5555 is the mask a new rhythm starts with, one bit in two.
    EXPECT_EQ(e.HiHatPattern, 0x5555);
    EXPECT_EQ(e.Accomp1Pattern, 0x8001);
    EXPECT_EQ(e.HiHatPatternIndex, 1);
    EXPECT_EQ(e.SnarePatternIndex, 4);
    EXPECT_EQ(e.HiHatInstrument, 5);
    EXPECT_EQ(e.Accomp2Instrument, 21);
    EXPECT_EQ(e.Tempo, 120);
    EXPECT_EQ(e.Reserved1, 0);
    EXPECT_EQ(window.items, std::vector<std::string>{"Rock"});
    EXPECT_TRUE(window.editButtons);
    // The fixture starts with saved as true, so it was the add that cleared it.
    EXPECT_FALSE(saved);
}

// An empty nextName is the fake's way of cancelling the dialog. It differs from an empty text,
// which is a name like another and adds an entry.
TEST_F(OwnPatternsTest, CancelledDialogChangesNothing) {
    window.nextName.reset();
    own.add();
    EXPECT_EQ(own.PreferredPatterns.count(), 0);
    EXPECT_TRUE(window.items.empty());
    EXPECT_TRUE(saved);
    EXPECT_FALSE(window.editButtons);
}

// The table keeps a name in the one-byte Windows-1252 characters, while the window speaks UTF-8.
// The list item is made from the kept name and not from the typed one, so a character lost on the
// way in is shown as lost.
TEST_F(OwnPatternsTest, NamesAreKeptAsShortTextsAndShownAsKept) {
    add("Füße \u4e00 €");
    // U+4E00 has no place in the code page and becomes a question mark; the euro sign is 0x80
    // there. The literal is split because the "e" after \xDF would otherwise be read as a further
    // hex digit.
    EXPECT_EQ(own.PreferredPatterns[1]->Name,
              "F\xFC\xDF"
              "e ? \x80");
    EXPECT_EQ(window.items[0], "Füße ? €");
    add(std::string(300, 'x'));
    // 300 characters are cut to 255, the most that the single length byte before the name can
    // count.
    EXPECT_EQ(own.PreferredPatterns[2]->Name.size(), 255u);
    add("");
    EXPECT_EQ(window.items[2], "");
}

// Slots and list items both count from 1 and must stay in step: item n is slot n, and the first
// null slot ends the table. A gap left by the deleted entry would hide those after it.
TEST_F(OwnPatternsTest, DeletingTheMiddleEntryClosesTheGap) {
    add("A");
    add("B");
    add("C");
    window.highlighted = 2;
    own.remove();
    EXPECT_EQ(tableNames(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(window.items, (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(own.PreferredPatterns[3], nullptr);
    // A tempo written through slot 2 and recalled through item 2 shows that both now mean "C". The
    // other records hold 120, so 99 can come from this one alone.
    own.PreferredPatterns[2]->Tempo = 99;
    window.highlighted = 2;
    own.recall();
    EXPECT_EQ(rhythm.Tempo, 99);
}

TEST_F(OwnPatternsTest, WithoutAHighlightTheTopVisibleRowIsActedOn) {
    add("A");
    add("B");
    add("C");
    // With no highlight the fake answers with its top row, here 2, and highlights it, so "B" is
    // the entry that goes.
    window.highlighted = 0;
    window.topRow = 2;
    own.remove();
    EXPECT_EQ(window.items, (std::vector<std::string>{"A", "C"}));
}

TEST_F(OwnPatternsTest, DeletingTheLastEntryDisablesUpdateAndDeleteButLeavesSaved) {
    add("only");
    // The add cleared the flag; it is set again so that a remove that touched it would show.
    saved = true;
    own.remove();
    EXPECT_TRUE(window.items.empty());
    EXPECT_FALSE(window.editButtons);
    EXPECT_TRUE(saved);
    // On an empty list the window reports item 0, which stands for no entry and must not be used
    // as a slot.
    own.remove();   // empty: nothing to remove
    EXPECT_FALSE(window.editButtons);
}

TEST_F(OwnPatternsTest, UpdateKeepsNameAndPlace) {
    add("A");
    add("B");
    saved = true;
    // Changed after both adds, so these values can reach a record through update() alone. Record 2
    // keeps the 0x1010 it was added with.
    rhythm.SnarePattern = 0xF00F;
    rhythm.Tempo = 150;
    window.highlighted = 1;
    own.update();
    EXPECT_EQ(tableNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(own.PreferredPatterns[1]->SnarePattern, 0xF00F);
    EXPECT_EQ(own.PreferredPatterns[1]->Tempo, 150);
    EXPECT_EQ(own.PreferredPatterns[2]->SnarePattern, 0x1010);
    EXPECT_FALSE(saved);
}

TEST_F(OwnPatternsTest, RecallSetsMasksGridTempoNotesAndSelectorsInOrder) {
    add("x");
    // Each field gets a value of its own, unlike what add() captured, so that a mask or an
    // instrument sent to the wrong row is noticed.
    TPreferred& e = *own.PreferredPatterns[1];
    e.HiHatPattern = 1;
    e.SnarePattern = 2;
    e.BassDrumPattern = 3;
    e.Accomp1Pattern = 4;
    e.Accomp2Pattern = 5;
    e.HiHatInstrument = 7;
    e.SnareInstrument = 2;
    e.BassDrumInstrument = 0;
    e.Accomp1Instrument = 14;
    e.Accomp2Instrument = 15;
    e.HiHatPatternIndex = 9;
    e.Tempo = 90;
    saved = false;
    own.recall();
    // Grid rows count from 0 in the order hi-hat, snare, bass drum, first and second
    // accompaniment.
    EXPECT_EQ(window.gridFills,
              (std::vector<std::pair<int, std::uint16_t>>{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}));
    EXPECT_EQ(window.tempoControl, std::vector<int>{90});
    // The fake control's handler sets Tempo to 1. Reading 90 here means that recall() wrote the
    // tempo after it had set the control.
    EXPECT_EQ(rhythm.Tempo, 90);
    // The fake's note for an instrument is 100 plus its index: 7 gives 107, and 15 gives 115.
    EXPECT_EQ(rhythm.HiHatNote, 107);
    EXPECT_EQ(rhythm.Accomp2Note, 115);
    // The selectors are set in another order than the grid rows: both accompaniments come before
    // snare and bass drum.
    EXPECT_EQ(window.selectorOrder,
              (std::vector<Row>{Row::HiHat, Row::Accomp1, Row::Accomp2, Row::Snare, Row::BassDrum}));
    // The record holds pattern index 9 for the hi-hat, yet the selector stays at the 1 it started
    // with.
    EXPECT_EQ(window.patternSelections[0], 1);   // pattern selectors are left alone
    EXPECT_FALSE(saved);
}

// The stored tempo goes to the control as it is, whatever its range; Tempo is set to it after the
// control's handler has run, and the step length stays what the handler made it.
TEST_F(OwnPatternsTest, RecallHandsTheTempoToTheControlThenKeepsItInTempo) {
    // The extremes of the stored 16 bits are among the values: 65535 has to reach the control as
    // 65535 and not as -1, and 0 must not be taken for a missing tempo.
    for (const std::uint16_t stored : {std::uint16_t(120), std::uint16_t(200), std::uint16_t(10),
                                       std::uint16_t(0), std::uint16_t(65535)}) {
        SCOPED_TRACE(stored);
        own.clear();
        // The fake collects every value it was asked to show, so the list is emptied for each
        // round.
        window.tempoControl.clear();
        add("t");
        own.PreferredPatterns[1]->Tempo = stored;
        own.recall();
        EXPECT_EQ(window.tempoControl, std::vector<int>{int(stored)});
        EXPECT_EQ(rhythm.Tempo, stored);
        // 99.5 is what the fake handler leaves. A step length worked out again from the stored
        // tempo would replace it.
        EXPECT_DOUBLE_EQ(rhythm.StepInterval, FakeWindow::HandlerInterval);
    }
}

// The fake knows instruments 0 to 21, so 22 and -1 lie just outside at either end and have no
// note. Such a row keeps both its note and its selector, while a valid instrument in the same
// record is still set.
TEST_F(OwnPatternsTest, RecallSkipsInstrumentsOutsideTheTable) {
    add("x");
    own.PreferredPatterns[1]->SnareInstrument = 22;
    own.PreferredPatterns[1]->Accomp1Instrument = -1;
    own.PreferredPatterns[1]->HiHatInstrument = 6;
    own.recall();
    // The note the rhythm had before the recall; the selector below likewise stays at its starting
    // 1.
    EXPECT_EQ(rhythm.SnareNote, 38);
    EXPECT_EQ(rhythm.Accomp1Note, TRhythm::NoInstrumentNote);
    EXPECT_EQ(rhythm.HiHatNote, 106);
    EXPECT_EQ(window.instrumentSelections[1], 1);
    EXPECT_EQ(window.instrumentSelections[3], 21);
    EXPECT_EQ(window.instrumentSelections[0], 6);
}

TEST_F(OwnPatternsTest, RecallOnAnEmptyListDoesNothing) {
    own.recall();
    EXPECT_TRUE(window.gridFills.empty());
    EXPECT_EQ(rhythm.Tempo, 120);
}

TEST_F(OwnPatternsTest, The256thAddIsRefused) {
    // 255 entries named "0" to "254" fill the list. The next add leaves table, list and saved flag
    // alone and only shows the message.
    for (int i = 0; i < 255; ++i) add(std::to_string(i));
    saved = true;
    add("one too many");
    EXPECT_EQ(own.PreferredPatterns.count(), 255);
    EXPECT_EQ(window.items.size(), 255u);
    EXPECT_EQ(window.messages, std::vector<std::string>{OwnPatterns::ListFullMessage});
    EXPECT_TRUE(saved);
}

TEST_F(OwnPatternsTest, SaveAndLoadFollowTheSavedRules) {
    testsupport::ScratchFolder folder;
    const std::string path = folder.file("list.prf");
    own.save(path);   // empty list: an empty file, Saved as it was
    EXPECT_TRUE(testsupport::readBytes(path).empty());
    // Two records' worth of bytes, 576, are put in the way: the save has to shorten the file to
    // nothing, not merely write no records over it.
    testsupport::writeBytes(path, std::vector<std::uint8_t>(288 * 2, 0));   // and over records
    // The first save ran with the flag true, this one with it false: saving an empty list leaves
    // it alone either way. Only a save with records, further down, sets it.
    saved = false;
    own.save(path);
    EXPECT_TRUE(testsupport::readBytes(path).empty());
    EXPECT_FALSE(saved);

    add("A");
    add("B");
    // The reserved fields mean nothing to the list but must survive a save and a load unchanged.
    own.PreferredPatterns[2]->Reserved1 = 0x1111;
    own.PreferredPatterns[2]->Reserved2 = 0x4242;
    own.save(path);
    EXPECT_TRUE(saved);

    // An unsaved third entry, which the load drops without a question or a message.
    add("C");
    own.load(path);   // replaces the list without asking
    EXPECT_EQ(tableNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(window.items, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(own.PreferredPatterns[2]->Reserved1, 0x1111);
    EXPECT_EQ(own.PreferredPatterns[2]->Reserved2, 0x4242);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(window.editButtons);
}

// A load that fails must leave the list, the table, the saved flag and the buttons as they were.
// So the file has to be read and checked to its end before the old entries are given up.
TEST_F(OwnPatternsTest, LoadFailures) {
    testsupport::ScratchFolder folder;
    const std::string cut = folder.file("cut.prf");
    {
        add("one");
        own.save(cut);
        auto bytes = testsupport::readBytes(cut);
        // One record of 288 bytes and 100 bytes more: the second record begins but is not
        // complete, which counts as reading past the end.
        bytes.resize(bytes.size() + 100);
        testsupport::writeBytes(cut, bytes);
    }
    // a whole record whose name runs into a zero byte, after a good one: not an own pattern
    const std::string foreign = folder.file("foreign.prf");
    {
        auto bytes = testsupport::readBytes(cut);
        // Brought to exactly two records, so that the length is right and only the content of the
        // second can be refused.
        bytes.resize(2 * 288);
        // The record starts with the length of its name. It claims ten characters, but the second
        // of them is a zero byte. The message counts records from 1 and so names record 2.
        bytes[288] = 10;
        bytes[288 + 1] = 'x';
        bytes[288 + 2] = 0;
        testsupport::writeBytes(foreign, bytes);
    }
    const std::string fifo = folder.file("pipe.prf");
    // Opening a pipe for reading waits until someone writes to it, and /dev/zero never ends. The
    // load must refuse both by their kind before it reads; the time limit below turns a hang into
    // a failure.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    const struct {
        std::string path;
        const char* message;
        std::vector<std::string> itemsAfter;
    } cases[] = {
        {folder.file("missing.prf"), "Datei nicht gefunden", {"before"}},
        {folder.file("no/folder.prf"), "Pfad nicht gefunden", {"before"}},
        {folder.path, "Dateizugriff verweigert", {"before"}},
        {cut, "Lesen nach Dateiende (EOF)", {"before"}},
        {foreign,
         "Keine Datei mit eigenen Pattern, oder sie ist beschädigt: Datensatz 2 ist kein eigenes "
         "Pattern",
         {"before"}},
        {fifo, "Keine gewöhnliche Datei (ein Gerät, eine benannte Pipe oder ein Socket)", {"before"}},
        {"/dev/zero", "Keine gewöhnliche Datei (ein Gerät, eine benannte Pipe oder ein Socket)", {"before"}},
    };
    testsupport::TimeLimit limit(std::chrono::seconds(10), "loading a pipe or a device");
    for (const auto& c : cases) {
        // Every case starts from the same list of one entry. The add also clears the saved flag,
        // so a failing load that set it would be caught.
        own.clear();
        add("before");
        try {
            own.load(c.path);
            ADD_FAILURE() << c.path;
        } catch (const platform::FileError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(window.items, c.itemsAfter) << c.path;
        EXPECT_EQ(tableNames(), c.itemsAfter) << c.path;
        EXPECT_FALSE(saved) << c.path;
        EXPECT_TRUE(window.editButtons);
    }
}

TEST_F(OwnPatternsTest, AFileOfMoreThan255RecordsLoadsTheFirst255AndSaysSo) {
    testsupport::ScratchFolder folder;
    const std::string path = folder.file("big.prf");
    for (int i = 0; i < 255; ++i) add(std::to_string(i));
    own.save(path);
    auto bytes = testsupport::readBytes(path);
    bytes.insert(bytes.end(), bytes.begin(), bytes.begin() + 2 * 288);
    testsupport::writeBytes(path, bytes);
    own.clear();
    saved = false;
    own.load(path);
    EXPECT_EQ(own.PreferredPatterns.count(), 255);
    EXPECT_EQ(window.items.size(), 255u);
    // The names count from "0", so "254" is record 255: the front of the file is kept and the
    // surplus at its end dropped.
    EXPECT_EQ(window.items.back(), "254");
    EXPECT_EQ(window.messages, std::vector<std::string>{OwnPatterns::LeftOutMessage});
    // The list counts as saved even though the file holds more than was taken over.
    EXPECT_TRUE(saved);
}

// No bytes at all is a valid list without records, unlike a file that breaks off inside one. The
// load therefore succeeds, replaces the old entry and disables the buttons.
TEST_F(OwnPatternsTest, LoadingAnEmptyFileEmptiesTheList) {
    testsupport::ScratchFolder folder;
    const std::string path = folder.file("empty.prf");
    testsupport::writeBytes(path, {});
    add("A");
    own.load(path);
    EXPECT_TRUE(window.items.empty());
    EXPECT_FALSE(window.editButtons);
    EXPECT_TRUE(saved);
}

// ---- Meters in the companion file ----------------------------------------------------------------

// A 6/8 record comes back in 6/8, recalled into the rhythm and shown; the .prf holds exactly the
// bytes that a 4/4 save of the same records holds, and the meter only its companion.
TEST_F(OwnPatternMeterTest, ASixEightRecordKeepsItsMeterAndTheRecordsBytes) {
    saveTwo();
    const auto withMeter = testsupport::readBytes(path);
    // Two records of the plain 288 bytes: the meter adds nothing to the file.
    ASSERT_EQ(withMeter.size(), 2 * 288u);
    ASSERT_TRUE(std::filesystem::is_regular_file(companionPath(path)));
    auto files = testsupport::filesIn(folder.path);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"list.prf", "list.prf.beatloom"})) << "no scratch file left";
    {
        QSettings ini(QString::fromStdString(companionPath(path)), QSettings::IniFormat);
        // QSettings does not count the [General] section as a group. "Vier" is in 4/4, the meter a
        // record has without an entry, and so gets no group.
        EXPECT_EQ(ini.childGroups(), QStringList{QStringLiteral("1")});
        EXPECT_EQ(ini.value(QStringLiteral("1/name")).toString(), QStringLiteral("Sechs"));
        EXPECT_EQ(ini.value(QStringLiteral("1/steps")).toInt(), 12);
        EXPECT_EQ(ini.value(QStringLiteral("1/unit")).toInt(), 8);
    }

    own.load(path);
    EXPECT_EQ(tableMeters(), (std::vector<Meter>{SixEight, Meter{}}));
    EXPECT_TRUE(window.messages.empty());
    window.highlighted = 1;
    own.recall();
    EXPECT_EQ(rhythm.Meter, SixEight);
    // Shown exactly once, by the recall: neither the adds nor the load ask the window to show a
    // meter.
    EXPECT_EQ(window.meters, std::vector<Meter>{SixEight});

    own.PreferredPatterns[1]->Meter = {};
    const std::string plain = folder.file("plain.prf");
    own.save(plain);
    EXPECT_EQ(testsupport::readBytes(plain), withMeter);
    EXPECT_FALSE(std::filesystem::exists(companionPath(plain))) << "a list in 4/4 needs no companion";
}

// Saved in 4/4 over a file whose companion held a meter: the companion goes with the old records.
TEST_F(OwnPatternMeterTest, SavingAllInFourFourRemovesTheOldCompanion) {
    saveTwo();
    own.PreferredPatterns[1]->Meter = {};
    own.save(path);
    EXPECT_FALSE(std::filesystem::exists(companionPath(path)));
    // The records' bytes are the same in either meter, so an old companion left behind would still
    // fit them and bring the 6/8 back.
    own.load(path);
    EXPECT_EQ(tableMeters(), (std::vector<Meter>{Meter{}, Meter{}}));
}

// Whatever the companion holds, the records load: in their meters where it names them by number
// and name, in 4/4 elsewhere; a damaged one is passed over whole with a message.
TEST_F(OwnPatternMeterTest, TheCompanionOnLoad) {
    struct Case {
        const char* what;
        std::optional<std::string> companion;   // nothing: no companion at all
        std::vector<Meter> meters;
        bool message;
    };
    // Written by hand, with nothing in it that ties it to the bytes of the records. The first case
    // shows that such a companion is still accepted without a message.
    const std::string good = "[General]\nformat=1\n\n[1]\nname=Sechs\nsteps=12\nunit=8\ntriplets=false\n";
    // Two kinds of mismatch are kept apart. A group whose record is gone or renamed is merely out
    // of date and is skipped silently, the others still counting. A group that cannot be
    // understood, or whose meter cannot be played, discards the whole companion with the message,
    // even a good group beside it. The garbage gives its length of 12, as the text would otherwise
    // end at its first zero byte.
    const Case cases[] = {
        {"as saved", good, {SixEight, Meter{}}, false},
        {"no companion", std::nullopt, {Meter{}, Meter{}}, false},
        {"the record renamed elsewhere",
         "[General]\nformat=1\n[1]\nname=Six\nsteps=12\nunit=8\ntriplets=false\n",
         {Meter{}, Meter{}},
         false},
        {"a record no more in the file",
         good + "[7]\nname=Sieben\nsteps=14\nunit=8\ntriplets=false\n",
         {SixEight, Meter{}},
         false},
        {"12/8 on the second",
         "[General]\nformat=1\n[2]\nname=Vier\nsteps=12\nunit=8\ntriplets=true\n",
         {Meter{}, Meter{12, 8, true}},
         false},
        {"binary garbage", std::string("\x00\xff\x13garbage\x00\x01", 12), {Meter{}, Meter{}}, true},
        {"no format", "[1]\nname=Sechs\nsteps=12\nunit=8\ntriplets=false\n", {Meter{}, Meter{}}, true},
        {"steps out of range",
         "[General]\nformat=1\n[1]\nname=Sechs\nsteps=40\nunit=8\ntriplets=false\n",
         {Meter{}, Meter{}},
         true},
        {"an unplayable meter",
         "[General]\nformat=1\n[1]\nname=Sechs\nsteps=10\nunit=4\ntriplets=false\n",
         {Meter{}, Meter{}},
         true},
        {"one damaged group discards all",
         good + "[2]\nname=Vier\nsteps=zwölf\nunit=8\ntriplets=false\n",
         {Meter{}, Meter{}},
         true},
        {"a group that is no record",
         good + "[x]\nname=Vier\nsteps=12\nunit=8\ntriplets=false\n",
         {Meter{}, Meter{}},
         true},
    };
    saveTwo();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed first, or the case without a companion would find the one before it.
        std::filesystem::remove(companionPath(path));
        if (c.companion)
            testsupport::writeBytes(companionPath(path),
                                    std::vector<std::uint8_t>(c.companion->begin(), c.companion->end()));
        window.messages.clear();
        saved = false;
        own.load(path);
        EXPECT_EQ(tableNames(), (std::vector<std::string>{"Sechs", "Vier"}));
        EXPECT_EQ(tableMeters(), c.meters);
        // Even a damaged companion leaves the load a success, so the flag goes from false to true
        // in every case.
        EXPECT_TRUE(saved);
        if (c.message)
            EXPECT_EQ(window.messages, std::vector<std::string>{damagedCompanionText(companionPath(path))});
        else
            EXPECT_TRUE(window.messages.empty());
    }
}

// A companion that cannot be replaced (a folder in its place) fails the save before the file is
// touched: the earlier records stay, and the saved flag with them.
TEST_F(OwnPatternMeterTest, ACompanionThatCannotBeWrittenLeavesTheFileAsItWas) {
    add("Alt");
    own.save(path);
    const auto before = testsupport::readBytes(path);
    // A file cannot be renamed over a folder, and with something inside the folder cannot simply
    // be removed either.
    std::filesystem::create_directories(companionPath(path) + "/inside");
    // Without a meter other than 4/4 the save would need no companion and would not meet the
    // folder.
    rhythm.SetMeter(SixEight);
    add("Neu");
    EXPECT_THROW(own.save(path), platform::FileError);
    EXPECT_EQ(testsupport::readBytes(path), before);
    EXPECT_FALSE(saved);
    auto files = testsupport::filesIn(folder.path);
    std::sort(files.begin(), files.end());
    // The second name is the folder made above, not a companion.
    EXPECT_EQ(files, (std::vector<std::string>{"list.prf", "list.prf.beatloom"})) << "no scratch file left";
}

// A save that fails once both new files are ready, at the rename of either (a file the system
// will not replace): both files stay byte for byte as they were, and a 3/4 waltz saved again in
// 6/8 still loads as the waltz it was.
TEST_F(OwnPatternMeterTest, ASaveThatCannotReplaceEitherFileLeavesThePairAsItWas) {
    if (testsupport::tinyFileSystem.empty()) GTEST_SKIP() << "binding a file onto itself needs root";
    constexpr Meter Waltz{12, 4, false};
    const std::string companion = companionPath(path);
    // In one of the two rounds the other file has already been renamed when the failure comes, so
    // the save has to bring it back.
    for (const std::string& held : {path, companion}) {
        SCOPED_TRACE(held);
        own.clear();
        // The round before left the rhythm with the other mask and in 6/8, so both are set anew.
        rhythm.SnarePattern = 0x0101;
        rhythm.SetMeter(Waltz);
        add("Walzer");
        own.save(path);
        const auto records = testsupport::readBytes(path);
        const auto meters = testsupport::readBytes(companion);

        // Both files have to change for the comparison to mean anything: the mask alters the
        // record, the meter the companion. Waltz and 6/8 both have 12 steps and differ only in the
        // unit, so new meters beside old records would load as a plausible but wrong 6/8.
        rhythm.SnarePattern = 0x2222;
        rhythm.SetMeter(SixEight);
        window.highlighted = 1;
        own.update();
        {
            const testsupport::UnreplaceableFile unreplaceable(held);
            // If the file could not be held, the save would succeed and the checks after it would
            // say nothing.
            ASSERT_TRUE(unreplaceable.held());
            EXPECT_THROW(own.save(path), platform::FileError);
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(testsupport::readBytes(path), records);
        EXPECT_EQ(testsupport::readBytes(companion), meters);
        auto files = testsupport::filesIn(folder.path);
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"list.prf", "list.prf.beatloom"}))
            << "no scratch file left";
        own.load(path);
        EXPECT_EQ(tableMeters(), std::vector<Meter>{Waltz});
        // The old mask together with the old meter: the pair still belongs together.
        EXPECT_EQ(own.PreferredPatterns[1]->SnarePattern, 0x0101);
        EXPECT_TRUE(window.messages.empty());
    }
}

// A companion beside records it was not written for (a .prf replaced alone, by a crash between
// the two renames or by another program) is passed over with its message, though the names agree.
TEST_F(OwnPatternMeterTest, ACompanionOfOtherRecordsIsPassedOverWithItsMessage) {
    saveTwo();
    const std::string other = folder.file("other.prf");
    own.PreferredPatterns[1]->Meter = {};
    // Changes the record's bytes but not its name: 0x1010 becomes 0x1F1F. Number and name still
    // match the companion, so only a comparison with the records themselves can tell that it is
    // not theirs.
    own.PreferredPatterns[1]->SnarePattern ^= 0x0F0F;
    own.save(other);
    // All in 4/4, so the save made no companion and the copy below has a free place.
    ASSERT_FALSE(std::filesystem::exists(companionPath(other)));
    std::filesystem::copy_file(companionPath(path), companionPath(other));

    own.load(other);
    EXPECT_EQ(tableNames(), (std::vector<std::string>{"Sechs", "Vier"}));
    EXPECT_EQ(tableMeters(), (std::vector<Meter>{Meter{}, Meter{}}));
    EXPECT_EQ(window.messages, std::vector<std::string>{otherRecordsCompanionText(companionPath(other))});

    // Its own records take it as ever.
    window.messages.clear();
    // The first pair was not touched by the refused load, and its 6/8 comes back although the
    // table held 4/4 just before.
    own.load(path);
    EXPECT_EQ(tableMeters(), (std::vector<Meter>{SixEight, Meter{}}));
    EXPECT_TRUE(window.messages.empty());
}

// A companion that cannot be read (a folder in its place) is passed over as a damaged one.
TEST_F(OwnPatternMeterTest, AnUnreadableCompanionIsPassedOverWithAMessage) {
    saveTwo();
    // The file has to go first, since a folder cannot be made under a name already taken.
    std::filesystem::remove(companionPath(path));
    std::filesystem::create_directory(companionPath(path));
    own.load(path);
    EXPECT_EQ(tableNames(), (std::vector<std::string>{"Sechs", "Vier"}));
    EXPECT_EQ(tableMeters(), (std::vector<Meter>{Meter{}, Meter{}}));
    EXPECT_EQ(window.messages, std::vector<std::string>{damagedCompanionText(companionPath(path))});
}
