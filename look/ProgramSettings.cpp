// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramSettings.h"

QSettings programSettings() { return QSettings(QStringLiteral("BeatLoom"), QStringLiteral("BeatLoom")); }
