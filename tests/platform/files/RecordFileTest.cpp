// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/RecordFile.h"

#include "platform/files/FileError.h"
#include "tests/support/FullDisk.h"
#include "tests/support/TimeLimit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <cerrno>
#include <filesystem>

using platform::AtomicFileWriter;
using platform::FileError;
using platform::RecordFileReader;
using namespace std::chrono_literals;
using testsupport::readBytes;
using testsupport::writeBytes;

namespace {

// Gives 0 when the action ends without a FileError, so an expected code of an error also proves
// that something was thrown. Other exception types pass through and fail the test. Objects made
// inside the action are destroyed before the code is returned.
int errorCodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const FileError& e) {
        return e.code();
    }
    return 0;
}

// The helpers put nodes that are not regular files into the test's folder. GoogleTest builds a new
// fixture for each test, so a socket left from one test is not seen by the next.
class RecordFileTest : public ::testing::Test {
protected:
    testsupport::ScratchFolder folder;

    // Nothing opens the other end of the pipe, so an ordinary blocking open for reading or for
    // writing would wait without end. The tests of refusal rely on that.
    std::string makeFifo(const std::string& name) {
        const std::string path = folder.file(name);
        EXPECT_EQ(::mkfifo(path.c_str(), 0666), 0);
        return path;
    }
    // A socket node in the folder; the descriptor stays open while the test runs.
    std::string makeSocket(const std::string& name) {
        const std::string path = folder.file(name);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // std::string::copy adds no terminator; the zeroed structure and the one byte held back
        // supply it. A path too long for sun_path would be cut, and the socket would then appear
        // under another name.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // bind alone creates the node in the folder; nobody needs to listen on it. `socket_` holds
        // one descriptor, so a test can make one socket.
        EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return path;
    }
    // A character device like /dev/null in the folder, or "" where no device may be made.
    std::string makeDevice(const std::string& name) {
        const std::string path = folder.file(name);
        // Making a device node needs privileges on Linux, so a failure is an expected outcome and
        // not a test failure. Callers must check for the empty path before using it.
        return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? path : std::string();
    }
    void TearDown() override {
        if (socket_ >= 0) ::close(socket_);
    }
    // -1 means no socket was made. 0 would be a valid descriptor, hence the test for >= 0 in
    // TearDown.
    int socket_ = -1;
};

// Uses lstat, so a symbolic link is reported as a link and not as what it points to. If the call
// fails, the failure is recorded and a zeroed structure comes back, which matches none of the file
// types tested for.
struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

}   // namespace

TEST_F(RecordFileTest, ReadsWholeRecordsUntilTheEndByBytePosition) {
    const std::string path = folder.file("masks.pat");
    writeBytes(path, {1, 2, 3, 4, 5, 6});
    RecordFileReader reader(path, 2);
    std::vector<std::vector<std::uint8_t>> records;
    while (!reader.eof()) records.push_back(reader.read());
    // Six bytes make three records of two. The loop asks eof() before each read, so eof() must
    // turn true right after the last full record, without a failed read first.
    EXPECT_EQ(records, (std::vector<std::vector<std::uint8_t>>{{1, 2}, {3, 4}, {5, 6}}));
    // Records count from 0: record 1 starts at byte 1 * 2 = 2, where 3 and 4 are. Seeking also has
    // to work after the end was reached.
    reader.seekRecord(1);
    EXPECT_EQ(reader.read(), (std::vector<std::uint8_t>{3, 4}));
    reader.close();
}

TEST_F(RecordFileTest, ARecordCutShortByTheEndIsReadBeyondEnd) {
    const std::string path = folder.file("short.prf");
    writeBytes(path, {1, 2, 3, 4, 5});
    RecordFileReader reader(path, 2);
    reader.read();
    reader.read();
    // Two reads took four of the five bytes. The one left over means the end is not reached, yet
    // it cannot fill a record, so the next read throws instead of giving a short record.
    ASSERT_FALSE(reader.eof());
    EXPECT_EQ(errorCodeOf([&] { reader.read(); }), FileError::ReadBeyondEnd);
}

