// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's one settings file: QSettings "BeatLoom"/"BeatLoom", under the user's config
// folder. It keeps what start-up leaves open: the folder the file dialogs used last, the Groove
// menu's choices, the WAV export's format, the practice settings and, on request, the last state.
#include <QSettings>

#include <optional>

QSettings programSettings();

// A flag as QSettings writes it ("true", "false"); nothing for anything else.
std::optional<bool> storedFlag(const QSettings& settings, const char* key);
// A whole number within [low, high]; nothing for anything else.
std::optional<int> storedNumber(const QSettings& settings, const char* key, int low, int high);
