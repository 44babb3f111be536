// SPDX-License-Identifier: GPL-3.0-or-later
#include "PatternLibrary.h"

#include "platform/files/DataFolders.h"
#include "platform/files/FileError.h"
#include "platform/files/RecordFile.h"

#include <QCoreApplication>
#include <QString>

#include <sys/stat.h>
#include <cerrno>

std::string patternIndexName(uint16_t index) { return std::to_string(index); }

PatternLoadResult loadPatternLibrary(const std::string& fileName, PatternTable& table) {
    // Read-only, so a library marked read-only still loads.
    platform::RecordFileReader file(fileName, PatternRecordSize);
    PatternLoadResult result;
    // The slot limit keeps the index inside the table when the file goes on past 256 records.
    while (!file.eof() && result.loaded < PatternSlots) {
        uint8_t record[PatternRecordSize];
        file.read(record);
        auto pattern = std::make_unique<TPattern>();
        // Low byte first: the bytes 0x11 0x01 give 0x0111, bits 0, 4 and 8, so steps 1, 5 and 9
        // sound.
        pattern->Mask = static_cast<uint16_t>(record[0] | (record[1] << 8));
        pattern->Name = patternIndexName(static_cast<uint16_t>(result.loaded));
        table[result.loaded] = std::move(pattern);
        ++result.loaded;
    }
    const uint64_t size = file.byteSize();
    // Adding 1 rounds up, so a lone last byte counts as a record: 5 bytes left give (5 + 1) / 2 =
    // 3. The test before it keeps the unsigned subtraction from wrapping.
    if (file.bytePosition() < size) result.leftOut = (size - file.bytePosition() + 1) / PatternRecordSize;
    file.close();
    return result;
}

std::string locatePatternLibrary(const std::string& fileName) {
    struct stat st {};
    // lstat does not follow links, so a dangling link counts as present. Any error but ENOENT also
    // keeps the bare name, so that opening it reports the problem instead of another folder's
    // library silently taking its place.
    if (::lstat(fileName.c_str(), &st) == 0 || errno != ENOENT) return fileName;
    for (const std::string& folder : platform::installedDataFolders()) {
        const std::string path = folder + "/" + fileName;
        // ENOTDIR means that part of the folder's path is a plain file; the search goes on as for
        // a missing folder.
        if (::lstat(path.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR)) return path;
    }
    return fileName;
}

PatternLoadResult loadInstalledPatternLibrary(const std::string& fileName, PatternTable& table) {
    const std::string path = locatePatternLibrary(fileName);
    try {
        PatternLoadResult result = loadPatternLibrary(path, table);
        result.path = path;
        return result;
    } catch (const platform::FileError& error) {
        // The error code is kept for callers that test it; only the text gains the path.
        throw platform::FileError(
            error.code(), "Die Pattern-Datei \"" + path + "\" kann nicht geladen werden: " + error.what());
    }
}

const TPattern* patternAt(const PatternTable& table, int selectorIndex, int count) {
    // A slot inside both limits can still be empty, and then the result is nullptr too.
    if (selectorIndex < 0 || selectorIndex >= count || selectorIndex >= PatternSlots) return nullptr;
    return table[selectorIndex].get();
}

std::string leftOutNotice(const std::string& fileName, const PatternLoadResult& result) {
    // The three texts go into one arg() call, which replaces all markers in a single pass, so a
    // "%2" within the file name stays as it is.
    return QCoreApplication::translate(
               "PatternLibrary",
               "Die Datei \"%1\" enthält mehr Pattern, als die Liste fasst. Die ersten "
               "%2 wurden geladen, die übrigen %3 wurden ausgelassen.")
        .arg(QString::fromStdString(fileName), QString::number(result.loaded),
             QString::number(result.leftOut))
        .toStdString();
}
