// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Song.h"

#include <algorithm>
#include <utility>

// Keeps a song's entries and walks through them one bar line at a time. SongPlayer works out
// next_, the place the coming bar line takes, in advance, passing over entries whose record has no
// part. BarLine makes that place playing_, computes the following next_ and copies the part, if
// the bar takes one, into the rhythm. Once ended_ is set, BarLine answers Ended until Restart
// clears it.
int64_t Song::Bars() const {
    int64_t bars = 0;
    for (const SongEntry& e : Entries) bars += e.Repeats;
    return bars;
}

void Song::RecordRemoved(int record) {
    std::erase_if(Entries, [&](const SongEntry& e) { return e.Record == record; });
    // Later records close the gap: with record 2 removed, an entry with Record 3 and Fill 2
    // becomes Record 2 without a fill.
    for (SongEntry& e : Entries) {
        if (e.Record > record) --e.Record;
        if (e.Fill == record) e.Fill = 0;
        if (e.Fill > record) --e.Fill;
    }
}

bool Song::Uses(int record) const {
    return std::any_of(Entries.begin(), Entries.end(),
                       [&](const SongEntry& e) { return e.Record == record || e.Fill == record; });
}

void SongPlayer::SetSong(const ::Song& song, std::vector<SongPart> parts) {
    song_ = song;
    parts_ = std::move(parts);
    // taken_ points into parts_, whose old elements are gone after the move, so it must not
    // outlive them.
    taken_ = nullptr;
    // The place the next bar line takes stays where the new song still has it.
    if (next_.Entry >= 0 && next_.Entry < Entries() && partOf(song_.Entries[std::size_t(next_.Entry)].Record))
        next_ = withFill({next_.Entry, std::clamp(next_.Bar, 1, RepeatsOf(next_.Entry)), false});
    else
        next_ = firstFrom(std::max(next_.Entry, 0));
}

int SongPlayer::RepeatsOf(int entry) const {
    if (entry < 0 || entry >= Entries()) return 0;
    return std::clamp(song_.Entries[std::size_t(entry)].Repeats, MinSongRepeats, MaxSongRepeats);
}

const SongPart* SongPlayer::partOf(int record) const {
    if (record < 1 || std::size_t(record) > parts_.size()) return nullptr;
    return &parts_[std::size_t(record) - 1];
}

const SongPart* SongPlayer::takes(SongPlace place) const {
    const SongEntry& e = song_.Entries[std::size_t(place.Entry)];
    if (place.Fill) return partOf(e.Fill);
    // Bars after an entry's first take nothing, which lets edits made meanwhile play on.
    return place.Bar == 1 ? partOf(e.Record) : nullptr;
}

SongPlace SongPlayer::withFill(SongPlace place) const {
    if (place.Entry >= 0 && place.Entry < Entries())
        place.Fill = place.Bar == RepeatsOf(place.Entry) &&
                     partOf(song_.Entries[std::size_t(place.Entry)].Fill) != nullptr;
    return place;
}

SongPlace SongPlayer::firstFrom(int entry) const {
    while (entry < Entries() && !partOf(song_.Entries[std::size_t(entry)].Record)) ++entry;
    // May lie past the last entry; withFill leaves such a place unchanged, and BarLine recognises
    // it by Entry >= Entries().
    return withFill({entry, 1, false});
}

SongPlace SongPlayer::after(SongPlace place) const {
    // With 4 repeats, bar 3 leads to bar 4, which gets Fill if the entry's fill has a part; bar 4
    // leads to the next entry.
    if (place.Entry >= 0 && place.Bar < RepeatsOf(place.Entry))
        return withFill({place.Entry, place.Bar + 1, false});
    return firstFrom(place.Entry + 1);
}

void SongPlayer::Restart(int entry) {
    playing_ = {};
    ended_ = false;
    taken_ = nullptr;
    next_ = firstFrom(std::max(entry, 0));
}

SongBarLine SongPlayer::BarLine(TRhythm& rhythm, bool countIn) {
    if (ended_) return SongBarLine::Ended;
    if (next_.Entry >= Entries()) {
        const SongPlace top = firstFrom(0);
        if (top.Entry >= Entries()) return SongBarLine::Kept;   // nothing to play: the loop plays on
        // A song that has not played a bar since Restart cannot end here, and neither can a
        // count-in; both go on from the top.
        if (playing_.Entry >= 0 && song_.StopAtEnd && !countIn) {
            ended_ = true;
            return SongBarLine::Ended;
        }
        next_ = top;
    }
    const SongPart* part = takes(next_);
    if (countIn) {
        // The count-in counts the song's first bar in: its meter, nothing else yet.
        const SongPart* first = part ? part : partOf(song_.Entries[std::size_t(next_.Entry)].Record);
        if (!first) return SongBarLine::Kept;
        rhythm.Meter = PlayableMeter(first->Meter);
        return SongBarLine::CountIn;
    }
    playing_ = next_;
    next_ = after(playing_);
    if (!part) return SongBarLine::Kept;
    taken_ = part;
    for (std::size_t row = 0; row < RhythmRows.size(); ++row) {
        rhythm.*RhythmRows[row].Mask = part->Masks[row];
        // The mask is copied in any case, the note only with an instrument from the table.
        if (part->Instruments[row] >= 0) rhythm.*RhythmRows[row].Note = part->Notes[row];
    }
    rhythm.Meter = PlayableMeter(part->Meter);
    return SongBarLine::Taken;
}
