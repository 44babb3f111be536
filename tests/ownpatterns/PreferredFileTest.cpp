// SPDX-License-Identifier: GPL-3.0-or-later
#include "ownpatterns/PreferredFile.h"

#include "ownpatterns/PreferredRecord.h"
#include "platform/files/FileError.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

using platform::FileError;
using testsupport::readBytes;
using testsupport::writeBytes;

namespace {

// Writes tables and hand-built byte sequences to files in a scratch folder and checks what
// readPreferredFile makes of them. Entries go through the fixture's table and writePreferredFile,
// or through encodePreferred when a test needs damaged or surplus records. A file that opens but
// goes wrong inside yields the good entries so far, with the error stored in failure. Surplus
// records set leftOut instead, and a file that cannot be opened throws at once.
TPreferred entry(const std::string& name, std::uint16_t tempo) {
    TPreferred e;
    e.Name = name;
    e.HiHatPattern = 0x5555;
    e.Reserved1 = 7;
    e.Reserved2 = 0x8001;
    e.Tempo = tempo;
    return e;
}

class PreferredFileTest : public ::testing::Test {
protected:
    testsupport::ScratchFolder folder;
    PreferredPatterns table;
    // Name and tempo both depend on i, so a swapped or repeated entry shows in a comparison. P0
    // with tempo 60 lands in slot 1, P1 with tempo 61 in slot 2.
    void fill(int n) {
        // std::string("P"), not "P": GCC 12 warns wrongly of overlapping copies (-Wrestrict).
        for (int i = 0; i < n; ++i)
            table.append(std::make_unique<TPreferred>(entry(std::string("P") + std::to_string(i), 60 + i)));
    }
};

}   // namespace

TEST_F(PreferredFileTest, SaveThenLoadGivesTheSameEntriesInOrder) {
    fill(3);
    const std::string path = folder.file("mine.prf");
    writePreferredFile(path, table);
    EXPECT_EQ(readBytes(path).size(), 3 * PreferredRecordSize);
    const PreferredFileContents back = readPreferredFile(path);
    EXPECT_FALSE(back.failure);
    EXPECT_FALSE(back.leftOut);
    ASSERT_EQ(back.entries.size(), 3u);
    // Slots count from 1 and entries from 0, so entry 0 is compared with slot 1. The comparison
    // takes in the reserved fields, which entry() sets to values other than zero.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(back.entries[std::size_t(i)], *table[i + 1]);
}

TEST_F(PreferredFileTest, EmptyTableGivesAnEmptyFile) {
    const std::string path = folder.file("empty.prf");
    // The file starts out longer than what is saved, so it ends up empty only if saving replaces
    // the old content.
    writeBytes(path, std::vector<std::uint8_t>(1000, 1));
    writePreferredFile(path, table);
    EXPECT_TRUE(readBytes(path).empty());
    const PreferredFileContents back = readPreferredFile(path);
    EXPECT_TRUE(back.entries.empty());
    EXPECT_FALSE(back.failure);
}

TEST_F(PreferredFileTest, ARecordCutShortKeepsTheWholeOnesBeforeIt) {
    fill(2);
    const std::string path = folder.file("cut.prf");
    writePreferredFile(path, table);
    auto bytes = readBytes(path);
    // The file grows to two whole records and 100 bytes of a third, too few for a record.
    bytes.resize(bytes.size() + 100, 0);
    writeBytes(path, bytes);
    const PreferredFileContents back = readPreferredFile(path);
    ASSERT_EQ(back.entries.size(), 2u);
    // This has to be an ASSERT: rethrowing a null exception_ptr is undefined behaviour.
    ASSERT_TRUE(back.failure);
    try {
        std::rethrow_exception(back.failure);
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "Lesen nach Dateiende (EOF)");
    }
}

// A name that runs into a zero byte within its length was never typed: such a record is no own
// pattern, and the reading stops there with the whole good records before it. Names of any
// other bytes, and every value after the name, are taken as they are.
TEST_F(PreferredFileTest, ARecordWhoseNameRunsIntoAZeroByteIsNoOwnPattern) {
    struct Case {
        const char* what;
        std::uint8_t length;
        std::size_t zeroAt;   // offset in the record that is set to 0 (0: none besides)
        bool good;
    };
    // The name starts at offset 1, so a length of 5 covers offsets 1 to 5. A zero at 3 or 5 lies
    // within it, one at 6 just after it.
    const Case cases[] = {
        {"zero inside the name", 5, 3, false},     {"zero as the name's last byte", 5, 5, false},
        {"zero right after the name", 5, 6, true}, {"empty name, zeros after", 0, 1, true},
        {"longest name, no zero", 255, 0, true},   {"longest name, zero at its end", 255, 255, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PreferredRecord bad = encodePreferred(entry("first", 100));
        bad[0] = c.length;
        // The whole name field is filled, so the only zero in it is the one the case puts there.
        std::fill(bad.begin() + 1, bad.begin() + 256, std::uint8_t{'n'});
        // Offset 0 holds the length byte, which is why 0 can stand for no added zero.
        if (c.zeroAt) bad[c.zeroAt] = 0;
        const PreferredRecord good = encodePreferred(entry("good", 90));
        std::vector<std::uint8_t> bytes;
        // The cast gives all three pointers one type, without which the braced list would not
        // deduce.
        for (const PreferredRecord* r : {&good, static_cast<const PreferredRecord*>(&bad), &good})
            std::copy(r->begin(), r->end(), std::back_inserter(bytes));
        const std::string path = folder.file("mixed.prf");
        writeBytes(path, bytes);
        const PreferredFileContents back = readPreferredFile(path);
        // The good third record shows that reading stops at the bad one instead of skipping it: 1
        // entry comes back, not 2.
        EXPECT_EQ(back.entries.size(), c.good ? 3u : 1u);
        EXPECT_EQ(bool(back.failure), !c.good);
        if (back.failure) {
            try {
                std::rethrow_exception(back.failure);
            } catch (const FileError& e) {
                EXPECT_EQ(e.code(), FileError::InvalidFormat);
                // The message counts records from 1, so the middle one is number 2.
                EXPECT_EQ(std::string(e.what()), damagedRecordText(2));
            }
        }
    }
}

TEST_F(PreferredFileTest, MoreRecordsThanTheTableHoldsAreLeftOut) {
    const std::string path = folder.file("big.prf");
    std::vector<std::uint8_t> bytes;
    // Two records more than the 255 that fit. They are named 0 to 256, so the last one kept must
    // be called 254.
    for (int i = 0; i < 257; ++i) {
        const PreferredRecord r = encodePreferred(entry(std::to_string(i), 100));
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    writeBytes(path, bytes);
    const PreferredFileContents back = readPreferredFile(path);
    EXPECT_EQ(back.entries.size(), 255u);
    EXPECT_EQ(back.entries.back().Name, "254");
    EXPECT_TRUE(back.leftOut);
    EXPECT_FALSE(back.failure);
}

TEST_F(PreferredFileTest, AFileThatCannotBeOpenedThrows) {
    EXPECT_THROW(readPreferredFile(folder.file("none.prf")), FileError);
    // A folder exists but is no readable file, and it is refused in the same way as a missing one.
    EXPECT_THROW(readPreferredFile(folder.path), FileError);
}
