// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/EditState.h"

#include "platform/core/Translatable.h"

// Turns an EditKind into its menu caption, and compares or merges two sets of EditFields one field
// at a time. The captions are literals marked for translation, so the text returned here is still
// the untranslated source. sameEdits and withStep both walk EditFieldTable, so a member without a
// row there takes part in neither, though the defaulted operator== still compares it.
const char* EditCaption(EditKind kind) {
    switch (kind) {
    case EditKind::Grid:
        return QT_TRANSLATE_NOOP("PlatformText", "Schritt");
    case EditKind::Pattern:
        return QT_TRANSLATE_NOOP("PlatformText", "Pattern");
    case EditKind::Instrument:
        return QT_TRANSLATE_NOOP("PlatformText", "Instrument");
    case EditKind::Velocity:
        return QT_TRANSLATE_NOOP("PlatformText", "Lautstärke");
    case EditKind::Tempo:
        return QT_TRANSLATE_NOOP("PlatformText", "Tempo");
    case EditKind::Channel:
        return QT_TRANSLATE_NOOP("PlatformText", "Kanal");
    case EditKind::Click:
        return QT_TRANSLATE_NOOP("PlatformText", "Click");
    case EditKind::Intro:
        return QT_TRANSLATE_NOOP("PlatformText", "Intro");
    case EditKind::Groove:
        return QT_TRANSLATE_NOOP("PlatformText", "Groove");
    case EditKind::Meter:
        return QT_TRANSLATE_NOOP("PlatformText", "Takt");
    case EditKind::OwnPatternAdd:
        return QT_TRANSLATE_NOOP("PlatformText", "Pattern hinzufügen");
    case EditKind::OwnPatternUpdate:
        return QT_TRANSLATE_NOOP("PlatformText", "Pattern aktualisieren");
    case EditKind::OwnPatternDelete:
        return QT_TRANSLATE_NOOP("PlatformText", "Pattern löschen");
    case EditKind::OwnPatternRecall:
        return QT_TRANSLATE_NOOP("PlatformText", "Pattern abrufen");
    case EditKind::Song:
        return QT_TRANSLATE_NOOP("PlatformText", "Song");
    }
    // Reached only by a value that is none of the enumerators. With no default label, compilers
    // can warn when a new kind lacks its case.
    return QT_TRANSLATE_NOOP("PlatformText", "");
}

bool EditFields::sameEdits(const EditFields& other) const {
    bool same = true;
    // Once one field differs, the && skips the remaining comparisons, though the walk itself runs
    // on.
    forEachEditField([&](const auto& field) { same = same && this->*field.Member == other.*field.Member; });
    return same;
}

EditFields EditFields::withStep(const EditFields& from, const EditFields& to) const {
    EditFields s = *this;
    forEachEditField([&](const auto& field) {
        // Arrays and the meter go over whole: a step that changed one row's mask brings all five
        // masks of `to`. With the tempo now 130, a step from 120 to 100 gives 100, and one with
        // 120 on both sides leaves 130.
        if (from.*field.Member != to.*field.Member) s.*field.Member = to.*field.Member;
    });
    return s;
}
