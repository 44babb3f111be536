/*
 * Reads fixed-length records and replaces files through a writer, then checks the result on real
 * files in a scratch folder. A typical test prepares files with writeBytes, runs a
 * RecordFileReader or AtomicFileWriter on them, and compares the bytes, folder listing or
 * permission bits left behind. Failures arrive as FileError exceptions, which errorCodeOf turns
 * into numbers that can be compared with errno values. Writers whose destruction matters to the
 * result sit in an inner scope, so that the checks run after it.
 */
#include "platform/RecordFile.h"

#include "FileTestSupport.h"
#include "platform/FileError.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using platform::AtomicFileWriter;
using platform::FileError;
using platform::RecordFileReader;
using testsupport::readBytes;
using testsupport::writeBytes;

namespace {

// Gives 0 when the action ends without a FileError, so a missing failure shows as a mismatch with
// the expected code. Other exception types pass through and fail the test.
int errorCodeOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const FileError& e) {
        return e.code();
    }
    return 0;
}

class RecordFileTest : public ::testing::Test {
protected:
    testsupport::ScratchFolder folder;
};

}  // namespace

TEST_F(RecordFileTest, ReadsWholeRecordsUntilTheEndByBytePosition)
{
    const std::string path = folder.file("masks.pat");
    writeBytes(path, {1, 2, 3, 4, 5, 6});
    RecordFileReader reader(path, 2);
    std::vector<std::vector<std::uint8_t>> records;
    // Six bytes in records of two give three reads. eof() has to turn true right after the last
    // whole record, or a fourth read() would run.
    while (!reader.eof())
        records.push_back(reader.read());
    EXPECT_EQ(records, (std::vector<std::vector<std::uint8_t>>{{1, 2}, {3, 4}, {5, 6}}));
    // Records count from zero: record 1 of length 2 starts at byte 2, hence {3, 4}. The seek also
    // has to work after the end was reached.
    reader.seekRecord(1);
    EXPECT_EQ(reader.read(), (std::vector<std::uint8_t>{3, 4}));
    reader.close();
}

TEST_F(RecordFileTest, ARecordCutShortByTheEndIsReadBeyondEnd)
{
    const std::string path = folder.file("short.prf");
    writeBytes(path, {1, 2, 3, 4, 5});
    RecordFileReader reader(path, 2);
    reader.read();
    reader.read();
    // Two reads took four of the five bytes. The one left over keeps eof() false, and the third
    // read then finds half a record.
    ASSERT_FALSE(reader.eof());
    EXPECT_EQ(errorCodeOf([&] { reader.read(); }), FileError::ReadBeyondEnd);
}

TEST_F(RecordFileTest, OpeningForReadingFailsAsTheRunTimeDoes)
{
    const std::string locked = folder.file("locked");
    writeBytes(locked, {1});
    ::chmod(locked.c_str(), 0);
    const struct {
        std::string path;
        int code;
    } cases[] = {
        {folder.file("missing.prf"), ENOENT},
        {"", ENOENT},
        {folder.path, EISDIR},
        {locked, EACCES},
    };
    // Root passes permission checks, so the EACCES case needs an ordinary user's rights. The files
    // are set up before the switch.
    testsupport::AsUnprivileged unprivileged;
    for (const auto& c : cases)
        EXPECT_EQ(errorCodeOf([&] { RecordFileReader reader(c.path, 288); }), c.code) << c.path;
}

