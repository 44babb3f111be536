// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The last state as the settings file keeps it under "LastState": the edit state the window
// played at the end of a run, for the next start-up (ui/losLastState.cpp takes it from the
// window and gives it back through the apply of undo). The fields and their keys are
// engine/EditState.h's table. A field is read only where the file has a value its control
// offers; any other stays as the window had it at start.
#include "engine/EditState.h"

#include <QSettings>
#include <QString>

// "Beim Start den letzten Stand laden": whether the end of a run keeps the last state and the
// next start brings it back.
inline constexpr const char* LoadLastStateKey = "LastState/Load";

// What the window's controls offer: each kept number's lowest and highest value (a meter is
// read as one that plays, a flag as true or false).
struct LastStateRanges {
    EditFields low;
    EditFields high;
};

struct LastState {
    EditFields fields;
    QString device;   // the output device's name; empty for none
    bool operator==(const LastState&) const = default;
};

// `start` with each kept field the file has a value for as the file has it.
LastState readLastState(const QSettings& settings, const LastStateRanges& ranges, const EditFields& start);
// Every kept field; the device only when there is one.
void writeLastState(QSettings& settings, const LastState& state);
