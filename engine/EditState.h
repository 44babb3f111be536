// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the user edits in the main window, described once. EditFields holds the fields;
// EditFieldTable names, for each, the undo step that changes it and the settings keys the last
// state keeps it under. Undo's steps compare and take fields through the table, the last state
// saves and reads them through it: a new field is a member here and a row of the table, plus
// its control's two lines in the window (take and apply).
#include "engine/Meter.h"
#include "engine/Rhythm.h"

#include <array>
#include <cstdint>
#include <tuple>
#include <type_traits>

// What an edit changed, named in the undo menu's captions.
enum class EditKind {
    Grid,
    Pattern,
    Instrument,
    Velocity,
    Tempo,
    Channel,
    Click,
    Intro,
    Groove,
    Meter,
    OwnPatternAdd,
    OwnPatternUpdate,
    OwnPatternDelete,
    OwnPatternRecall,
    Song,
};
// The caption in UTF-8, as the menu shows it after "Rückgängig: ".
const char* EditCaption(EditKind kind);

// The rhythm's rows the user edits, in the grid's order: hi-hat, snare, bass drum,
// accompaniment 1 and 2. Each has an instrument panel; the panels stand in another order.
struct RhythmRow {
    uint16_t TRhythm::*Mask;
    int16_t TRhythm::*Note;
    int16_t TRhythm::*Velocity;
    int Panel;   // its panel's place, left to right
};
inline constexpr int EditRowCount = 5;
inline constexpr int PatternPickCount = 3;   // the rows with a pattern library: the first three
inline constexpr std::array<RhythmRow, EditRowCount> RhythmRows{{
    {&TRhythm::HiHatPattern, &TRhythm::HiHatNote, &TRhythm::HiHatVelocity, 2},
    {&TRhythm::SnarePattern, &TRhythm::SnareNote, &TRhythm::SnareVelocity, 1},
    {&TRhythm::BassDrumPattern, &TRhythm::BassDrumNote, &TRhythm::BassDrumVelocity, 0},
    {&TRhythm::Accomp1Pattern, &TRhythm::Accomp1Note, &TRhythm::Accomp1Velocity, 3},
    {&TRhythm::Accomp2Pattern, &TRhythm::Accomp2Note, &TRhythm::Accomp2Velocity, 4},
}};

// The fields, per row in the rows' order. The rhythm's own fields (notes, velocities, tempo,
// step interval, channel) are kept beside their controls': an edit may set them apart (a
// recalled own pattern's tempo).
struct EditFields {
    std::array<uint16_t, EditRowCount> masks{};
    std::array<int16_t, EditRowCount> notes{};
    std::array<int16_t, EditRowCount> velocities{};
    uint16_t tempo = 0;
    double stepInterval = 0;
    int16_t channel = 0;
    Meter meter;
    std::array<int, PatternPickCount> patternSelections{};
    std::array<int, EditRowCount> instrumentSelections{};
    std::array<int, EditRowCount> volumePositions{};
    int tempoControl = 0;
    int channelControl = 0;
    bool click = false;
    bool intro = false;
    int swingPercent = 0;
    bool swingSixteenths = false;
    bool accentOne = false;

    bool operator==(const EditFields&) const = default;
    // The fields of the table equal.
    bool sameEdits(const EditFields& other) const;
    // These fields with each one a step changed (differing between `from` and `to`) as in `to`:
    // undoing a step leaves what the program changed since (the trainer's tempo) alone.
    EditFields withStep(const EditFields& from, const EditFields& to) const;
};

// One field of the table. Keys: one per element of an array, one for a number or a flag, the
// steps', unit's and triplets' for the meter; none where the last state does not keep it (the
// rhythm's own fields follow their controls; the Groove menu keeps its choices on its own).
template <typename T>
struct EditField {
    T EditFields::*Member;
    EditKind Kind;
    std::array<const char*, EditRowCount> Keys;
};

template <typename T>
constexpr EditField<T> editField(T EditFields::*member, EditKind kind,
                                 std::array<const char*, EditRowCount> keys = {}) {
    return {member, kind, keys};
}

// The stored keys are the users' settings files: never renamed.
inline constexpr auto EditFieldTable = std::make_tuple(
    editField(&EditFields::masks, EditKind::Grid,
              {"LastState/HiHatSteps", "LastState/SnareSteps", "LastState/BassDrumSteps",
               "LastState/Accomp1Steps", "LastState/Accomp2Steps"}),
    editField(&EditFields::notes, EditKind::Instrument),
    editField(&EditFields::velocities, EditKind::Velocity), editField(&EditFields::tempo, EditKind::Tempo),
    editField(&EditFields::stepInterval, EditKind::Tempo), editField(&EditFields::channel, EditKind::Channel),
    editField(&EditFields::meter, EditKind::Meter,
              {"LastState/MeterSteps", "LastState/MeterUnit", "LastState/Triplets"}),
    editField(&EditFields::patternSelections, EditKind::Pattern,
              {"LastState/HiHatPick", "LastState/SnarePick", "LastState/BassDrumPick"}),
    editField(&EditFields::instrumentSelections, EditKind::Instrument,
              {"LastState/HiHatInstrument", "LastState/SnareDrumInstrument", "LastState/BassDrumInstrument",
               "LastState/Accomp1Instrument", "LastState/Accomp2Instrument"}),
    editField(&EditFields::volumePositions, EditKind::Velocity,
              {"LastState/HiHatVolume", "LastState/SnareDrumVolume", "LastState/BassDrumVolume",
               "LastState/Accomp1Volume", "LastState/Accomp2Volume"}),
    editField(&EditFields::tempoControl, EditKind::Tempo, {"LastState/Tempo"}),
    editField(&EditFields::channelControl, EditKind::Channel, {"LastState/Channel"}),
    editField(&EditFields::click, EditKind::Click, {"LastState/Click"}),
    editField(&EditFields::intro, EditKind::Intro, {"LastState/Intro"}),
    editField(&EditFields::swingPercent, EditKind::Groove),
    editField(&EditFields::swingSixteenths, EditKind::Groove),
    editField(&EditFields::accentOne, EditKind::Groove));

template <typename F>
constexpr void forEachEditField(F&& f) {
    std::apply([&](const auto&... field) { (f(field), ...); }, EditFieldTable);
}

// The step an edit of the field makes, as the table says.
template <typename T>
constexpr EditKind editKindOf(T EditFields::*member) {
    EditKind kind{};
    forEachEditField([&](const auto& field) {
        if constexpr (std::is_same_v<decltype(field.Member), T EditFields::*>) {
            if (field.Member == member) kind = field.Kind;
        }
    });
    return kind;
}