TEST_F(RecordFileTest, WriterPutsTheFileInPlaceOnlyOnCommit)
{
    const std::string target = folder.file("out.mid");
    // Eight old bytes against three new ones: a replacement before the commit, or an old tail left
    // after it, would show in the size.
    writeBytes(target, {9, 9, 9, 9, 9, 9, 9, 9});
    {
        AtomicFileWriter writer(target);
        writer.write(std::vector<std::uint8_t>{1, 2});
        writer.writeByte(3);
        EXPECT_EQ(readBytes(target).size(), 8u);   // still the earlier file
        writer.commit();
    }
    EXPECT_EQ(readBytes(target), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(testsupport::filesIn(folder.path), std::vector<std::string>{"out.mid"});
}

TEST_F(RecordFileTest, WriterThroughASymbolicLinkReplacesTheFileItPointsTo)
{
    std::filesystem::create_directory(folder.file("real"));
    const std::string real = folder.file("real/library.prf");
    writeBytes(real, {9, 9});
    const std::string absoluteLink = folder.file("absolute.prf");
    std::filesystem::create_symlink(real, absoluteLink);
    const std::string relativeLink = folder.file("relative.prf");
    // The system resolves a relative link from the folder that holds the link, not from the
    // working directory, so the writer has to do the same.
    std::filesystem::create_symlink("real/library.prf", relativeLink);
    const std::string chainedLink = folder.file("chained.prf");
    // Two hops: chained.prf leads to relative.prf, which leads to real/library.prf.
    std::filesystem::create_symlink("relative.prf", chainedLink);

    // Each round writes another value (1, 2, 3), so a write that missed the real file would leave
    // the previous round's byte there.
    std::uint8_t next = 1;
    for (const std::string& link : {absoluteLink, relativeLink, chainedLink}) {
        AtomicFileWriter writer(link);
        writer.writeByte(next);
        writer.commit();
        // Renaming a new file onto the link's own path would turn the link into an ordinary file
        // and leave the real one unchanged.
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << link;
        EXPECT_EQ(readBytes(real), std::vector<std::uint8_t>{next}) << link;
        ++next;
    }
    EXPECT_EQ(testsupport::filesIn(folder.file("real")), std::vector<std::string>{"library.prf"});

    // a link to a file not yet there: the file is created where the link points
    const std::string dangling = folder.file("dangling.prf");
    std::filesystem::create_symlink("real/new.prf", dangling);
    AtomicFileWriter writer(dangling);
    writer.writeByte(7);
    writer.commit();
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
    EXPECT_EQ(readBytes(folder.file("real/new.prf")), std::vector<std::uint8_t>{7});
}

TEST_F(RecordFileTest, AbandonedWriterLeavesTheTargetAndNoTemporary)
{
    const std::string target = folder.file("keep.prf");
    writeBytes(target, {7, 7});
    {
        // The scope ends without a commit, so the destructor has to drop the byte written and the
        // temporary file with it.
        AtomicFileWriter writer(target);
        writer.writeByte(1);
    }
    EXPECT_EQ(readBytes(target), (std::vector<std::uint8_t>{7, 7}));
    EXPECT_EQ(testsupport::filesIn(folder.path), std::vector<std::string>{"keep.prf"});
}

TEST_F(RecordFileTest, ReplacementKeepsThePermissionsOfTheEarlierFile)
{
    const std::string target = folder.file("shared.prf");
    writeBytes(target, {1});
    ::chmod(target.c_str(), 0640);
    // The content goes into a new file that takes the old one's place, so the mode has to be
    // carried over explicitly.
    AtomicFileWriter writer(target);
    writer.writeByte(2);
    writer.commit();
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask removes the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(RecordFileTest, WriterRefusesWhatMayNotBeReplaced)
{
    const std::string readOnlyFolder = folder.file("ro");
    std::filesystem::create_directory(readOnlyFolder);
    // Written before the folder loses its write permission, which creating an entry in it
    // requires.
    writeBytes(readOnlyFolder + "/old.prf", {5});
    ::chmod(readOnlyFolder.c_str(), 0555);
    const std::string readOnlyFile = folder.file("ro.prf");
    writeBytes(readOnlyFile, {6});
    ::chmod(readOnlyFile.c_str(), 0444);
    // old.prf is itself writable and is refused because of its folder. ro.prf is the reverse: its
    // folder would allow a rename over it, so the writer has to respect the file's own mode. Each
    // refusal must come from the constructor, before anything is written.
    const struct {
        std::string target;
        int code;
    } cases[] = {
        {readOnlyFolder + "/old.prf", EACCES},
        {readOnlyFolder + "/new.prf", EACCES},
        {readOnlyFile, EACCES},
        {folder.file("no/such/folder.prf"), ENOENT},
        {folder.path, EISDIR},
    };
    {
        testsupport::AsUnprivileged unprivileged;
        for (const auto& c : cases)
            EXPECT_EQ(errorCodeOf([&] { AtomicFileWriter writer(c.target); }), c.code) << c.target;
    }
    EXPECT_EQ(readBytes(readOnlyFolder + "/old.prf"), std::vector<std::uint8_t>{5});
    EXPECT_EQ(readBytes(readOnlyFile), std::vector<std::uint8_t>{6});
    // A refused writer must not leave a temporary file behind either.
    EXPECT_EQ(testsupport::filesIn(readOnlyFolder), std::vector<std::string>{"old.prf"});
}

TEST_F(RecordFileTest, FullDiskKeepsTheEarlierFileWhole)
{
    if (testsupport::tinyFileSystem.empty())
        GTEST_SKIP() << "no small file system can be mounted here (needs root)";
    const std::string target = testsupport::tinyFileSystem + "/full.prf";
    writeBytes(target, std::vector<std::uint8_t>(288, 0x42));
    int code = 0;
    {
        testsupport::DiskFiller filler(testsupport::tinyFileSystem);
        // Construction, writes and commit all run inside the action, so the error is caught
        // whichever step meets the full disk first. The 100 records come to 28,800 bytes.
        code = errorCodeOf([&] {
            AtomicFileWriter writer(target);
            for (int i = 0; i < 100; ++i)
                writer.write(std::vector<std::uint8_t>(288, 0x11));
            writer.commit();
        });
    }
    EXPECT_EQ(code, ENOSPC);
    EXPECT_EQ(FileError::fileErrorText(code), "Kapazität des Datenträgers erschöpft");
    // The old content is 0x42 and the new 0x11, so even a partial overwrite would show.
    EXPECT_EQ(readBytes(target), std::vector<std::uint8_t>(288, 0x42));
    EXPECT_EQ(testsupport::filesIn(testsupport::tinyFileSystem), std::vector<std::string>{"full.prf"});
    // This file lies outside the fixture's scratch folder, so the test removes it itself.
    std::filesystem::remove(target);
}
