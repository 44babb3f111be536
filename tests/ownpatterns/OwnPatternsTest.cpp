// SPDX-License-Identifier: GPL-3.0-or-later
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

namespace {

// The window as the operations see it: a list with a highlight, selectors, and a tempo control
// that keeps what it was asked to show. The real control's range and handler are the window's,
// tested with it; here its handler only marks the rhythm, so that what the operation does after
// the control shows.
class FakeWindow : public OwnPatternWindow {
public:
    explicit FakeWindow(TRhythm& rhythm) : rhythm_(rhythm) {}

    std::optional<std::string> nextName;   // nothing: the dialog is cancelled
    std::vector<std::string> messages;
    std::vector<std::string> items;
    int highlighted = 0;   // 0: none
    int topRow = 1;
    bool editButtons = false;
    int patternSelections[3] = {1, 4, 0};
    int instrumentSelections[5] = {5, 1, 0, 21, 21};
    std::vector<std::pair<int, std::uint16_t>> gridFills;
    std::vector<int> tempoControl;   // every value the control was asked to show
    std::vector<Row> selectorOrder;

    std::optional<std::string> askPatternName() override { return nextName; }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void appendListItem(const std::string& text) override { items.push_back(text); }
    int listItemCount() const override { return int(items.size()); }
    void deleteListItem(int item) override {
        items.erase(items.begin() + (item - 1));
        if (highlighted > int(items.size())) highlighted = 0;
    }
    int selectedListItem() override {
        if (items.empty()) return 0;
        if (highlighted == 0) highlighted = std::min(topRow, int(items.size()));
        return highlighted;
    }
    void setEditButtonsEnabled(bool enabled) override { editButtons = enabled; }
    int patternSelection(Row row) const override { return patternSelections[int(row)]; }
    int instrumentSelection(Row row) const override { return instrumentSelections[int(row)]; }
    void selectInstrument(Row row, int index) override {
        instrumentSelections[int(row)] = index;
        selectorOrder.push_back(row);
    }
    std::optional<std::int16_t> instrumentNote(int index) const override {
        if (index < 0 || index > 21) return std::nullopt;
        return std::int16_t(100 + index);
    }
    void fillPatternGrid(std::uint16_t mask, int row) override { gridFills.emplace_back(row, mask); }
    std::vector<Meter> meters;   // every meter the window was asked to show
    void showMeter(const Meter& meter) override { meters.push_back(meter); }
    void setTempoControl(int value) override {
        tempoControl.push_back(value);
        rhythm_.Tempo = 1;
        rhythm_.StepInterval = HandlerInterval;
    }
    static constexpr double HandlerInterval = 99.5;

private:
    TRhythm& rhythm_;
};

class OwnPatternsTest : public ::testing::Test {
protected:
    TRhythm rhythm;
    FakeWindow window{rhythm};
    bool saved = true;
    OwnPatterns own{window, rhythm, saved};

    void add(const std::string& name) {
        window.nextName = name;
        own.add();
    }
    std::vector<std::string> tableNames() const {
        std::vector<std::string> names;
        for (int slot = 1; own.PreferredPatterns[slot]; ++slot)
            names.push_back(own.PreferredPatterns[slot]->Name);
        return names;
    }
};

}   // namespace

TEST_F(OwnPatternsTest, AddCapturesTheCurrentStateUnderTheTypedName) {
    rhythm.Accomp1Pattern = 0x8001;
    add("Rock");
    ASSERT_EQ(own.PreferredPatterns.count(), 1);
    const TPreferred& e = *own.PreferredPatterns[1];
    EXPECT_EQ(e.Name, "Rock");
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
    EXPECT_FALSE(saved);
}

TEST_F(OwnPatternsTest, CancelledDialogChangesNothing) {
    window.nextName.reset();
    own.add();
    EXPECT_EQ(own.PreferredPatterns.count(), 0);
    EXPECT_TRUE(window.items.empty());
    EXPECT_TRUE(saved);
    EXPECT_FALSE(window.editButtons);
}

TEST_F(OwnPatternsTest, NamesAreKeptAsShortTextsAndShownAsKept) {
    add("Füße \u4e00 €");
    EXPECT_EQ(own.PreferredPatterns[1]->Name,
              "F\xFC\xDF"
              "e ? \x80");
    EXPECT_EQ(window.items[0], "Füße ? €");
    add(std::string(300, 'x'));
    EXPECT_EQ(own.PreferredPatterns[2]->Name.size(), 255u);
    add("");
    EXPECT_EQ(window.items[2], "");
}

