// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/TempoMidiFile.h"

#include "platform/files/FileError.h"
#include "tests/support/FullDisk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <filesystem>

using testsupport::readBytes;

TEST(TempoMidiFile, At120TheWholeFile) {
    const TempoMidiFileBytes bytes = tempoMidiFile(120);
    // A 14-byte header chunk (format 0, one track, 4 ticks to the quarter), then a track of 11
    // bytes: the tempo event and the end of track. The tempo 07 A1 20 is 500000 microseconds and
    // sits at bytes 26 to 28, where the other tests look for it.
    const TempoMidiFileBytes expected = {0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,
                                         0x01, 0x00, 0x04, 0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x0B,
                                         0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(bytes, expected);
}

// The value is 60000000 / tempo without its fraction, held at 0xFFFFFF when it is larger. Tempo 4
// still fits with 15000000, while tempo 3 would lose its top bits if merely masked.
TEST(TempoMidiFile, TempoBytesAreTruncatedAndNeverCut) {
    const struct {
        std::uint16_t tempo;
        std::uint32_t t;
    } cases[] = {
        {45, 1333333}, {46, 1304347},   // 1304347.83 truncated, not rounded
        {100, 600000}, {120, 500000}, {180, 333333},
        {4, 15000000}, {3, 0xFFFFFF},   // 20000000 does not fit in three bytes
        {1, 0xFFFFFF}, {65535, 915},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(microsecondsPerQuarter(c.tempo), c.t) << c.tempo;
        const TempoMidiFileBytes bytes = tempoMidiFile(c.tempo);
        EXPECT_EQ(bytes[26], (c.t >> 16) & 0xFF) << c.tempo;
        EXPECT_EQ(bytes[27], (c.t >> 8) & 0xFF) << c.tempo;
        EXPECT_EQ(bytes[28], c.t & 0xFF) << c.tempo;
    }
    EXPECT_THROW(tempoMidiFile(0), std::invalid_argument);
}

// The second write must replace the first: appending would give 66 bytes. Byte 26 tells them
// apart, 0x07 at 120 and 0x09 at 100, whose 600000 is 09 27 C0.
TEST(TempoMidiFile, WritingTwiceToOneNameGives33Bytes) {
    testsupport::ScratchFolder folder;
    const std::string path = folder.file("tempo.mid");
    writeTempoMidiFile(path, 100);
    writeTempoMidiFile(path, 120);
    const auto bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), 33u);
    EXPECT_EQ(bytes[26], 0x07);
    EXPECT_EQ(testsupport::filesIn(folder.path), std::vector<std::string>{"tempo.mid"});
}

// The tempo must be refused before the file is created, or an empty one would remain.
TEST(TempoMidiFile, ZeroTempoWritesNoFile) {
    testsupport::ScratchFolder folder;
    EXPECT_THROW(writeTempoMidiFile(folder.file("zero.mid"), 0), std::invalid_argument);
    EXPECT_TRUE(testsupport::filesIn(folder.path).empty());
}

TEST(TempoMidiFile, AFailedWriteLeavesTheEarlierFileWhole) {
    testsupport::ScratchFolder folder;
    const std::string readOnly = folder.file("ro");
    std::filesystem::create_directory(readOnly);
    const std::string earlier = readOnly + "/old.mid";
    writeTempoMidiFile(earlier, 100);
    ::chmod(readOnly.c_str(), 0555);
    {
        // Root is not held back by the folder's mode bits, so the write has to run without its
        // rights. The block ends before the steps that need them again.
        testsupport::AsUnprivileged unprivileged;
        try {
            writeTempoMidiFile(earlier, 120);
            ADD_FAILURE() << "wrote into a read-only folder";
        } catch (const platform::FileError& e) {
            EXPECT_STREQ(e.what(), "Dateizugriff verweigert");
        }
    }
    EXPECT_EQ(readBytes(earlier)[26], 0x09);

    // Placed here so that the read-only half has already been checked when the rest is skipped.
    if (testsupport::tinyFileSystem.empty())
        GTEST_SKIP() << "no small file system can be mounted here (needs root)";
    const std::string onFull = testsupport::tinyFileSystem + "/full.mid";
    // Written before the disk is filled, while there is still room for it.
    writeTempoMidiFile(onFull, 100);
    {
        testsupport::DiskFiller filler(testsupport::tinyFileSystem);
        try {
            writeTempoMidiFile(onFull, 120);
            ADD_FAILURE() << "wrote onto a full disk";
        } catch (const platform::FileError& e) {
            EXPECT_STREQ(e.what(), "Kapazität des Datenträgers erschöpft");
        }
    }
    // The size shows a file cut short, the tempo byte one that was replaced.
    EXPECT_EQ(readBytes(onFull).size(), 33u);
    EXPECT_EQ(readBytes(onFull)[26], 0x09);
    std::filesystem::remove(onFull);
}
