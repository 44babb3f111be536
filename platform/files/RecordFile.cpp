// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordFile.h"

#include "FileError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>

namespace platform {

namespace {

[[noreturn]] void throwErrno() { throw FileError(errno); }

// The folder part of a path, "" for a bare name.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The system says ENOENT for a missing folder and for a missing file alike; the user is told
// which of the two it is.
[[noreturn]] void throwPathError(int code, const std::string& path) {
    if (code == ENOENT) {
        const std::string folder = folderOf(path);
        struct stat st {};
        if (!folder.empty() && ::stat(folder.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
            throw FileError(FileError::PathNotFound);
    }
    throw FileError(code);
}

// Only regular files are read or replaced: a pipe, a device or a socket is refused, so that
// nothing blocks on it and nothing replaces it.
int typeError(mode_t mode) { return S_ISDIR(mode) ? EISDIR : FileError::NotARegularFile; }

std::atomic<unsigned> temporaryCounter{0};

// The file a chain of symbolic links ends in; that file need not exist.
std::string followLinks(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) throwErrno();
        link.resize(static_cast<std::size_t>(n));
        const std::size_t slash = path.rfind('/');
        if (!link.starts_with('/') && slash != std::string::npos) link = path.substr(0, slash + 1) + link;
        path = link;
    }
    throw FileError(ELOOP);
}

// Makes a rename in the target's folder durable; the file is in place already, so a failure
// here is moot.
void syncFolderOf(const std::string& target) {
    const std::string folder = folderOf(target);
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}   // namespace

// ---- reader

RecordFileReader::RecordFileReader(const std::string& path, std::size_t recordSize)
    : recordSize_(recordSize) {
    // Looked at before it is opened, so that a device is not even opened; the open itself does
    // not wait for a pipe's writer, and what was opened is looked at again.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throwPathError(errno, path);
    if (!S_ISREG(st.st_mode)) throw FileError(typeError(st.st_mode));
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) throwPathError(errno, path);
    int code = 0;
    if (::fstat(fd_, &st) != 0)
        code = errno;
    else if (!S_ISREG(st.st_mode))
        code = typeError(st.st_mode);
    else if (const int flags = ::fcntl(fd_, F_GETFL);
             flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0)
        code = errno;
    if (code != 0) {
        ::close(fd_);
        fd_ = -1;
        throw FileError(code);
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
}

RecordFileReader::~RecordFileReader() {
    if (fd_ >= 0) ::close(fd_);
}

std::uint64_t RecordFileReader::byteSize() const {
    if (fd_ < 0) throw FileError(EBADF);
    return size_;
}

void RecordFileReader::seekRecord(std::uint64_t record) {
    if (fd_ < 0) throw FileError(EBADF);
    position_ = record * recordSize_;
}

void RecordFileReader::read(std::span<std::uint8_t> record) {
    if (fd_ < 0) throw FileError(EBADF);
    if (record.size() != recordSize_) throw FileError(EINVAL);
    std::size_t got = 0;
    while (got < record.size()) {
        const ssize_t n = ::pread(fd_, record.data() + got, record.size() - got,
                                  static_cast<off_t>(position_ + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            throwErrno();
        }
        if (n == 0) {
            position_ += got;
            throw FileError(FileError::ReadBeyondEnd);
        }
        got += static_cast<std::size_t>(n);
    }
    position_ += got;
}

std::vector<std::uint8_t> RecordFileReader::read() {
    std::vector<std::uint8_t> record(recordSize_);
    read(record);
    return record;
}

void RecordFileReader::close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) throwErrno();
}

// ---- writer

AtomicFileWriter::AtomicFileWriter(const std::string& target) : target_(target) {
    if (target.empty()) throw FileError(ENOENT);
    // Anything but "there is nothing of that name" is looked at, and every failure to look at
    // it is the error it is: nothing is written then.
    struct stat st {};
    bool exists = false;
    if (::lstat(target.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            // Through a symbolic link the file it points to is replaced (or created), not the
            // link, and only where the system itself follows the link: its own refusal (a link
            // in a shared folder under protected_symlinks, a loop) stands.
            exists = ::stat(target.c_str(), &st) == 0;
            if (!exists && errno != ENOENT) throwErrno();
            target_ = followLinks(target);
            struct stat resolved {};
            if (exists && (::stat(target_.c_str(), &resolved) != 0 || resolved.st_dev != st.st_dev ||
                           resolved.st_ino != st.st_ino))
                throw FileError(EAGAIN);   // the link changed while it was followed
        } else {
            exists = true;
        }
    } else if (errno != ENOENT) {
        throwPathError(errno, target);
    }
    if (exists) {
        if (!S_ISREG(st.st_mode)) throw FileError(typeError(st.st_mode));
        // A target that may not be written is refused, as replacing it would be.
        if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) throwErrno();
    }