TEST_F(RecordFileTest, OpeningForReadingFailsAsTheRunTimeDoes) {
    const std::string locked = folder.file("locked");
    writeBytes(locked, {1});
    ::chmod(locked.c_str(), 0);
    // A missing file and a missing folder on the way are told apart, although the system reports
    // ENOENT for both. ENOTDIR arises where a file stands in the place of a folder.
    const struct {
        std::string path;
        int code;
    } cases[] = {
        {folder.file("missing.prf"), ENOENT},
        {folder.file("no/such/folder.prf"), FileError::PathNotFound},
        {locked + "/below.prf", ENOTDIR},
        {"", ENOENT},
        {folder.path, EISDIR},
        {locked, EACCES},
    };
    // Root may read a file whatever its mode, so the `locked` case would open without this. It
    // comes after the files are prepared and lasts to the end of the test.
    testsupport::AsUnprivileged unprivileged;
    for (const auto& c : cases)
        EXPECT_EQ(errorCodeOf([&] { RecordFileReader reader(c.path, 288); }), c.code) << c.path;
}

TEST_F(RecordFileTest, WriterPutsTheFileInPlaceOnlyOnCommit) {
    const std::string target = folder.file("out.mid");
    // The earlier file is longer than the new one: writing over it in place would leave some of
    // its bytes behind the three new ones.
    writeBytes(target, {9, 9, 9, 9, 9, 9, 9, 9});
    {
        AtomicFileWriter writer(target);
        writer.write(std::vector<std::uint8_t>{1, 2});
        writer.writeByte(3);
        // The bytes 1, 2, 3 become 1, 7, 8. The second rewrite, two bytes from position 2, would
        // need position 3, which is not written yet; it is refused as a whole, so position 2 keeps
        // its 8.
        writer.rewrite(1, std::vector<std::uint8_t>{7, 8});   // a header filled in at the end
        // only bytes already written: it neither grows the file nor leaves a hole
        EXPECT_EQ(errorCodeOf([&] { writer.rewrite(2, std::vector<std::uint8_t>{0, 0}); }), EINVAL);
        EXPECT_EQ(readBytes(target).size(), 8u);   // still the earlier file
        writer.commit();
    }
    EXPECT_EQ(readBytes(target), (std::vector<std::uint8_t>{1, 7, 8}));
    // Just the target is left in the folder, so the commit leaves no temporary file behind.
    EXPECT_EQ(testsupport::filesIn(folder.path), std::vector<std::string>{"out.mid"});
}

TEST_F(RecordFileTest, WriterThroughASymbolicLinkReplacesTheFileItPointsTo) {
    std::filesystem::create_directory(folder.file("real"));
    const std::string real = folder.file("real/library.prf");
    writeBytes(real, {9, 9});
    const std::string absoluteLink = folder.file("absolute.prf");
    std::filesystem::create_symlink(real, absoluteLink);
    const std::string relativeLink = folder.file("relative.prf");
    // The link's text is resolved from the folder the link is in, not from the working directory
    // of the test.
    std::filesystem::create_symlink("real/library.prf", relativeLink);
    const std::string chainedLink = folder.file("chained.prf");
    // Two links in a row: chained.prf leads to relative.prf, and that one to the file.
    std::filesystem::create_symlink("relative.prf", chainedLink);

    // Changes from 1 to 3 over the rounds, so content left by the round before cannot pass for a
    // successful write.
    std::uint8_t next = 1;
    for (const std::string& link : {absoluteLink, relativeLink, chainedLink}) {
        AtomicFileWriter writer(link);
        writer.writeByte(next);
        writer.commit();
        // Putting the new file in place under the link's own name would turn the link into a
        // regular file and leave the real one unchanged.
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << link;
        EXPECT_EQ(readBytes(real), std::vector<std::uint8_t>{next}) << link;
        ++next;
    }
    // Looks in the folder of the real file for leftovers of the three commits.
    EXPECT_EQ(testsupport::filesIn(folder.file("real")), std::vector<std::string>{"library.prf"});

    // a link to a file not yet there: the file is created where the link points
    const std::string dangling = folder.file("dangling.prf");
    std::filesystem::create_symlink("real/new.prf", dangling);
    // This writer lives until the test ends, so the checks below see what commit() did and not
    // what the destructor does.
    AtomicFileWriter writer(dangling);
    writer.writeByte(7);
    writer.commit();
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
    EXPECT_EQ(readBytes(folder.file("real/new.prf")), std::vector<std::uint8_t>{7});
}

