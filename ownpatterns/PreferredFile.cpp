// SPDX-License-Identifier: GPL-3.0-or-later
#include "PreferredFile.h"

#include "PreferredCompanion.h"
#include "PreferredRecord.h"
#include "platform/files/FileError.h"
#include "platform/files/RecordFile.h"

#include <QCoreApplication>
#include <QString>

void writePreferredFile(const std::string& path, const PreferredPatterns& table, const Song& song) {
    std::vector<std::uint8_t> records;
    records.reserve(std::size_t(table.count()) * PreferredRecordSize);
    for (int slot = 1; slot <= table.count(); ++slot) {
        const PreferredRecord record = encodePreferred(*table[slot]);
        records.insert(records.end(), record.begin(), record.end());
    }
    platform::AtomicFileWriter file(path);
    file.write(records);
    CompanionWriter companion(path, table, records, song);
    // Both on the disk before either replaces its target. The companion goes first and its
    // predecessor comes back should the records fail to follow; where the program stops in
    // between, the new companion names other records than the old file's and is passed over.
    file.finish();
    companion.finish();
    companion.commit();
    file.commit();
    companion.settle();
}

std::string damagedRecordText(std::size_t record) {
    return QCoreApplication::translate(
               "PreferredFile",
               "Keine Datei mit eigenen Pattern, oder sie ist beschädigt: Datensatz %1 "
               "ist kein eigenes Pattern")
        .arg(record)
        .toStdString();
}

PreferredFileContents readPreferredFile(const std::string& path, std::size_t maxEntries) {
    platform::RecordFileReader file(path, PreferredRecordSize);
    PreferredFileContents contents;
    std::vector<std::uint8_t> records;
    try {
        file.seekRecord(0);
        PreferredRecord record;
        while (!file.eof()) {
            if (contents.entries.size() == maxEntries) {
                contents.leftOut = true;
                break;
            }
            file.read(record);
            if (!holdsOwnPattern(record))
                throw platform::FileError(platform::FileError::InvalidFormat,
                                          damagedRecordText(contents.entries.size() + 1));
            contents.entries.push_back(decodePreferred(record));
            records.insert(records.end(), record.begin(), record.end());
        }
        file.close();
        contents.recordsDigest = recordsDigest(records);
    } catch (const platform::FileError&) {
        contents.failure = std::current_exception();
    }
    return contents;
}