    const std::string folder = folderOf(target_);
    std::string base = target_.substr(folder.size());
    if (base.size() > 200)   // the suffix must still fit in a file name
        base.resize(200);
    for (int attempt = 0;; ++attempt) {
        temporary_ = folder + "." + base + "." + std::to_string(::getpid()) + "." +
                     std::to_string(temporaryCounter++) + ".tmp";
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) break;
        if (errno != EEXIST || attempt > 100) {
            temporary_.clear();
            throwPathError(errno, target_);
        }
    }
    // The replacement keeps the permissions the user gave the earlier file.
    if (exists) ::fchmod(fd_, st.st_mode & 07777);
}

AtomicFileWriter::~AtomicFileWriter() {
    putBack();
    discard();
}

void AtomicFileWriter::discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

void AtomicFileWriter::putBack() noexcept {
    if (!replaced_) return;
    replaced_ = false;
    if (old_.empty())
        ::unlink(target_.c_str());
    else if (::rename(old_.c_str(), target_.c_str()) == 0)
        old_.clear();
}

// All of `bytes`, from `offset`, or appended when it is negative; a failure discards the file.
void AtomicFileWriter::put(std::span<const std::uint8_t> bytes, std::int64_t offset) {
    if (fd_ < 0) throw FileError(EBADF);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const void* from = bytes.data() + done;
        const std::size_t size = bytes.size() - done;
        const ssize_t n = offset < 0
                              ? ::write(fd_, from, size)
                              : ::pwrite(fd_, from, size, static_cast<off_t>(offset + std::int64_t(done)));
        if (n < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            discard();
            throw FileError(code);
        }
        done += static_cast<std::size_t>(n);
    }
}

void AtomicFileWriter::write(std::span<const std::uint8_t> bytes) {
    put(bytes, -1);
    written_ += bytes.size();
}

void AtomicFileWriter::rewrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (offset > written_ || bytes.size() > written_ - offset)
        throw FileError(EINVAL);   // only what is there: no hole, no growth
    put(bytes, static_cast<std::int64_t>(offset));
}

void AtomicFileWriter::finish() {
    if (temporary_.empty()) throw FileError(EBADF);
    if (fd_ < 0) return;   // finished before
    auto fail = [this](int code) {
        discard();
        throw FileError(code);
    };
    if (::fsync(fd_) != 0) fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) fail(errno);
}

void AtomicFileWriter::rename() {
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int code = errno;
        discard();
        throw FileError(code);
    }
    temporary_.clear();
}

void AtomicFileWriter::commit() {
    finish();
    rename();
    syncFolderOf(target_);
}

void AtomicFileWriter::commitKeepingOld() {
    finish();
    struct stat st {};
    if (::lstat(target_.c_str(), &st) == 0) {
        // A second name for the earlier file, so that the target never goes missing; where the
        // file system has no hard links, the earlier file is moved aside instead.
        old_ = temporary_.substr(0, temporary_.size() - 4) + ".old";
        bool moved = false;
        if (::link(target_.c_str(), old_.c_str()) != 0) {
            if (::rename(target_.c_str(), old_.c_str()) != 0) {
                const int code = errno;
                old_.clear();
                discard();
                throw FileError(code);
            }
            moved = true;
        }
        try {
            rename();
        } catch (const FileError&) {
            if (moved)
                ::rename(old_.c_str(), target_.c_str());
            else
                ::unlink(old_.c_str());
            old_.clear();
            throw;
        }
    } else if (errno != ENOENT) {
        const int code = errno;
        discard();
        throw FileError(code);
    } else {
        rename();
    }
    replaced_ = true;
    syncFolderOf(target_);
}

void AtomicFileWriter::keepNew() {
    replaced_ = false;
    if (!old_.empty()) ::unlink(old_.c_str());
    old_.clear();
}

}   // namespace platform
