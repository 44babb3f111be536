// SPDX-License-Identifier: GPL-3.0-or-later
#include "OwnPatterns.h"

#include "PreferredCompanion.h"
#include "PreferredFile.h"
#include "engine/Rhythm.h"
#include "platform/files/ShortText.h"

using Row = OwnPatternWindow::Row;

OwnPatterns::OwnPatterns(OwnPatternWindow& window, TRhythm& rhythm, bool& saved)
    : window_(window), rhythm_(rhythm), saved_(saved) {}

void OwnPatterns::capture(TPreferred& e) const {
    e.SnarePattern = rhythm_.SnarePattern;
    e.HiHatPattern = rhythm_.HiHatPattern;
    e.BassDrumPattern = rhythm_.BassDrumPattern;
    e.Accomp1Pattern = rhythm_.Accomp1Pattern;
    e.Accomp2Pattern = rhythm_.Accomp2Pattern;
    e.HiHatPatternIndex = static_cast<std::int16_t>(window_.patternSelection(Row::HiHat));
    e.SnarePatternIndex = static_cast<std::int16_t>(window_.patternSelection(Row::Snare));
    e.BassDrumPatternIndex = static_cast<std::int16_t>(window_.patternSelection(Row::BassDrum));
    e.HiHatInstrument = static_cast<std::int16_t>(window_.instrumentSelection(Row::HiHat));
    e.SnareInstrument = static_cast<std::int16_t>(window_.instrumentSelection(Row::Snare));
    e.BassDrumInstrument = static_cast<std::int16_t>(window_.instrumentSelection(Row::BassDrum));
    e.Accomp1Instrument = static_cast<std::int16_t>(window_.instrumentSelection(Row::Accomp1));
    e.Accomp2Instrument = static_cast<std::int16_t>(window_.instrumentSelection(Row::Accomp2));
    e.Tempo = rhythm_.Tempo;
    e.Meter = rhythm_.Meter;
}

void OwnPatterns::appendEntry(std::unique_ptr<TPreferred> entry) {
    // The item shows the name as it is kept, so list and file never disagree.
    const std::string text = platform::fromShortText(entry->Name);
    PreferredPatterns.append(std::move(entry));
    window_.appendListItem(text);
}

void OwnPatterns::add() {
    // The table has 255 slots; a further entry would have nowhere to go.
    if (PreferredPatterns.full()) {
        window_.showMessage(ListFullMessage);
        return;
    }
    const std::optional<std::string> name = window_.askPatternName();
    if (!name) return;
    auto entry = std::make_unique<TPreferred>();
    entry->Name = platform::toShortText(*name);   // at most 255 characters
    capture(*entry);
    appendEntry(std::move(entry));
    window_.setEditButtonsEnabled(true);
    saved_ = false;
}

void OwnPatterns::update() {
    TPreferred* entry = PreferredPatterns[window_.selectedListItem()];
    if (!entry) return;
    capture(*entry);
    saved_ = false;
}

void OwnPatterns::remove() {
    const int n = window_.listItemCount();
    if (n > 0) {
        const int s = window_.selectedListItem();
        if (s >= 1 && s <= n) {
            PreferredPatterns.remove(s);
            window_.deleteListItem(s);
            Song.RecordRemoved(s);
        }
    }
    if (window_.listItemCount() == 0) window_.setEditButtonsEnabled(false);
}