TEST_F(RecordFileTest, AbandonedWriterLeavesTheTargetAndNoTemporary) {
    const std::string target = folder.file("keep.prf");
    writeBytes(target, {7, 7});
    {
        // Leaving the block destroys the writer without a commit, which must discard what was
        // written.
        AtomicFileWriter writer(target);
        writer.writeByte(1);
    }
    EXPECT_EQ(readBytes(target), (std::vector<std::uint8_t>{7, 7}));
    EXPECT_EQ(testsupport::filesIn(folder.path), std::vector<std::string>{"keep.prf"});
}

TEST_F(RecordFileTest, ReplacementKeepsThePermissionsOfTheEarlierFile) {
    const std::string target = folder.file("shared.prf");
    writeBytes(target, {1});
    ::chmod(target.c_str(), 0640);
    // A newly created file would get its mode from the creating call and the umask, commonly 0644
    // or 0600. 0640 is neither, so it must have been taken over from the earlier file.
    AtomicFileWriter writer(target);
    writer.writeByte(2);
    writer.commit();
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask removes the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(RecordFileTest, WriterRefusesWhatMayNotBeReplaced) {
    // Without write permission on the folder no entry can be added or replaced in it, even though
    // old.prf itself may be written.
    const std::string readOnlyFolder = folder.file("ro");
    std::filesystem::create_directory(readOnlyFolder);
    writeBytes(readOnlyFolder + "/old.prf", {5});
    ::chmod(readOnlyFolder.c_str(), 0555);
    // The folder is writable here, so the system would let a rename replace this file. The refusal
    // must therefore come from the writer looking at the file's own permissions.
    const std::string readOnlyFile = folder.file("ro.prf");
    writeBytes(readOnlyFile, {6});
    ::chmod(readOnlyFile.c_str(), 0444);
    const struct {
        std::string target;
        int code;
    } cases[] = {
        {readOnlyFolder + "/old.prf", EACCES},
        {readOnlyFolder + "/new.prf", EACCES},
        {readOnlyFile, EACCES},
        {folder.file("no/such/folder.prf"), FileError::PathNotFound},
        {folder.path, EISDIR},
    };
    {
        // Root would pass these permission checks. The block ends before the read-back, so the
        // comparison does not depend on the reduced rights.
        testsupport::AsUnprivileged unprivileged;
        // Creating the writer has to fail by itself; a caller learns of the refusal before
        // producing any data.
        for (const auto& c : cases)
            EXPECT_EQ(errorCodeOf([&] { AtomicFileWriter writer(c.target); }), c.code) << c.target;
    }
    EXPECT_EQ(readBytes(readOnlyFolder + "/old.prf"), std::vector<std::uint8_t>{5});
    EXPECT_EQ(readBytes(readOnlyFile), std::vector<std::uint8_t>{6});
    // No new.prf and no temporary file was left in the folder.
    EXPECT_EQ(testsupport::filesIn(readOnlyFolder), std::vector<std::string>{"old.prf"});
}

TEST_F(RecordFileTest, FullDiskKeepsTheEarlierFileWhole) {
    if (testsupport::tinyFileSystem.empty())
        GTEST_SKIP() << "no small file system can be mounted here (needs root)";
    const std::string target = testsupport::tinyFileSystem + "/full.prf";
    // One record of 0x42 is the earlier content; the attempt writes 0x11, so a mixture of the two
    // would be visible.
    writeBytes(target, std::vector<std::uint8_t>(288, 0x42));
    int code = 0;
    {
        // Declared in the inner block so that it is destroyed before the checks, which expect
        // full.prf as the one file there.
        testsupport::DiskFiller filler(testsupport::tinyFileSystem);
        // Up to 100 * 288 = 28800 bytes are written. The lack of space may show in a write or as
        // late as the commit; the action covers both, and the abandoned writer is destroyed within
        // it.
        code = errorCodeOf([&] {
            AtomicFileWriter writer(target);
            for (int i = 0; i < 100; ++i) writer.write(std::vector<std::uint8_t>(288, 0x11));
            writer.commit();
        });
    }
    EXPECT_EQ(code, ENOSPC);
    EXPECT_EQ(FileError::fileErrorText(code), "Kapazität des Datenträgers erschöpft");
    EXPECT_EQ(readBytes(target), std::vector<std::uint8_t>(288, 0x42));
    EXPECT_EQ(testsupport::filesIn(testsupport::tinyFileSystem), std::vector<std::string>{"full.prf"});
    // This file system is shared beyond the test and is not part of its scratch folder, so the
    // file has to be removed by hand.
    std::filesystem::remove(target);
}

// A pipe, a device and a socket are no files of records: they are refused at once, a pipe
// without waiting for a writer and a device without being read.
TEST_F(RecordFileTest, ReaderRefusesWhatIsNotARegularFileWithoutWaiting) {
    const std::string fifo = makeFifo("pipe.prf");
    const std::string socket = makeSocket("socket.prf");
    const std::string device = makeDevice("device.prf");
    // The kind of file is judged at the end of the link: a link to a device is refused like the
    // device.
    std::filesystem::create_symlink("/dev/zero", folder.file("zero.prf"));
    // /dev/zero would deliver records without end and /dev/null would look like an empty file, so
    // neither would be noticed by merely reading it.
    std::vector<std::string> paths = {fifo, "/dev/zero", "/dev/null", socket, folder.file("zero.prf")};
    if (!device.empty()) paths.push_back(device);
    // Turns an open that waits on the pipe into a failure after ten seconds.
    testsupport::TimeLimit limit(10s, "opening a pipe or a device for reading");
    for (const std::string& path : paths) {
        int code = 0;
        // Written out instead of using errorCodeOf because the text is checked as well. If the
        // reader opens the path, `code` stays 0 and the comparison below fails.
        try {
            RecordFileReader reader(path, 2);
        } catch (const FileError& e) {
            code = e.code();
            EXPECT_STREQ(e.what(), "Keine gewöhnliche Datei (ein Gerät, eine benannte Pipe oder ein Socket)");
        }
        EXPECT_EQ(code, FileError::NotARegularFile) << path;
    }
}

// The writer replaces regular files only: a pipe, a device or a socket as the target is refused
// and stays what it was, also behind a symbolic link.
TEST_F(RecordFileTest, WriterRefusesATargetThatIsNotARegularFile) {
    const std::string fifo = makeFifo("pipe.prf");
    const std::string socket = makeSocket("socket.prf");
    const std::string device = makeDevice("device.prf");
    const std::string linkToNull = folder.file("null.prf");
    std::filesystem::create_symlink("/dev/null", linkToNull);
    std::vector<std::string> targets = {fifo, socket, linkToNull};
    if (!device.empty()) targets.push_back(device);
    // Remembered before the attempts: a file put in its place would have another inode number,
    // even if it were a device again.
    const struct stat null = statOf("/dev/null");
    testsupport::TimeLimit limit(10s, "opening a pipe for writing");
    {
        // Unprivileged, so that not even a faulty writer could replace /dev/null itself.
        testsupport::AsUnprivileged unprivileged;
        for (const std::string& target : targets)
            EXPECT_EQ(errorCodeOf([&] {
                          // Write and commit belong to the action, so a writer that let the target
                          // through at first would be carried to the step that could replace it.
                          AtomicFileWriter writer(target);
                          writer.writeByte(1);
                          writer.commit();
                      }),
                      FileError::NotARegularFile)
                << target;
        // Named directly, without a link, the device must be refused as soon as the writer is
        // created.
        EXPECT_EQ(errorCodeOf([&] { AtomicFileWriter writer("/dev/null"); }), FileError::NotARegularFile);
    }
    EXPECT_TRUE(S_ISFIFO(statOf(fifo).st_mode));
    EXPECT_TRUE(S_ISSOCK(statOf(socket).st_mode));
    EXPECT_TRUE(std::filesystem::is_symlink(linkToNull));
    if (!device.empty()) {
        EXPECT_TRUE(S_ISCHR(statOf(device).st_mode));
    }
    EXPECT_TRUE(S_ISCHR(statOf("/dev/null").st_mode));
    EXPECT_EQ(statOf("/dev/null").st_ino, null.st_ino);
    // Pipe, socket and link make three entries, with the device four; one more would be a leftover
    // temporary file.
    EXPECT_EQ(testsupport::filesIn(folder.path).size(), device.empty() ? 3u : 4u);
}

// A link the system will not follow is not followed by the writer either: it reports the
// system's refusal and leaves the file behind the link alone.
TEST_F(RecordFileTest, WriterRefusesALinkTheSystemDoesNotFollow) {
    // This folder gets mode 0, so an unprivileged process cannot reach anything inside it, not
    // even to learn whether the file exists.
    std::filesystem::create_directory(folder.file("locked"));
    const std::string hidden = folder.file("locked/own.prf");
    testsupport::writeBytes(hidden, {4, 4});
    ::chmod(folder.file("locked").c_str(), 0);
    const std::string intoLocked = folder.file("into-locked.prf");
    std::filesystem::create_symlink(hidden, intoLocked);
    const std::string loop = folder.file("loop.prf");
    // The link names itself, so following it can never arrive at a file; the system gives up with
    // ELOOP.
    std::filesystem::create_symlink("loop.prf", loop);
    {
        // The EACCES case needs this, since root may search a folder of mode 0. The loop fails for
        // any user.
        testsupport::AsUnprivileged unprivileged;
        EXPECT_EQ(errorCodeOf([&] { AtomicFileWriter writer(intoLocked); }), EACCES);
        EXPECT_EQ(errorCodeOf([&] { AtomicFileWriter writer(loop); }), ELOOP);
        EXPECT_EQ(errorCodeOf([&] { RecordFileReader reader(loop, 2); }), ELOOP);
    }
    EXPECT_EQ(FileError::fileErrorText(ELOOP),
              "Zu viele symbolische Verknüpfungen hintereinander (eine Schleife?)");
    ::chmod(folder.file("locked").c_str(), 0755);
    // The folder has its permissions back by now, so the file can be reached to compare it.
    EXPECT_EQ(readBytes(hidden), (std::vector<std::uint8_t>{4, 4}));
    EXPECT_TRUE(std::filesystem::is_symlink(intoLocked));
}

namespace {
// False also when the setting cannot be read, for instance where /proc does not have it; the test
// is then skipped instead of failing.
bool protectedSymlinks() {
    std::ifstream setting("/proc/sys/fs/protected_symlinks");
    int value = 0;
    return setting >> value && value == 1;
}
}   // namespace

// A link planted by another user in a shared sticky folder (as /tmp is): under the kernel's
// protected_symlinks rule even stat may not follow it. The writer must neither take that for
// "no such file" nor follow the link by itself: the file it points to stays as it was.
TEST_F(RecordFileTest, WriterRefusesALinkThatProtectedSymlinksForbids) {
    if (!protectedSymlinks())
        GTEST_SKIP() << "fs.protected_symlinks is not 1 on this machine, so the kernel follows "
                        "every link; the case cannot be set up (the test does not change it)";
    // Changing the owner of a link to someone else is a privileged operation on Linux.
    if (::geteuid() != 0) GTEST_SKIP() << "the link must belong to another user: needs root to hand it over";
    const std::string shared = folder.file("shared");
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    const std::string victim = folder.file("victim.prf");
    testsupport::writeBytes(victim, {8, 8, 8});
    const std::string planted = shared + "/x.prf";
    std::filesystem::create_symlink(victim, planted);
    // lchown changes the link itself and leaves the victim's owner alone. The rule needs this: in
    // a sticky folder writable by all, the kernel follows a link if its owner is the one following
    // it or the owner of the folder, and 65534 is neither here.
    ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);
    struct stat st {};
    // Makes sure the kernel really refuses the link, since otherwise the rest would prove nothing.
    // errno has to be looked at before another call can change it.
    ASSERT_NE(::stat(planted.c_str(), &st), 0);
    ASSERT_EQ(errno, EACCES);
    // Write and commit are included so that a writer which got past the refusal would really alter
    // something for the checks below to find.
    EXPECT_EQ(errorCodeOf([&] {
                  AtomicFileWriter writer(planted);
                  writer.writeByte(1);
                  writer.commit();
              }),
              EACCES);
    EXPECT_EQ(readBytes(victim), (std::vector<std::uint8_t>{8, 8, 8}));
    EXPECT_TRUE(std::filesystem::is_symlink(planted));
    // The link is still the one entry in the shared folder: it was not replaced, and no temporary
    // file was left beside it.
    EXPECT_EQ(testsupport::filesIn(shared), std::vector<std::string>{"x.prf"});
}
