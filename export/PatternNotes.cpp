// SPDX-License-Identifier: GPL-3.0-or-later
#include "PatternNotes.h"

#include "engine/Rhythm.h"

#include <stdexcept>

int patternTotalSteps(const PatternExportOptions& options, const Meter& meter) {
    return ((options.countIn ? 1 : 0) + options.bars) * meter.Steps;
}

std::vector<PatternNote> patternNotes(const TRhythm& rhythm, const PatternExportOptions& options) {
    if (options.bars < PatternExportMinBars || options.bars > PatternExportMaxBars)
        throw std::invalid_argument("bars outside 1..64");
    struct Row {
        std::uint16_t mask;
        std::int16_t note;
        std::int16_t velocity;
    };
    const Row rows[] = {
        {rhythm.HiHatPattern, rhythm.HiHatNote, rhythm.HiHatVelocity},
        {rhythm.SnarePattern, rhythm.SnareNote, rhythm.SnareVelocity},
        {rhythm.BassDrumPattern, rhythm.BassDrumNote, rhythm.BassDrumVelocity},
        {rhythm.Accomp1Pattern, rhythm.Accomp1Note, rhythm.Accomp1Velocity},
        {rhythm.Accomp2Pattern, rhythm.Accomp2Note, rhythm.Accomp2Velocity},
    };
    const Meter meter = PlayableMeter(rhythm.Meter);
    const std::uint16_t clickMask = ClickMaskFor(rhythm, meter);
    const int countInSteps = options.countIn ? meter.Steps : 0;
    const int totalSteps = patternTotalSteps(options, meter);

    std::vector<PatternNote> notes;
    for (int s = 0; s < totalSteps; ++s) {
        const auto bit = static_cast<std::uint16_t>(1u << (s % meter.Steps));
        auto start = [&](const Row& r) {
            if ((r.mask & bit) && r.note >= 0 && r.note <= 127)
                notes.push_back({s, static_cast<std::uint8_t>(r.note), r.velocity});
        };
        const bool inCountIn = s < countInSteps;
        const int step = s % meter.Steps + 1;
        if (options.click || inCountIn)
            start({clickMask, ClickNoteFor(rhythm, options.groove, step), rhythm.ClickVelocity});
        if (!inCountIn)
            for (const Row& row : rows) start(row);
    }
    return notes;
}
