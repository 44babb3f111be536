// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the companion reader as a file. What it reads must be what the program
// could have written: meters that play, one for each slot, in 1..255, and the text the writer
// makes of them reads back as the same contents (the whole of them, so that every section to
// come is held to it too). Given to records, it sets only the meters it names by slot and name,
// and nothing where it is passed over.
#include "ownpatterns/PreferredCompanion.h"

#include "platform/files/FileError.h"
#include "platform/files/ShortText.h"
#include "tests/support/Files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// In the program's temporary folder, which goes when the fuzzer ends. A new name for each
// input: QSettings takes a file of the same name, size and time for the one it has read.
std::string nextPath() {
    static unsigned count = 0;
    return testsupport::programFolder() + "/fuzz-" + std::to_string(count++) + ".prf";
}

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

std::optional<CompanionContents> read(const std::string& path) {
    try {
        return readCompanionFile(path);
    } catch (const platform::FileError& error) {
        if (error.code() != platform::FileError::InvalidFormat) std::abort();
        return std::nullopt;
    }
}

void checkMeters(const CompanionContents& contents) {
    int last = 0;
    for (const CompanionContents::Meter& m : contents.meters) {
        if (m.slot <= last || m.slot > PreferredPatterns::Capacity || !IsPlayableMeter(m.meter)) std::abort();
        last = m.slot;
    }
}

// Two records named as the companion's first two meters would name them.
void checkGivenToRecords(const std::string& preferred, const std::optional<CompanionContents>& contents) {
    std::vector<TPreferred> entries(2);
    entries[0].Name = "Sechs";
    entries[1].Name = "Vier";
    const std::string digest = recordsDigest({});
    Song song;
    const std::optional<std::string> problem = readCompanion(preferred, digest, entries, &song);
    const bool taken = contents && (!contents->recordsDigest || *contents->recordsDigest == digest);
    // Taken, it may still tell of its song (damaged, or naming records that are not these).
    const bool songSpeaks = taken && (contents->songDamaged || contents->song);
    if (!taken && !problem) std::abort();
    if (taken && problem && !songSpeaks) std::abort();
    if (!taken && !song.Entries.empty()) std::abort();
    if (taken && contents->song && song.Entries.size() > contents->song->entries.size()) std::abort();
    for (std::size_t k = 0; k < entries.size(); ++k) {
        Meter expected{};
        if (taken)
            for (const CompanionContents::Meter& m : contents->meters)
                if (std::size_t(m.slot) == k + 1 &&
                    m.name == QString::fromStdString(platform::fromShortText(entries[k].Name)))
                    expected = m.meter;
        if (!(entries[k].Meter == expected)) std::abort();
    }
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string preferred = nextPath();
    const std::string path = companionPath(preferred);
    writeFile(path, data, size);
    const std::optional<CompanionContents> contents = read(path);
    checkGivenToRecords(preferred, contents);
    std::filesystem::remove(path);
    if (!contents) return 0;
    checkMeters(*contents);

    const std::string again = companionPath(nextPath());
    // A damaged song section is not written again: what comes back has none.
    CompanionContents expected = *contents;
    expected.songDamaged = false;
    const std::vector<std::uint8_t> text = companionText(again, expected);
    writeFile(again, text.data(), text.size());
    const std::optional<CompanionContents> back = read(again);
    std::filesystem::remove(again);
    if (back != expected) std::abort();
    return 0;
}
