// SPDX-License-Identifier: GPL-3.0-or-later
#include "PreferredCompanion.h"

#include "look/ProgramSettings.h"
#include "platform/files/FileError.h"
#include "platform/files/ShortText.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

// Turns the meters and the song of an own-pattern table into INI text, and applies such text to
// entries read back from disk. On saving, companionOf gathers the contents, companionText has
// QSettings write them, and CompanionWriter puts them in place through its constructor, finish,
// commit and settle, in that order. On loading, readCompanion takes the checked contents from
// readCompanionFile and compares digest and names before it changes an entry. Both directions
// share the key names below, so a key has to stay as it is for files already written to be
// understood.
constexpr int CompanionFormat = 1;

// A key that companions from before it lack; readers that know only the meters pass over it.
constexpr char DigestKey[] = "sha256";
constexpr char FormatKey[] = "format";
constexpr char NameKey[] = "name";
constexpr char StepsKey[] = "steps";
constexpr char UnitKey[] = "unit";
constexpr char TripletsKey[] = "triplets";
// The song's section; the records' groups are numbers, so it is never one of them.
constexpr char SongGroup[] = "Song";
constexpr char SongEntriesKey[] = "entries";
constexpr char SongStopKey[] = "stop";
constexpr char RecordKey[] = "record";
constexpr char RepeatsKey[] = "repeats";
constexpr char FillKey[] = "fill";
constexpr char FillNameKey[] = "fillname";

// Used both for writing names and for comparing them on load, so the two sides go through the same
// conversion and an unchanged name compares equal.
QString nameOf(const TPreferred& entry) {
    return QString::fromStdString(platform::fromShortText(entry.Name));
}

[[noreturn]] void damaged() { throw platform::FileError(platform::FileError::InvalidFormat); }

// The section [Song], nothing where any of it is damaged.
std::optional<CompanionContents::StoredSong> readSong(QSettings& ini) {
    ini.beginGroup(SongGroup);
    CompanionContents::StoredSong song;
    const auto stop = storedFlag(ini, SongStopKey);
    // The stored count is what reveals a lost entry: with entries=3 and only the groups 1 and 2
    // left, the sizes differ and the song is refused.
    const auto count = storedNumber(ini, SongEntriesKey, 0, 99999);
    bool good = stop && count;
    // Each entry exactly once, numbered from 1, and nothing else in the section.
    good = good && ini.childGroups().size() == *count && ini.childKeys().size() == 2;
    // The size alone does not prove the numbering. With entries=2 and the groups 1 and 3 the sizes
    // agree, but the pass for 2 finds no record and ends the loop.
    for (int n = 1; good && n <= *count; ++n) {
        ini.beginGroup(QString::number(n));
        const auto record = storedNumber(ini, RecordKey, 1, PreferredPatterns::Capacity);
        const auto repeats = storedNumber(ini, RepeatsKey, MinSongRepeats, MaxSongRepeats);
        const auto fill = storedNumber(ini, FillKey, 0, PreferredPatterns::Capacity);
        // A fill name is demanded only for a fill other than 0, since companionText writes none
        // otherwise.
        good = record && repeats && fill && ini.contains(NameKey) &&
               (*fill == 0 || ini.contains(FillNameKey));
        if (good)
            song.entries.push_back({*record, ini.value(NameKey).toString(), *repeats, *fill,
                                    *fill ? ini.value(FillNameKey).toString() : QString()});
        // Reached for a bad entry too: each beginGroup needs its endGroup, or the caller would go
        // on reading the meter groups under the wrong prefix.
        ini.endGroup();
    }
    ini.endGroup();
    if (!good) return std::nullopt;
    song.stopAtEnd = *stop;
    return song;
}

}   // namespace

std::string companionPath(const std::string& preferredPath) { return preferredPath + ".beatloom"; }

std::string recordsDigest(std::span<const std::uint8_t> bytes) {
    // fromRawData copies nothing, so the array borrows the caller's bytes; that holds because the
    // hash is finished before this function returns.
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<qsizetype>(bytes.size()));
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().toStdString();
}

