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

LastStateRanges windowRanges() {
    LastStateRanges r;
    r.high.masks.fill(0xFFFF);
    r.high.patternSelections = {11, 8, 6};
    r.high.instrumentSelections.fill(21);
    r.high.volumePositions.fill(127);
    r.low.tempoControl = 45;
    r.high.tempoControl = 180;
    r.low.channelControl = 1;
    r.high.channelControl = 16;
    return r;
}

// The window at start: what the file does not give stays as this.
EditFields startState() {
    EditFields s;
    s.tempoControl = 120;
    s.channelControl = 10;
    return s;
}

bool within(int value, int low, int high) { return value >= low && value <= high; }

void checkRanges(const LastState& s, const LastStateRanges& r) {
    const EditFields& f = s.fields;
    bool ok = within(f.tempoControl, r.low.tempoControl, r.high.tempoControl) &&
              within(f.channelControl, r.low.channelControl, r.high.channelControl) &&
              IsPlayableMeter(f.meter);
    for (std::size_t k = 0; k < f.patternSelections.size(); ++k)
        ok = ok && within(f.patternSelections[k], 0, r.high.patternSelections[k]);
    for (std::size_t k = 0; k < f.instrumentSelections.size(); ++k)
        ok = ok && within(f.instrumentSelections[k], 0, r.high.instrumentSelections[k]) &&
             within(f.volumePositions[k], r.low.volumePositions[k], r.high.volumePositions[k]);
    if (!ok) std::abort();
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = nextPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    const LastStateRanges ranges = windowRanges();
    const LastState state = readLastState(QSettings(QString::fromStdString(path), QSettings::IniFormat),
                                          ranges, startState());
    std::filesystem::remove(path);
    checkRanges(state, ranges);

    const std::string again = nextPath();
    {
        QSettings written(QString::fromStdString(again), QSettings::IniFormat);
        writeLastState(written, state);
        written.sync();
        if (written.status() != QSettings::NoError) std::abort();
    }
    const LastState back = readLastState(QSettings(QString::fromStdString(again), QSettings::IniFormat),
                                         ranges, startState());
    std::filesystem::remove(again);
    if (!(back == state)) std::abort();
    return 0;
}