void OwnPatterns::recall() {
    const TPreferred* found = PreferredPatterns[window_.selectedListItem()];
    if (!found) return;   // empty list: nothing to recall
    const TPreferred e = *found;

    rhythm_.BassDrumPattern = e.BassDrumPattern;
    rhythm_.SnarePattern = e.SnarePattern;
    rhythm_.HiHatPattern = e.HiHatPattern;
    rhythm_.Accomp1Pattern = e.Accomp1Pattern;
    rhythm_.Accomp2Pattern = e.Accomp2Pattern;

    window_.fillPatternGrid(rhythm_.HiHatPattern, 0);
    window_.fillPatternGrid(rhythm_.SnarePattern, 1);
    window_.fillPatternGrid(rhythm_.BassDrumPattern, 2);
    window_.fillPatternGrid(rhythm_.Accomp1Pattern, 3);
    window_.fillPatternGrid(rhythm_.Accomp2Pattern, 4);

    window_.setTempoControl(e.Tempo);
    rhythm_.Tempo = e.Tempo;     // directly: StepInterval stays what the control made it
    rhythm_.SetMeter(e.Meter);   // while playing, from the next bar line
    window_.showMeter(rhythm_.Meter);

    // An index outside the instrument table (from a file made elsewhere, or -1) leaves that
    // row's note and selector as they are.
    const struct {
        Row row;
        std::int16_t index;
        std::int16_t& note;
    } rows[] = {
        {Row::HiHat, e.HiHatInstrument, rhythm_.HiHatNote},
        {Row::Snare, e.SnareInstrument, rhythm_.SnareNote},
        {Row::BassDrum, e.BassDrumInstrument, rhythm_.BassDrumNote},
        {Row::Accomp1, e.Accomp1Instrument, rhythm_.Accomp1Note},
        {Row::Accomp2, e.Accomp2Instrument, rhythm_.Accomp2Note},
    };
    bool known[5] = {};
    for (std::size_t i = 0; i < 5; ++i) {
        if (const auto note = window_.instrumentNote(rows[i].index)) {
            rows[i].note = *note;
            known[i] = true;
        }
    }
    // Selectors in the order hi-hat, accompaniment 1, accompaniment 2, snare, bass drum.
    for (std::size_t i : {0u, 3u, 4u, 1u, 2u}) {
        if (known[i]) window_.selectInstrument(rows[i].row, rows[i].index);
    }
}

std::vector<SongPart> OwnPatterns::songParts() const {
    std::vector<SongPart> parts;
    for (int slot = 1; slot <= PreferredPatterns.count(); ++slot) {
        const TPreferred& e = *PreferredPatterns[slot];
        SongPart part;
        // In the rhythm's rows' order: hi-hat, snare, bass drum, accompaniment 1 and 2.
        part.Masks = {e.HiHatPattern, e.SnarePattern, e.BassDrumPattern, e.Accomp1Pattern, e.Accomp2Pattern};
        const std::int16_t instruments[] = {e.HiHatInstrument, e.SnareInstrument, e.BassDrumInstrument,
                                            e.Accomp1Instrument, e.Accomp2Instrument};
        for (std::size_t row = 0; row < part.Instruments.size(); ++row) {
            // As recall: an index outside the table leaves the row's instrument as it is.
            if (const auto note = window_.instrumentNote(instruments[row])) {
                part.Instruments[row] = instruments[row];
                part.Notes[row] = *note;
            }
        }
        part.Meter = e.Meter;
        parts.push_back(part);
    }
    return parts;
}

void OwnPatterns::clear() {
    while (int n = window_.listItemCount()) {
        PreferredPatterns.remove(n);
        window_.deleteListItem(n);
    }
}

void OwnPatterns::replaceAll(const std::vector<TPreferred>& entries) {
    clear();
    for (const TPreferred& entry : entries) appendEntry(std::make_unique<TPreferred>(entry));
    syncEditButtons();
}

void OwnPatterns::syncEditButtons() { window_.setEditButtonsEnabled(window_.listItemCount() > 0); }

void OwnPatterns::save(const std::string& path) {
    writePreferredFile(path, PreferredPatterns, Song);
    if (PreferredPatterns.count() > 0) saved_ = true;
}

void OwnPatterns::load(const std::string& path) {
    // The whole file is read first: one that cannot be opened, ends inside a record or holds a
    // record that is no own pattern is reported and leaves the list as it was.
    PreferredFileContents contents = readPreferredFile(path);
    if (contents.failure) {
        syncEditButtons();
        std::rethrow_exception(contents.failure);
    }
    ::Song song;
    const std::optional<std::string> companionProblem = readCompanion(path, contents.recordsDigest,
                                                                      contents.entries, &song);
    clear();
    for (TPreferred& entry : contents.entries) appendEntry(std::make_unique<TPreferred>(std::move(entry)));
    syncEditButtons();
    Song = std::move(song);
    saved_ = true;
    if (companionProblem) window_.showMessage(*companionProblem);
    if (contents.leftOut) window_.showMessage(LeftOutMessage);
}
