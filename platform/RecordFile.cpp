/*
 * Reads a file in fixed-size records, and writes a file so that its target changes only once the
 * whole content is ready. The reader takes the size when it opens the file and then keeps its own
 * byte position, which seeking sets and reading advances. The writer collects everything in a
 * temporary file beside the target; commit() renames it into place, while a failed write or the
 * destructor removes it. Errors are thrown as FileError, and operations that need an open
 * descriptor throw EBADF once it is gone.
 */
#include "RecordFile.h"

#include "FileError.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

[[noreturn]] void throwErrno() { throw FileError(errno); }

// Shared by all writers of the process, so two of them working on the same target at once still
// get different temporary names.
std::atomic<unsigned> temporaryCounter{0};

// The file a chain of symbolic links ends in; that file need not exist.
std::string followLinks(std::string path)
{
    // The limit ends a cycle such as a -> b -> a, which would otherwise be followed forever.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0)
            throwErrno();
        // readlink returns the length and adds no terminator, so the buffer is cut to what was
        // written.
        link.resize(static_cast<std::size_t>(n));
        const std::size_t slash = path.rfind('/');
        // A relative link counts from the folder holding the link: /a/b pointing to c leads to
        // /a/c.
        if (!link.starts_with('/') && slash != std::string::npos)
            link = path.substr(0, slash + 1) + link;
        path = link;
    }
    throw FileError(ELOOP);
}

}  // namespace

// ---- reader

RecordFileReader::RecordFileReader(const std::string& path, std::size_t recordSize)
    : recordSize_(recordSize)
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        throwErrno();
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
        // The code is picked before close() can overwrite errno. The descriptor is closed by hand
        // because a constructor that throws gets no destructor call.
        const int code = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd_);
        fd_ = -1;
        throw FileError(code);
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
}

RecordFileReader::~RecordFileReader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::uint64_t RecordFileReader::byteSize() const
{
    if (fd_ < 0)
        throw FileError(EBADF);
    return size_;
}

void RecordFileReader::seekRecord(std::uint64_t record)
{
    if (fd_ < 0)
        throw FileError(EBADF);
    // Only the position changes; one past the end shows up at the next read. With 128-byte
    // records, record 3 starts at byte 384.
    position_ = record * recordSize_;
}

void RecordFileReader::read(std::span<std::uint8_t> record)
{
    if (fd_ < 0)
        throw FileError(EBADF);
    if (record.size() != recordSize_)
        throw FileError(EINVAL);
    std::size_t got = 0;
    // pread may deliver less than was asked for, so the loop requests the rest from where the last
    // part ended.
    while (got < record.size()) {
        const ssize_t n = ::pread(fd_, record.data() + got, record.size() - got,
                                  static_cast<off_t>(position_ + got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwErrno();
        }
        if (n == 0) {
            // The position moves past the partial record. In a 300-byte file with 128-byte
            // records, the third read fails with position_ at 300 and the last 44 bytes in the
            // caller's buffer.
            position_ += got;
            throw FileError(FileError::ReadBeyondEnd);
        }
        got += static_cast<std::size_t>(n);
    }
    position_ += got;
}

std::vector<std::uint8_t> RecordFileReader::read()
{
    std::vector<std::uint8_t> record(recordSize_);
    read(record);
    return record;
}

void RecordFileReader::close()
{
    if (fd_ < 0)
        return;
    // fd_ is cleared first, so that whatever close() reports, neither a second call nor the
    // destructor closes the same number again.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
        throwErrno();
}

// ---- writer

AtomicFileWriter::AtomicFileWriter(const std::string& target) : target_(target)
{
    if (target.empty())
        throw FileError(ENOENT);
    // A target that may not be written is refused, as replacing it would be.
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode))
            throw FileError(EISDIR);
        // rename() asks for rights on the folder, not on the old file, so the file's own write
        // permission has to be tested here.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            throwErrno();
    }
    // Through a symbolic link the file it points to is replaced (or created), not the link: the
    // new file is built beside that file and renamed over it.
    target_ = followLinks(target);

    const std::size_t slash = target_.rfind('/');
    // Sharing the target's folder keeps both names on one file system, without which rename()
    // fails.
    const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    if (base.size() > 200)   // the suffix must still fit in a file name
        base.resize(200);
    for (int attempt = 0;; ++attempt) {
        temporary_ = folder + "." + base + "." + std::to_string(::getpid()) + "." +
                     std::to_string(temporaryCounter++) + ".tmp";
        // O_EXCL refuses a name that already exists, so a file left by another process is not
        // overwritten; the loop then tries the next counter value.
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0)
            break;
        if (errno != EEXIST || attempt > 100) {
            temporary_.clear();
            throwErrno();
        }
    }
    // The replacement keeps the permissions the user gave the earlier file.
    if (exists)
        ::fchmod(fd_, st.st_mode & 07777);
}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

// Each member is reset once dealt with, so a repeated call does nothing. After commit() both are
// already cleared, and the destructor removes nothing.
void AtomicFileWriter::discard() noexcept
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

void AtomicFileWriter::write(std::span<const std::uint8_t> bytes)
{
    if (fd_ < 0)
        throw FileError(EBADF);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved first, since the calls in discard() may change errno.
            const int code = errno;
            discard();
            throw FileError(code);
        }
        done += static_cast<std::size_t>(n);
    }
}

void AtomicFileWriter::commit()
{
    if (fd_ < 0)
        throw FileError(EBADF);
    auto fail = [this](int code) {
        discard();
        throw FileError(code);
    };
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (::fsync(fd_) != 0)
        fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
        fail(errno);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        fail(errno);
    temporary_.clear();

    // Make the rename itself durable; the file is in place already, so a failure here is moot.
    const std::size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace platform
