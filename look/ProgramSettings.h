// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's one settings file: QSettings "BeatLoom"/"BeatLoom", under the user's config
// folder. It keeps only what start-up leaves open: the folder the file dialogs used last and the
// Groove menu's choices.
#include <QSettings>

QSettings programSettings();
