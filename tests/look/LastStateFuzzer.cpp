// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the last state's reader as the settings file. Every field it gives is
// one its control offers, a meter one that plays; and what it read, written to a settings file
// of its own, reads back the same.
#include "look/LastState.h"

#include "tests/support/Files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A new name for each input: QSettings takes a file of the same name, size and time for the one
// it has read. In the program's temporary folder, which goes when the fuzzer ends.
std::string nextPath() {
    static unsigned count = 0;
    return testsupport::programFolder() + "/fuzz-" + std::to_string(count++) + ".conf";
}

TLastStateRanges windowRanges() {
    TLastStateRanges r;
    r.patternPicks = {12, 9, 7};
    r.instruments = {22, 22, 22, 22, 22};
    r.volumeLow = 0;
    r.volumeHigh = 127;
    r.tempoLow = 45;
    r.tempoHigh = 180;
    r.channelLow = 1;
    r.channelHigh = 16;
    return r;
}

bool within(const std::optional<int>& value, int low, int high) {
    return !value || (*value >= low && *value <= high);
}

void checkRanges(const TLastState& s, const TLastStateRanges& r) {
    bool ok = within(s.tempo, r.tempoLow, r.tempoHigh) && within(s.channel, r.channelLow, r.channelHigh) &&
              (!s.meter || IsPlayableMeter(*s.meter));
    for (std::size_t k = 0; k < s.patternPicks.size(); ++k)
        ok = ok && within(s.patternPicks[k], 0, r.patternPicks[k] - 1);
    for (std::size_t k = 0; k < s.instruments.size(); ++k)
        ok = ok && within(s.instruments[k], 0, r.instruments[k] - 1) &&
             within(s.volumes[k], r.volumeLow, r.volumeHigh);
    if (!ok) std::abort();
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = nextPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    const TLastStateRanges ranges = windowRanges();
    const TLastState state = readLastState(QSettings(QString::fromStdString(path), QSettings::IniFormat),
                                           ranges);
    std::filesystem::remove(path);
    checkRanges(state, ranges);

    const std::string again = nextPath();
    {
        QSettings written(QString::fromStdString(again), QSettings::IniFormat);
        writeLastState(written, state);
        written.sync();
        if (written.status() != QSettings::NoError) std::abort();
    }
    const TLastState back = readLastState(QSettings(QString::fromStdString(again), QSettings::IniFormat),
                                          ranges);
    std::filesystem::remove(again);
    if (!(back == state)) std::abort();
    return 0;
}
