// SPDX-License-Identifier: GPL-3.0-or-later
#include "PreferredFile.h"

#include "PreferredCompanion.h"
#include "PreferredRecord.h"
#include "platform/files/FileError.h"
#include "platform/files/RecordFile.h"

void writePreferredFile(const std::string& path, const TPreferredPatterns& table) {
    platform::AtomicFileWriter file(path);
    for (int slot = 1; slot <= table.count(); ++slot) file.write(encodePreferred(*table[slot]));
    // Both on the disk before either replaces its target, the companion first: where it fails,
    // the pair stays as it was. Where the file fails after it, the new companion names records
    // the old file does not hold by their names, and they stay in 4/4.
    CompanionWriter companion(path, table);
    companion.commit();
    file.commit();
    companion.removeUnneeded();
}

std::string damagedRecordText(std::size_t record) {
    return "Keine Datei mit eigenen Pattern, oder sie ist beschädigt: Datensatz " + std::to_string(record) +
           " ist kein eigenes Pattern";
}

PreferredFileContents readPreferredFile(const std::string& path, std::size_t maxEntries) {
    platform::RecordFileReader file(path, PreferredRecordSize);
    PreferredFileContents contents;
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
        }
        file.close();
    } catch (const platform::FileError&) {
        contents.failure = std::current_exception();
    }
    return contents;
}
