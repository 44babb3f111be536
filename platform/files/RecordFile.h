// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files of fixed-size records, as the run time's typed files: a reader that opens a file
// read-only and tests the end by byte position, and a writer that builds the new file beside its
// target and puts it in place only when it is complete. Every failure is a FileError.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

class RecordFileReader {
public:
    // Opens `path` for reading; a folder is refused like an unreadable file.
    RecordFileReader(const std::string& path, std::size_t recordSize);
    ~RecordFileReader();
    RecordFileReader(const RecordFileReader&) = delete;
    RecordFileReader& operator=(const RecordFileReader&) = delete;

    std::size_t recordSize() const { return recordSize_; }
    // The file's size when it was opened: it is read once, start to end, and nothing writes it
    // meanwhile, so the end test needs no call to the system.
    std::uint64_t byteSize() const;
    std::uint64_t bytePosition() const { return position_; }
    bool eof() const { return position_ >= byteSize(); }

    void seekRecord(std::uint64_t record);
    // Reads the next record; one that the end of the file cuts short is ReadBeyondEnd.
    void read(std::span<std::uint8_t> record);
    std::vector<std::uint8_t> read();
    void close();   // reports a failing close; the destructor closes quietly

private:
    int fd_ = -1;
    std::size_t recordSize_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
};

class AtomicFileWriter {
public:
    // Creates a new file beside `target`; the target itself is not touched until commit().
    explicit AtomicFileWriter(const std::string& target);
    ~AtomicFileWriter();   // without commit() the new file is removed and the target stays
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(std::span<const std::uint8_t> bytes);
    void writeByte(std::uint8_t byte) { write(std::span<const std::uint8_t>(&byte, 1)); }
    // Overwrites bytes written before, from `offset`: a header whose sizes are known only once
    // the rest has been written.
    void rewrite(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Flushes the new file to the disk and closes it; nothing more is written, commit() only
    // renames it. Two files that replace theirs together are both finished before either moves.
    void finish();
    // Finishes the new file and renames it over the target.
    void commit();
    // As commit(), keeping the target's earlier file aside: until keepNew(), the destructor puts
    // it back (or removes the new file where there was none), so that the first of two files
    // replaced one after the other goes back when the second fails.
    void commitKeepingOld();
    void keepNew();

    const std::string& target() const { return target_; }

private:
    void discard() noexcept;
    void putBack() noexcept;
    void put(std::span<const std::uint8_t> bytes, std::int64_t offset);
    void rename();

    std::string target_;
    std::string temporary_;
    std::string old_;         // the earlier file aside, after commitKeepingOld()
    bool replaced_ = false;   // committed, the earlier file not yet let go
    int fd_ = -1;
    std::uint64_t written_ = 0;
};

}   // namespace platform