std::string damagedCompanionText(const std::string& companion) {
    return QCoreApplication::translate(
               "PreferredCompanion",
               "Die Taktarten der eigenen Pattern in %1 sind nicht lesbar oder "
               "beschädigt und wurden übergangen: die Pattern sind im 4/4-Takt geladen.")
        .arg(QString::fromStdString(companion))
        .toStdString();
}

std::string otherRecordsCompanionText(const std::string& companion) {
    return QCoreApplication::translate(
               "PreferredCompanion",
               "Die Taktarten der eigenen Pattern in %1 gehören zu einer anderen "
               "Fassung der Datei und wurden übergangen: die Pattern sind im 4/4-Takt "
               "geladen.")
        .arg(QString::fromStdString(companion))
        .toStdString();
}

std::string damagedSongText(const std::string& companion) {
    return QCoreApplication::translate("PreferredCompanion",
                                       "Der Song in %1 ist nicht lesbar oder beschädigt und wurde nicht "
                                       "geladen; die eigenen Pattern sind geladen.")
        .arg(QString::fromStdString(companion))
        .toStdString();
}

std::string songRecordsGoneText(const QStringList& names) {
    return QCoreApplication::translate("PreferredCompanion",
                                       "Der Song nennt eigene Pattern, die es nicht mehr gibt oder die "
                                       "umbenannt wurden: %1. Diese Einträge wurden aus dem Song entfernt.")
        .arg(names.join(QStringLiteral(", ")))
        .toStdString();
}

CompanionContents companionOf(const PreferredPatterns& table, std::span<const std::uint8_t> records,
                              const Song& song) {
    CompanionContents contents;
    contents.recordsDigest = recordsDigest(records);
    for (int slot = 1; slot <= table.count(); ++slot) {
        const TPreferred& entry = *table[slot];
        // A record left out here is one with the default meter, which is what its entry keeps when
        // readCompanion finds no group for it.
        if (!(entry.Meter == Meter{})) contents.meters.push_back({slot, nameOf(entry), entry.Meter});
    }
    // An empty song leaves the optional unset, so no section is written and its end choice is not
    // kept.
    if (song.Entries.empty()) return contents;
    contents.song = CompanionContents::StoredSong{};
    CompanionContents::StoredSong& stored = *contents.song;
    stored.stopAtEnd = song.StopAtEnd;
    for (const SongEntry& e : song.Entries) {
        const TPreferred* record = table[e.Record];
        if (!record) continue;   // no own pattern to name
        // The table gives null for 0 as for any number outside its slots, so an entry without a
        // fill and one whose fill has no record are both stored as fill 0 with an empty name.
        const TPreferred* fill = table[e.Fill];
        stored.entries.push_back(
            {e.Record, nameOf(*record), e.Repeats, fill ? e.Fill : 0, fill ? nameOf(*fill) : QString()});
    }
    return contents;
}

// QSettings writes the INI text to a scratch file beside the target, from where it goes into the
// file that replaces the target whole.
std::vector<std::uint8_t> companionText(const std::string& path, const CompanionContents& contents) {
    QTemporaryFile scratch(QString::fromStdString(path) + QStringLiteral(".XXXXXX"));
    if (!scratch.open()) throw platform::FileError(EIO);
    // Closed but not deleted: the scratch file lasts as long as this object, and QSettings opens
    // it by its name.
    scratch.close();
    {
        QSettings ini(scratch.fileName(), QSettings::IniFormat);
        ini.setValue(FormatKey, CompanionFormat);
        if (contents.recordsDigest) ini.setValue(DigestKey, QString::fromStdString(*contents.recordsDigest));
        for (const CompanionContents::Meter& m : contents.meters) {
            ini.beginGroup(QString::number(m.slot));
            ini.setValue(NameKey, m.name);
            ini.setValue(StepsKey, int(m.meter.Steps));
            ini.setValue(UnitKey, int(m.meter.Unit));
            ini.setValue(TripletsKey, m.meter.Triplets);
            ini.endGroup();
        }
        if (contents.song) {
            ini.beginGroup(SongGroup);
            ini.setValue(SongStopKey, contents.song->stopAtEnd);
            // Written from the same list as the groups below, because readSong refuses a section
            // whose count and groups differ.
            ini.setValue(SongEntriesKey, int(contents.song->entries.size()));
            int n = 0;
            for (const CompanionContents::SongEntry& e : contents.song->entries) {
                ini.beginGroup(QString::number(++n));
                ini.setValue(RecordKey, e.record);
                ini.setValue(NameKey, e.name);
                ini.setValue(RepeatsKey, e.repeats);
                ini.setValue(FillKey, e.fill);
                if (e.fill != 0) ini.setValue(FillNameKey, e.fillName);
                ini.endGroup();
            }
            ini.endGroup();
        }
        // Written out here rather than by the destructor, which could not report a failure:
        // status() is only telling once the sync has been tried.
        ini.sync();
        if (ini.status() != QSettings::NoError) throw platform::FileError(EIO);
    }
    // Opened afresh by name, because QSettings may have put a new file in the scratch file's place
    // while syncing.
    QFile written(scratch.fileName());
    if (!written.open(QIODevice::ReadOnly)) throw platform::FileError(EIO);
    const QByteArray bytes = written.readAll();
    return {bytes.begin(), bytes.end()};
}

