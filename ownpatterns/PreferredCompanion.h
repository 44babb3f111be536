// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an own pattern holds beyond its 288-byte record (its meter), kept beside the own-pattern
// file NAME.prf in NAME.prf.beatloom: an INI file with a group for each record that is not in
// plain 4/4, named by the record's number and holding its name. The .prf stays as every reader
// of it knows it; a record the companion does not name, with another name, or a file without a
// companion is in 4/4.
#include "PreferredPatterns.h"
#include "platform/files/RecordFile.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

std::string companionPath(const std::string& preferredPath);

// The companion of the table's entries, written beside its target. commit() renames it over the
// target; with every entry in 4/4 there is none, and removeUnneeded() removes an earlier one,
// which would speak of records that are no more. Throws platform::FileError.
class CompanionWriter {
public:
    CompanionWriter(const std::string& preferredPath, const TPreferredPatterns& table);
    void commit();
    void removeUnneeded();

private:
    std::string path_;
    std::unique_ptr<platform::AtomicFileWriter> file_;
};

// Gives the entries read from `preferredPath` the meters that its companion holds for them. A
// companion that cannot be read or is damaged is passed over whole: the entries stay in 4/4
// and the text for the user comes back.
std::optional<std::string> readCompanion(const std::string& preferredPath, std::vector<TPreferred>& entries);

std::string damagedCompanionText(const std::string& companion);
