// SPDX-License-Identifier: GPL-3.0-or-later
#include "patterns/PatternLibrary.h"

#include "platform/files/FileError.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

namespace fs = std::filesystem;
using testsupport::numberedLibrary;
using testsupport::numberedMask;

namespace {

// Writes small library files, loads them with loadPatternLibrary and checks the table, the counts
// and the errors that come back. The main test walks through a list of cases, each with its own
// folder and table, and counts filled slots even after an error. The other tests cover byte order,
// index names and the lookup by selector index.
int filledSlots(const PatternTable& table) {
    int filled = 0;
    for (const auto& slot : table) filled += slot != nullptr;
    return filled;
}

struct LoadCase {
    const char* what;
    std::optional<std::vector<uint8_t>> bytes;   // nothing: no file of that name
    int loaded;                                  // patterns in the table afterwards
    uint64_t leftOut;
    std::optional<int> error;     // FileError code expected
    const char* text = nullptr;   // and its text
    // Says what is done to the path before loading: rights changed on the written file, or a
    // directory created in its place.
    enum { File, ReadOnly, Unreadable, Folder } kind = File;
};

// Every record read stands in the table, also when a later read fails.
TEST(PatternLibraryFiles, LoadsRecordsAndStopsAtTheFailingOperation) {
    std::vector<uint8_t> odd = numberedLibrary(5);
    odd.push_back(0x42);
    // The extra byte counts as a record of its own: 301 records, 256 loaded, 45 left out. It
    // raises no error because the table is full before the reader gets there.
    std::vector<uint8_t> oversized = numberedLibrary(300);
    oversized.push_back(0x01);
    const LoadCase cases[] = {
        {"empty", std::vector<uint8_t>{}, 0, 0, std::nullopt},
        {"2n bytes", numberedLibrary(12), 12, 0, std::nullopt},
        {"2n+1 bytes", odd, 5, 0, platform::FileError::ReadBeyondEnd, "Lesen nach Dateiende (EOF)"},
        {"256 records", numberedLibrary(256), 256, 0, std::nullopt},
        {"more than 256", oversized, 256, 45, std::nullopt},
        {"read-only", numberedLibrary(3), 3, 0, std::nullopt, nullptr, LoadCase::ReadOnly},
        {"missing", std::nullopt, 0, 0, ENOENT, "Datei nicht gefunden"},
        {"a folder", std::nullopt, 0, 0, EISDIR, "Dateizugriff verweigert", LoadCase::Folder},
        {"unreadable", numberedLibrary(2), 0, 0, EACCES, "Dateizugriff verweigert", LoadCase::Unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScratchFolder folder;
        const std::string path = folder.file("HiHat.Pat");
        if (c.bytes) testsupport::writeBytes(path, *c.bytes);
        if (c.kind == LoadCase::Folder) fs::create_directory(path);
        if (c.kind == LoadCase::ReadOnly)
            fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        if (c.kind == LoadCase::Unreadable) fs::permissions(path, fs::perms::none);
        // Declared outside the try block so that the records read before an exception can still be
        // checked.
        PatternTable table;
        PatternLoadResult result;
        try {
            // Permission bits do not stop root, so the unreadable case relies on this guard. It
            // ends with the try block, before the checks and the folder's removal.
            testsupport::AsUnprivileged asUser;
            result = loadPatternLibrary(path, table);
            EXPECT_FALSE(c.error.has_value()) << "no error raised";
        } catch (const platform::FileError& e) {
            // Ends the test on an unexpected error, before the empty optional is dereferenced
            // below.
            ASSERT_TRUE(c.error.has_value()) << e.what();
            EXPECT_EQ(e.code(), *c.error);
            EXPECT_STREQ(e.what(), c.text);
        }
        EXPECT_EQ(filledSlots(table), c.loaded);
        // After an exception result was never assigned, so its counts are compared only for cases
        // that expect no error.
        if (!c.error) {
            EXPECT_EQ(result.loaded, c.loaded);
            EXPECT_EQ(result.leftOut, c.leftOut);
        }
        // Together with the slot count above, this shows that the records fill the table from slot
        // 0 without gaps.
        for (int k = 0; k < c.loaded; ++k) {
            ASSERT_NE(table[k], nullptr);
            EXPECT_EQ(table[k]->Name, std::to_string(k));
            EXPECT_EQ(table[k]->Mask, numberedMask(k));
        }
    }
}

TEST(PatternLibraryFiles, RecordsAreLittleEndianStepMasks) {
    testsupport::ScratchFolder folder;
    const std::string path = folder.file("BassDrum.Pat");
    // Four records of two bytes; the last, 0x10 then 0x80, becomes 0x8010, which is steps 5 and
    // 16.
    testsupport::writeBytes(path, {0x11, 0x11, 0x00, 0x00, 0x55, 0x55, 0x10, 0x80});
    PatternTable table;
    ASSERT_EQ(loadPatternLibrary(path, table).loaded, 4);
    EXPECT_EQ(table[0]->Mask, 0x1111);   // steps 1, 5, 9, 13
    EXPECT_EQ(table[1]->Mask, 0x0000);   // silence
    EXPECT_EQ(table[2]->Mask, 0x5555);
    EXPECT_EQ(table[3]->Mask, 0x8010);   // low byte first
}

TEST(PatternIndexName, DecimalWithoutLeadingZeros) {
    EXPECT_EQ(patternIndexName(0), "0");
    EXPECT_EQ(patternIndexName(7), "7");
    EXPECT_EQ(patternIndexName(10), "10");
    EXPECT_EQ(patternIndexName(255), "255");
}

TEST(PatternLibrarySelector, IndexOutsideTheItemsFindsNothing) {
    PatternTable table;
    table[0] = std::make_unique<TPattern>();
    table[1] = std::make_unique<TPattern>();
    // The last argument is the number of items, so only 0 and 1 are valid here. A QComboBox
    // reports -1 when nothing is selected.
    EXPECT_EQ(patternAt(table, -1, 2), nullptr);
    EXPECT_EQ(patternAt(table, 2, 2), nullptr);
    EXPECT_EQ(patternAt(table, 1, 2), table[1].get());
}

}   // namespace