TEST_F(OwnPatternsTest, DeletingTheMiddleEntryClosesTheGap) {
    add("A");
    add("B");
    add("C");
    window.highlighted = 2;
    own.remove();
    EXPECT_EQ(tableNames(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(window.items, (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(own.PreferredPatterns[3], nullptr);
    own.PreferredPatterns[2]->Tempo = 99;
    window.highlighted = 2;
    own.recall();
    EXPECT_EQ(rhythm.Tempo, 99);
}

TEST_F(OwnPatternsTest, WithoutAHighlightTheTopVisibleRowIsActedOn) {
    add("A");
    add("B");
    add("C");
    window.highlighted = 0;
    window.topRow = 2;
    own.remove();
    EXPECT_EQ(window.items, (std::vector<std::string>{"A", "C"}));
}

TEST_F(OwnPatternsTest, DeletingTheLastEntryDisablesUpdateAndDeleteButLeavesSaved) {
    add("only");
    saved = true;
    own.remove();
    EXPECT_TRUE(window.items.empty());
    EXPECT_FALSE(window.editButtons);
    EXPECT_TRUE(saved);
    own.remove();   // empty: nothing to remove
    EXPECT_FALSE(window.editButtons);
}

TEST_F(OwnPatternsTest, UpdateKeepsNameAndPlace) {
    add("A");
    add("B");
    saved = true;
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
    EXPECT_EQ(window.gridFills,
              (std::vector<std::pair<int, std::uint16_t>>{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}));
    EXPECT_EQ(window.tempoControl, std::vector<int>{90});
    EXPECT_EQ(rhythm.Tempo, 90);
    EXPECT_EQ(rhythm.HiHatNote, 107);
    EXPECT_EQ(rhythm.Accomp2Note, 115);
    EXPECT_EQ(window.selectorOrder,
              (std::vector<Row>{Row::HiHat, Row::Accomp1, Row::Accomp2, Row::Snare, Row::BassDrum}));
    EXPECT_EQ(window.patternSelections[0], 1);   // pattern selectors are left alone
    EXPECT_FALSE(saved);
}

// The stored tempo goes to the control as it is, whatever its range; Tempo is set to it after the
// control's handler has run, and the step length stays what the handler made it.
TEST_F(OwnPatternsTest, RecallHandsTheTempoToTheControlThenKeepsItInTempo) {
    for (const std::uint16_t stored : {std::uint16_t(120), std::uint16_t(200), std::uint16_t(10),
                                       std::uint16_t(0), std::uint16_t(65535)}) {
        SCOPED_TRACE(stored);
        own.clear();
        window.tempoControl.clear();
        add("t");
        own.PreferredPatterns[1]->Tempo = stored;
        own.recall();
        EXPECT_EQ(window.tempoControl, std::vector<int>{int(stored)});
        EXPECT_EQ(rhythm.Tempo, stored);
        EXPECT_DOUBLE_EQ(rhythm.StepInterval, FakeWindow::HandlerInterval);
    }
}

TEST_F(OwnPatternsTest, RecallSkipsInstrumentsOutsideTheTable) {
    add("x");
    own.PreferredPatterns[1]->SnareInstrument = 22;
    own.PreferredPatterns[1]->Accomp1Instrument = -1;
    own.PreferredPatterns[1]->HiHatInstrument = 6;
    own.recall();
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
    testsupport::writeBytes(path, std::vector<std::uint8_t>(288 * 2, 0));   // and over records
    saved = false;
    own.save(path);
    EXPECT_TRUE(testsupport::readBytes(path).empty());
    EXPECT_FALSE(saved);

    add("A");
    add("B");
    own.PreferredPatterns[2]->Reserved1 = 0x1111;
    own.PreferredPatterns[2]->Reserved2 = 0x4242;
    own.save(path);
    EXPECT_TRUE(saved);

    add("C");
    own.load(path);   // replaces the list without asking
    EXPECT_EQ(tableNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(window.items, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(own.PreferredPatterns[2]->Reserved1, 0x1111);
    EXPECT_EQ(own.PreferredPatterns[2]->Reserved2, 0x4242);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(window.editButtons);
}

TEST_F(OwnPatternsTest, LoadFailures) {
    testsupport::ScratchFolder folder;
    const std::string cut = folder.file("cut.prf");
    {
        add("one");
        own.save(cut);
        auto bytes = testsupport::readBytes(cut);
        bytes.resize(bytes.size() + 100);
        testsupport::writeBytes(cut, bytes);
    }
    // a whole record whose name runs into a zero byte, after a good one: not an own pattern
    const std::string foreign = folder.file("foreign.prf");
    {
        auto bytes = testsupport::readBytes(cut);
        bytes.resize(2 * 288);
        bytes[288] = 10;
        bytes[288 + 1] = 'x';
        bytes[288 + 2] = 0;
        testsupport::writeBytes(foreign, bytes);
    }
    const std::string fifo = folder.file("pipe.prf");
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
    EXPECT_EQ(window.items.back(), "254");
    EXPECT_EQ(window.messages, std::vector<std::string>{OwnPatterns::LeftOutMessage});
    EXPECT_TRUE(saved);
}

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

namespace {

constexpr Meter SixEight{12, 8, false};

class OwnPatternMeterTest : public OwnPatternsTest {
protected:
    testsupport::ScratchFolder folder;
    const std::string path = folder.file("list.prf");

    // "Sechs" in 6/8, then "Vier" in 4/4, saved.
    void saveTwo() {
        rhythm.SetMeter(SixEight);
        add("Sechs");
        rhythm.SetMeter({});
        add("Vier");
        own.save(path);
    }
    std::vector<Meter> tableMeters() const {
        std::vector<Meter> meters;
        for (int slot = 1; own.PreferredPatterns[slot]; ++slot)
            meters.push_back(own.PreferredPatterns[slot]->Meter);
        return meters;
    }
};

}   // namespace

// A 6/8 record comes back in 6/8, recalled into the rhythm and shown; the .prf holds exactly the
// bytes that a 4/4 save of the same records holds, and the meter only its companion.
TEST_F(OwnPatternMeterTest, ASixEightRecordKeepsItsMeterAndTheRecordsBytes) {
    saveTwo();
    const auto withMeter = testsupport::readBytes(path);
    ASSERT_EQ(withMeter.size(), 2 * 288u);
    ASSERT_TRUE(std::filesystem::is_regular_file(companionPath(path)));
    auto files = testsupport::filesIn(folder.path);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"list.prf", "list.prf.beatloom"})) << "no scratch file left";
    {
        QSettings ini(QString::fromStdString(companionPath(path)), QSettings::IniFormat);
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
    const std::string good = "[General]\nformat=1\n\n[1]\nname=Sechs\nsteps=12\nunit=8\ntriplets=false\n";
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
        std::filesystem::remove(companionPath(path));
        if (c.companion)
            testsupport::writeBytes(companionPath(path),
                                    std::vector<std::uint8_t>(c.companion->begin(), c.companion->end()));
        window.messages.clear();
        saved = false;
        own.load(path);
        EXPECT_EQ(tableNames(), (std::vector<std::string>{"Sechs", "Vier"}));
        EXPECT_EQ(tableMeters(), c.meters);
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
    std::filesystem::create_directories(companionPath(path) + "/inside");
    rhythm.SetMeter(SixEight);
    add("Neu");
    EXPECT_THROW(own.save(path), platform::FileError);
    EXPECT_EQ(testsupport::readBytes(path), before);
    EXPECT_FALSE(saved);
    auto files = testsupport::filesIn(folder.path);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"list.prf", "list.prf.beatloom"})) << "no scratch file left";
}

// A save that fails once both new files are ready, at the rename of either (a file the system
// will not replace): both files stay byte for byte as they were, and a 3/4 waltz saved again in
// 6/8 still loads as the waltz it was.
TEST_F(OwnPatternMeterTest, ASaveThatCannotReplaceEitherFileLeavesThePairAsItWas) {
    if (testsupport::tinyFileSystem.empty()) GTEST_SKIP() << "binding a file onto itself needs root";
    constexpr Meter Waltz{12, 4, false};
    const std::string companion = companionPath(path);
    for (const std::string& held : {path, companion}) {
        SCOPED_TRACE(held);
        own.clear();
        rhythm.SnarePattern = 0x0101;
        rhythm.SetMeter(Waltz);
        add("Walzer");
        own.save(path);
        const auto records = testsupport::readBytes(path);
        const auto meters = testsupport::readBytes(companion);

        rhythm.SnarePattern = 0x2222;
        rhythm.SetMeter(SixEight);
        window.highlighted = 1;
        own.update();
        {
            const testsupport::UnreplaceableFile unreplaceable(held);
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
    own.PreferredPatterns[1]->SnarePattern ^= 0x0F0F;
    own.save(other);
    ASSERT_FALSE(std::filesystem::exists(companionPath(other)));
    std::filesystem::copy_file(companionPath(path), companionPath(other));

    own.load(other);
    EXPECT_EQ(tableNames(), (std::vector<std::string>{"Sechs", "Vier"}));
    EXPECT_EQ(tableMeters(), (std::vector<Meter>{Meter{}, Meter{}}));
    EXPECT_EQ(window.messages, std::vector<std::string>{otherRecordsCompanionText(companionPath(other))});

    // Its own records take it as ever.
    window.messages.clear();
    own.load(path);
    EXPECT_EQ(tableMeters(), (std::vector<Meter>{SixEight, Meter{}}));
    EXPECT_TRUE(window.messages.empty());
}

// A companion that cannot be read (a folder in its place) is passed over as a damaged one.
TEST_F(OwnPatternMeterTest, AnUnreadableCompanionIsPassedOverWithAMessage) {
    saveTwo();
    std::filesystem::remove(companionPath(path));
    std::filesystem::create_directory(companionPath(path));
    own.load(path);
    EXPECT_EQ(tableNames(), (std::vector<std::string>{"Sechs", "Vier"}));
    EXPECT_EQ(tableMeters(), (std::vector<Meter>{Meter{}, Meter{}}));
    EXPECT_EQ(window.messages, std::vector<std::string>{damagedCompanionText(companionPath(path))});
}

// ---- The song in the companion file ------------------------------------------------------------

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
