// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/EditState.h"

const char* EditCaption(EditKind kind) {
    switch (kind) {
    case EditKind::Grid:
        return "Schritt";
    case EditKind::Pattern:
        return "Pattern";
    case EditKind::Instrument:
        return "Instrument";
    case EditKind::Velocity:
        return "Lautstärke";
    case EditKind::Tempo:
        return "Tempo";
    case EditKind::Channel:
        return "Kanal";
    case EditKind::Click:
        return "Click";
    case EditKind::Intro:
        return "Intro";
    case EditKind::Groove:
        return "Groove";
    case EditKind::Meter:
        return "Takt";
    case EditKind::OwnPatternAdd:
        return "Pattern hinzufügen";
    case EditKind::OwnPatternUpdate:
        return "Pattern aktualisieren";
    case EditKind::OwnPatternDelete:
        return "Pattern löschen";
    case EditKind::OwnPatternRecall:
        return "Pattern abrufen";
    }
    return "";
}

bool EditFields::sameEdits(const EditFields& other) const {
    bool same = true;
    forEachEditField([&](const auto& field) { same = same && this->*field.Member == other.*field.Member; });
    return same;
}

EditFields EditFields::withStep(const EditFields& from, const EditFields& to) const {
    EditFields s = *this;
    forEachEditField([&](const auto& field) {
        if (from.*field.Member != to.*field.Member) s.*field.Member = to.*field.Member;
    });
    return s;
}