std::optional<CompanionContents> readCompanionFile(const std::string& path) {
    const QString file = QString::fromStdString(path);
    // A missing companion is an ordinary case and gives nothing, whereas something at the path
    // that is no readable file, such as a folder, counts as damage on the next line.
    if (!QFileInfo::exists(file)) return std::nullopt;
    if (!QFileInfo(file).isFile() || !QFileInfo(file).isReadable()) damaged();
    // QSettings keeps what it parsed of a file by the file's name, and tells of damage only when
    // it parses: a copy under a name of its own is parsed each time.
    QFile original(file);
    QTemporaryFile copy;
    if (!original.open(QIODevice::ReadOnly) || !copy.open()) damaged();
    const QByteArray bytes = original.readAll();
    // The flush matters because QSettings reads the copy through its name, not through this
    // object, and would miss bytes still in the buffer.
    if (original.error() != QFileDevice::NoError || copy.write(bytes) != bytes.size() || !copy.flush())
        damaged();
    QSettings ini(copy.fileName(), QSettings::IniFormat);
    // The same bound twice admits exactly the current format: a file without the key or with
    // format 2 is refused before any group is looked at.
    if (ini.status() != QSettings::NoError ||
        storedNumber(ini, FormatKey, CompanionFormat, CompanionFormat) == std::nullopt)
        damaged();

    CompanionContents contents;
    if (ini.contains(DigestKey)) contents.recordsDigest = ini.value(DigestKey).toString().toStdString();
    for (const QString& group : ini.childGroups()) {
        if (group == QLatin1String(SongGroup)) {
            contents.song = readSong(ini);
            // Damage in the song is only noted, so the loop goes on and the meters survive it;
            // damage in a record's group throws and gives up the whole file.
            contents.songDamaged = !contents.song;
            continue;
        }
        bool ok = false;
        const int slot = group.toInt(&ok);
        // The number may exceed the entries at hand, which are not known here; readCompanion
        // passes over such slots.
        if (!ok || slot < 1 || slot > PreferredPatterns::Capacity) damaged();
        ini.beginGroup(group);
        const auto steps = storedNumber(ini, StepsKey, MinBarSteps, MaxBarSteps);
        const auto unit = storedNumber(ini, UnitKey, 4, 16);
        const auto triplets = storedFlag(ini, TripletsKey);
        const QString name = ini.value(NameKey).toString();
        const bool hasName = ini.contains(NameKey);
        ini.endGroup();
        // The fallbacks only let the meter be built before the check; a missing value is refused
        // on the next line, so no 0 gets into the contents.
        const Meter meter{static_cast<int8_t>(steps.value_or(0)), static_cast<int8_t>(unit.value_or(0)),
                          triplets.value_or(false)};
        if (!steps || !unit || !triplets || !hasName || !IsPlayableMeter(meter)) damaged();
        contents.meters.push_back({slot, name, meter});
    }
    // Groups "1" and "01" are the same record: the later one holds, as it always did.
    std::stable_sort(contents.meters.begin(), contents.meters.end(),
                     [](const auto& a, const auto& b) { return a.slot < b.slot; });
    std::vector<CompanionContents::Meter> bySlot;
    for (CompanionContents::Meter& m : contents.meters) {
        // The sort is stable, so equal slots keep their order in the file's group list: slots 1,
        // 1, 3 become 1, 3, with the second 1 kept.
        if (!bySlot.empty() && bySlot.back().slot == m.slot) bySlot.pop_back();
        bySlot.push_back(std::move(m));
    }
    contents.meters = std::move(bySlot);
    return contents;
}

