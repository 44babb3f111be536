#include "ownpatterns/PreferredFile.h"

#include "ownpatterns/PreferredRecord.h"
#include "platform/FileError.h"
#include "tests/platform/FileTestSupport.h"

#include <gtest/gtest.h>

using platform::FileError;
using testsupport::readBytes;
using testsupport::writeBytes;

namespace {

TPreferred entry(const std::string& name, std::uint16_t tempo)
{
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
    TPreferredPatterns table;
    void fill(int n)
    {
        for (int i = 0; i < n; ++i)
            table.append(std::make_unique<TPreferred>(entry("P" + std::to_string(i), 60 + i)));
    }
};

}  // namespace

TEST_F(PreferredFileTest, SaveThenLoadGivesTheSameEntriesInOrder)
{
    fill(3);
    const std::string path = folder.file("mine.prf");
    writePreferredFile(path, table);
    EXPECT_EQ(readBytes(path).size(), 3 * PreferredRecordSize);
    const PreferredFileContents back = readPreferredFile(path);
    EXPECT_FALSE(back.failure);
    EXPECT_FALSE(back.leftOut);
    ASSERT_EQ(back.entries.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(back.entries[std::size_t(i)], *table[i + 1]);
}

TEST_F(PreferredFileTest, EmptyTableGivesAnEmptyFile)
{
    const std::string path = folder.file("empty.prf");
    writeBytes(path, std::vector<std::uint8_t>(1000, 1));
    writePreferredFile(path, table);
    EXPECT_TRUE(readBytes(path).empty());
    const PreferredFileContents back = readPreferredFile(path);
    EXPECT_TRUE(back.entries.empty());
    EXPECT_FALSE(back.failure);
}

TEST_F(PreferredFileTest, ARecordCutShortKeepsTheWholeOnesBeforeIt)
{
    fill(2);
    const std::string path = folder.file("cut.prf");
    writePreferredFile(path, table);
    auto bytes = readBytes(path);
    bytes.resize(bytes.size() + 100, 0);
    writeBytes(path, bytes);
    const PreferredFileContents back = readPreferredFile(path);
    ASSERT_EQ(back.entries.size(), 2u);
    ASSERT_TRUE(back.failure);
    try {
        std::rethrow_exception(back.failure);
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "Lesen nach Dateiende (EOF)");
    }
}

TEST_F(PreferredFileTest, MoreRecordsThanTheTableHoldsAreLeftOut)
{
    const std::string path = folder.file("big.prf");
    std::vector<std::uint8_t> bytes;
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

TEST_F(PreferredFileTest, AFileThatCannotBeOpenedThrows)
{
    EXPECT_THROW(readPreferredFile(folder.file("none.prf")), FileError);
    EXPECT_THROW(readPreferredFile(folder.path), FileError);
}
