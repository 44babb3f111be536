// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The own-pattern file: one 288-byte record per entry, in list order, no header.
#include "PreferredPatterns.h"
#include "engine/Song.h"

#include <exception>
#include <string>
#include <vector>

// Writes every entry of the table to `path` and its companion with the meters and the song
// (PreferredCompanion.h), replacing either only once both are on the disk; where the second
// cannot replace its target, the first goes back. Throws platform::FileError.
void writePreferredFile(const std::string& path, const PreferredPatterns& table, const Song& song = {});

struct PreferredFileContents {
    std::vector<TPreferred> entries;   // the whole records read, at most the table's capacity
    bool leftOut = false;              // the file holds more records than the table takes
    std::exception_ptr failure;        // a read that failed after the file was opened
    std::string recordsDigest;         // of the records read, as a companion keeps it
};

// The text for a file with a record that is plainly no own pattern (see holdsOwnPattern).
std::string damagedRecordText(std::size_t record);

// Reads the records of `path`, each in 4/4 (readCompanion gives them their meters). A file that
// cannot be opened throws platform::FileError; a failure after that (a record cut short, or one
// that is plainly no own pattern) comes back in `failure` with the records before it.
PreferredFileContents readPreferredFile(const std::string& path,
                                        std::size_t maxEntries = PreferredPatterns::Capacity);