CompanionWriter::CompanionWriter(const std::string& preferredPath, const PreferredPatterns& table,
                                 std::span<const std::uint8_t> records, const Song& song)
    : path_(companionPath(preferredPath)) {
    const CompanionContents contents = companionOf(table, records, song);
    // Without a file_, finish and commit do nothing and settle takes the branch that removes an
    // earlier companion.
    if (contents.meters.empty() && !contents.song) return;
    // Opened first: a folder that takes no file says so with the system's own reason.
    file_ = std::make_unique<platform::AtomicFileWriter>(path_);
    file_->write(companionText(path_, contents));
}

void CompanionWriter::finish() {
    if (file_) file_->finish();
}

void CompanionWriter::commit() {
    if (file_) file_->commitKeepingOld();
}

// Has to come after the records are in place: until then the earlier companion may still be needed
// beside the earlier records.
void CompanionWriter::settle() {
    if (file_) {
        file_->keepNew();
        return;
    }
    std::error_code error;
    // symlink_status does not follow links, so a link or a folder at the path is left alone. The
    // error_code forms do not throw, so a failed removal does not make a save fail whose records
    // are already replaced.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path_, error)))
        std::filesystem::remove(path_, error);
}

std::optional<std::string> readCompanion(const std::string& preferredPath, const std::string& digest,
                                         std::vector<TPreferred>& entries, Song* song) {
    const std::string path = companionPath(preferredPath);
    // Emptied before anything can return, so the caller never keeps the song of a previous file,
    // whatever becomes of this companion.
    if (song) *song = {};
    std::optional<CompanionContents> contents;
    try {
        contents = readCompanionFile(path);
    } catch (const platform::FileError&) {
        return damagedCompanionText(path);
    }
    if (!contents) return std::nullopt;
    // Compared before the first entry is touched, so a companion of other records changes nothing.
    // Without a stored digest the names alone decide.
    if (contents->recordsDigest && *contents->recordsDigest != digest) return otherRecordsCompanionText(path);
    // A record the companion names by another name is not the one it was written for.
    for (const CompanionContents::Meter& m : contents->meters)
        if (std::size_t(m.slot) <= entries.size() && nameOf(entries[std::size_t(m.slot) - 1]) == m.name)
            entries[std::size_t(m.slot) - 1].Meter = m.meter;
    // Checked only after the meters are set, as the text tells the user that the patterns are
    // loaded.
    if (contents->songDamaged) return damagedSongText(path);
    if (!song || !contents->song) return std::nullopt;
    // The same test for the song's records: by number and name, else the entry goes.
    const auto names = [&](int record, const QString& name) {
        return record >= 1 && std::size_t(record) <= entries.size() &&
               nameOf(entries[std::size_t(record) - 1]) == name;
    };
    QStringList gone;
    song->StopAtEnd = contents->song->stopAtEnd;
    for (const CompanionContents::SongEntry& e : contents->song->entries) {
        const bool record = names(e.record, e.name);
        const bool fill = e.fill == 0 || names(e.fill, e.fillName);
        // If an entry names record 3 as "A" and the third record is now called "B", "A" is listed
        // and the entry dropped. contains() lists a name once however many entries use it.
        if (!record && !gone.contains(e.name)) gone.push_back(e.name);
        if (!fill && !gone.contains(e.fillName)) gone.push_back(e.fillName);
        // A fill that is gone leaves its entry without one, as deleting it does.
        if (record) song->Entries.push_back({e.record, e.repeats, fill ? e.fill : 0});
    }
    if (!gone.isEmpty()) return songRecordsGoneText(gone);
    return std::nullopt;
}
