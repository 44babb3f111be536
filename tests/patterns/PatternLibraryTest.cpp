// SPDX-License-Identifier: GPL-3.0-or-later
#include "patterns/PatternLibrary.h"

#include "platform/FileError.h"
#include "tests/platform/AsUnprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> records(int count)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        const uint16_t mask = static_cast<uint16_t>(0x0101 * i + 0x8000);
        bytes.push_back(static_cast<uint8_t>(mask & 0xff));
        bytes.push_back(static_cast<uint8_t>(mask >> 8));
    }
    return bytes;
}

class PatternLibraryFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/beatloom-patterns-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        dir_ = folder;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir_, ignored);
    }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    fs::path dir_;
};

int filledSlots(const TPatternTable& table)
{
    int filled = 0;
    for (const auto& slot : table)
        filled += slot != nullptr;
    return filled;
}

struct LoadCase {
    const char* what;
    std::vector<uint8_t> bytes;
    int loaded;                 // patterns in the table afterwards
    uint64_t leftOut;
    std::optional<int> error;   // FileError code expected
    bool readOnly = false;
};

TEST_F(PatternLibraryFiles, LoadsRecordsAndStopsAtTheFailingRead)
{
    std::vector<uint8_t> odd = records(5);
    odd.push_back(0x42);
    std::vector<uint8_t> oversized = records(300);
    oversized.push_back(0x01);
    const LoadCase cases[] = {
        {"empty", {}, 0, 0, std::nullopt},
        {"2n bytes", records(12), 12, 0, std::nullopt},
        {"2n+1 bytes", odd, 5, 0, platform::FileError::ReadBeyondEnd},
        {"256 records", records(256), 256, 0, std::nullopt},
        {"more than 256", oversized, 256, 45, std::nullopt},
        {"read-only", records(3), 3, 0, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write("HiHat.Pat", c.bytes);
        if (c.readOnly)
            fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        TPatternTable table;
        PatternLoadResult result;
        try {
            result = loadPatternLibrary(path, table);
            EXPECT_FALSE(c.error.has_value()) << "no error raised";
        } catch (const platform::FileError& e) {
            ASSERT_TRUE(c.error.has_value()) << e.what();
            EXPECT_EQ(e.code(), *c.error);
            EXPECT_STREQ(e.what(), "Lesen nach Dateiende (EOF)");
        }
        EXPECT_EQ(filledSlots(table), c.loaded);
        if (!c.error) {
            EXPECT_EQ(result.loaded, c.loaded);
            EXPECT_EQ(result.leftOut, c.leftOut);
        }
        for (int k = 0; k < c.loaded; ++k) {
            ASSERT_NE(table[k], nullptr);
            EXPECT_EQ(table[k]->Name, std::to_string(k));
            EXPECT_EQ(table[k]->Mask, static_cast<uint16_t>(0x0101 * k + 0x8000));
        }
        fs::remove(path);
    }
}

TEST_F(PatternLibraryFiles, RecordsAreLittleEndianStepMasks)
{
    const std::string path = write("BassDrum.Pat", {0x11, 0x11, 0x00, 0x00, 0x55, 0x55, 0x10, 0x80});
    TPatternTable table;
    ASSERT_EQ(loadPatternLibrary(path, table).loaded, 4);
    EXPECT_EQ(table[0]->Mask, 0x1111);   // steps 1, 5, 9, 13
    EXPECT_EQ(table[1]->Mask, 0x0000);   // silence
    EXPECT_EQ(table[2]->Mask, 0x5555);
    EXPECT_EQ(table[3]->Mask, 0x8010);   // low byte first
}

TEST_F(PatternLibraryFiles, MissingFileOrFolderRaisesTheRunTimesError)
{
    TPatternTable table;
    try {
        loadPatternLibrary((dir_ / "Snare.Pat").string(), table);
        ADD_FAILURE() << "a missing file loaded";
    } catch (const platform::FileError& e) {
        EXPECT_EQ(e.code(), ENOENT);
        EXPECT_STREQ(e.what(), "Datei nicht gefunden");
    }
    fs::create_directory(dir_ / "Snare.Pat");
    EXPECT_THROW(loadPatternLibrary((dir_ / "Snare.Pat").string(), table), platform::FileError);
    EXPECT_EQ(filledSlots(table), 0);
}

TEST_F(PatternLibraryFiles, UnreadableFileRaisesAccessDenied)
{
    const std::string path = write("Snare.Pat", records(2));
    fs::permissions(path, fs::perms::none);
    TPatternTable table;
    testsupport::AsUnprivileged asUser;
    try {
        loadPatternLibrary(path, table);
        ADD_FAILURE() << "an unreadable file loaded";
    } catch (const platform::FileError& e) {
        EXPECT_EQ(e.code(), EACCES);
        EXPECT_STREQ(e.what(), "Dateizugriff verweigert");
    }
}

TEST(PatternIndexName, DecimalWithoutLeadingZeros)
{
    EXPECT_EQ(patternIndexName(0), "0");
    EXPECT_EQ(patternIndexName(7), "7");
    EXPECT_EQ(patternIndexName(10), "10");
    EXPECT_EQ(patternIndexName(255), "255");
}

TEST(PatternLibrarySelector, IndexOutsideTheItemsFindsNothing)
{
    TPatternTable table;
    table[0] = std::make_unique<TPattern>();
    table[1] = std::make_unique<TPattern>();
    EXPECT_EQ(patternAt(table, -1, 2), nullptr);
    EXPECT_EQ(patternAt(table, 2, 2), nullptr);
    EXPECT_EQ(patternAt(table, 1, 2), table[1].get());
}

}  // namespace
