/*
 * Opens the program's persistent settings under one fixed organization and application name.
 */
#include "ProgramSettings.h"

QSettings programSettings() { return QSettings(QStringLiteral("BeatLoom"), QStringLiteral("BeatLoom")); }
