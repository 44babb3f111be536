// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The three pattern libraries: files of 16-bit little-endian step masks, one record per
// pattern, read once at start-up into tables of 256 slots.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

class TPattern {
public:
    std::string Name;    // short text: the decimal record number ("0", "1", ...)
    uint16_t Mask = 0;   // bit n set: the row sounds on step n + 1
};

constexpr int PatternSlots = 256;
constexpr int PatternRecordSize = 2;

using PatternTable = std::array<std::unique_ptr<TPattern>, PatternSlots>;

inline constexpr const char HiHatLibraryFile[] = "HiHat.Pat";
inline constexpr const char SnareLibraryFile[] = "Snare.Pat";
inline constexpr const char BassDrumLibraryFile[] = "BassDrum.Pat";

// Decimal digits without sign or leading zeros: "0", "7", "255".
std::string patternIndexName(uint16_t index);

struct PatternLoadResult {
    int loaded = 0;         // records stored in slots 0 .. loaded - 1
    uint64_t leftOut = 0;   // records after the 256th, not loaded (a cut-off last byte counts)
    std::string path;       // the file read
};

// Reads the library file `fileName` (opened read-only) record by record into the table.
// Throws platform::FileError at the failing operation; the records read before stay in the
// table, so a caller adds selector items only after this returns.
PatternLoadResult loadPatternLibrary(const std::string& fileName, PatternTable& table);

// Where the library `fileName` is read from: the bare name when the working directory holds
// anything of that name (also what cannot be read, which is then reported), else the first
// installed data folder that holds it (platform/DataFolders.h), else the bare name again.
std::string locatePatternLibrary(const std::string& fileName);

// Start-up's loading of a library: located as above and read; the error of a file that cannot
// be read names the file.
PatternLoadResult loadInstalledPatternLibrary(const std::string& fileName, PatternTable& table);

// The slot a selector's item index stands for; nullptr when no item is selected or the index
// lies outside the `count` items the selector holds.
const TPattern* patternAt(const PatternTable& table, int selectorIndex, int count);

// The notice for a library that holds more records than the table has slots.
std::string leftOutNotice(const std::string& fileName, const PatternLoadResult& result);
