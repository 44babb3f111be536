// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the library file reader through a real file, as start-up reads it.
#include "patterns/PatternLibrary.h"

#include "platform/files/FileError.h"
#include "tests/support/Files.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// In the program's temporary folder, which goes when the fuzzer ends.
const std::string scratch = testsupport::programFolder() + "/HiHat.Pat";

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = scratch;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);

    PatternTable table;
    try {
        const PatternLoadResult result = loadPatternLibrary(path, table);
        const uint64_t records = (size + 1) / 2;
        if (result.loaded > PatternSlots || result.loaded + result.leftOut != records) std::abort();
        for (int k = 0; k < result.loaded; ++k)
            if (!table[k] || table[k]->Mask != (data[2 * k] | (data[2 * k + 1] << 8)) ||
                table[k]->Name != std::to_string(k))
                std::abort();
    } catch (const platform::FileError& e) {
        // Only a cut-off last record of a short file may fail.
        if (e.code() != platform::FileError::ReadBeyondEnd || size % 2 == 0 || size > 2 * PatternSlots)
            std::abort();
    }
    return 0;
}
