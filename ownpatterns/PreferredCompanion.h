// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an own pattern holds beyond its 288-byte record (its meter), kept beside the own-pattern
// file NAME.prf in NAME.prf.beatloom: an INI file with a group for each record that is not in
// plain 4/4, named by the record's number and holding its name. The .prf stays as every reader
// of it knows it; a record the companion does not name, with another name, or a file without a
// companion is in 4/4.
//
// The companion names the records it was written for by the SHA-256 of the .prf's bytes: one
// beside other records (the program stopped between writing the two, or another program wrote
// the .prf since) is passed over with a message. A companion from before it kept the digest has
// only the names to go by, and is taken as it is.
//
// The song of the own patterns is its section [Song]: the entries by record number and name,
// their repeats and fills, and the end choice. Entries whose record is gone or has another name
// are dropped on load, with a message; a section that cannot be read loads no song, and the
// meters still load. A fill that is gone or renamed is dropped from its entry.
#include "PreferredPatterns.h"
#include "engine/Song.h"
#include "platform/files/RecordFile.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

std::string companionPath(const std::string& preferredPath);

// The digest of a .prf's bytes as its companion keeps it: SHA-256, in lowercase hex.
std::string recordsDigest(std::span<const std::uint8_t> bytes);

// All a companion holds, read and written whole.
struct CompanionContents {
    struct Meter {
        int slot = 0;   // the record's number, 1..
        QString name;   // the record's name when it was written
        ::Meter meter;
        bool operator==(const Meter&) const = default;
    };
    struct SongEntry {
        int record = 1;
        QString name;   // the record's name when it was written
        int repeats = 1;
        int fill = 0;   // 0: none
        QString fillName;
        bool operator==(const SongEntry&) const = default;
    };
    struct StoredSong {
        std::vector<SongEntry> entries;
        bool stopAtEnd = false;
        bool operator==(const StoredSong&) const = default;
    };
    std::optional<std::string> recordsDigest;   // none in a companion from before it was kept
    std::vector<Meter> meters;                  // by slot, only meters that can play
    std::optional<StoredSong> song;             // none: no section [Song]
    bool songDamaged = false;                   // a section [Song] that cannot be read
    bool operator==(const CompanionContents&) const = default;
};

// The companion of the table's entries and their song, for a .prf of `records`.
CompanionContents companionOf(const PreferredPatterns& table, std::span<const std::uint8_t> records,
                              const Song& song = {});
// The file's bytes for `contents`; made through a scratch file beside `path`. Throws
// platform::FileError.
std::vector<std::uint8_t> companionText(const std::string& path, const CompanionContents& contents);
// The companion at `path`, nothing where there is none. One that cannot be read or is damaged
// in any part throws platform::FileError(InvalidFormat).
std::optional<CompanionContents> readCompanionFile(const std::string& path);

// The companion of the table's entries, written beside its target and finished (flushed and
// closed) before either file of the pair moves. commit() renames it over the target, keeping the
// earlier one aside, which goes back unless settle() follows: the .prf is replaced in between.
// With every entry in 4/4 and no song there is none, and settle() removes an earlier one, which
// would speak of records that are no more. Throws platform::FileError.
class CompanionWriter {
public:
    CompanionWriter(const std::string& preferredPath, const PreferredPatterns& table,
                    std::span<const std::uint8_t> records, const Song& song = {});
    void finish();
    void commit();
    void settle();

private:
    std::string path_;
    std::unique_ptr<platform::AtomicFileWriter> file_;
};

// Gives the entries read from `preferredPath`, whose bytes have the digest `digest`, the meters
// that its companion holds for them. A companion that cannot be read, is damaged or was written
// for other records is passed over whole: the entries stay in 4/4 and the text for the user
// comes back. `song`, when given, becomes the companion's song (none: empty), without the
// entries of records that are gone or renamed; the text says which.
std::optional<std::string> readCompanion(const std::string& preferredPath, const std::string& digest,
                                         std::vector<TPreferred>& entries, Song* song = nullptr);

std::string damagedCompanionText(const std::string& companion);
std::string otherRecordsCompanionText(const std::string& companion);
std::string damagedSongText(const std::string& companion);
// `names`: the own patterns of the dropped entries, as the song named them.
std::string songRecordsGoneText(const QStringList& names);
