// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the own-pattern reader as a file, and checks that every whole record
// it returns writes back as the same bytes where the record has meaning.
#include "ownpatterns/PreferredFile.h"
#include "ownpatterns/PreferredRecord.h"

#include "tests/support/Files.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// In the program's temporary folder, which goes when the fuzzer ends.
const std::string scratch = testsupport::programFolder() + "/fuzz.prf";

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(scratch.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    const PreferredFileContents contents = readPreferredFile(scratch, 4);
    const std::size_t whole = size / PreferredRecordSize;
    const std::size_t taken = std::min<std::size_t>(whole, 4);
    // The reading stops at the first record that is no own pattern.
    std::size_t good = 0;
    while (good < taken && holdsOwnPattern(std::span<const std::uint8_t, PreferredRecordSize>(
                               data + good * PreferredRecordSize, PreferredRecordSize)))
        ++good;
    if (contents.entries.size() != good) std::abort();
    const bool damaged = good < taken;
    const bool cut = size % PreferredRecordSize != 0 && whole < 4;
    if (bool(contents.failure) != (damaged || cut) ||
        contents.leftOut != (!damaged && size > 4 * PreferredRecordSize))
        std::abort();
    for (std::size_t k = 0; k < contents.entries.size(); ++k) {
        const std::uint8_t* in = data + k * PreferredRecordSize;
        const PreferredRecord out = encodePreferred(contents.entries[k]);
        const std::size_t nameEnd = 1 + std::size_t(in[0]);
        for (std::size_t i = 0; i < PreferredRecordSize; ++i) {
            const bool meaningful = i < nameEnd || i >= 256;
            if (meaningful && out[i] != in[i]) std::abort();
        }
    }
    return 0;
}
