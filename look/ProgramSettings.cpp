// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramSettings.h"

// Opens the program's settings and reads single values from them strictly by their text, so that a
// caller can keep its own value where nothing usable is stored.
QSettings programSettings() { return QSettings(QStringLiteral("BeatLoom"), QStringLiteral("BeatLoom")); }

std::optional<bool> storedFlag(const QSettings& settings, const char* key) {
    const QString value = settings.value(QLatin1String(key)).toString();
    if (value == QLatin1String("true")) return true;
    if (value == QLatin1String("false")) return false;
    return std::nullopt;
}

// Both bounds are included: with 4 and 16, "16" is accepted, while "17", "x" and a missing key
// give nothing.
std::optional<int> storedNumber(const QSettings& settings, const char* key, int low, int high) {
    bool ok = false;
    const int value = settings.value(QLatin1String(key)).toString().toInt(&ok);
    if (!ok || value < low || value > high) return std::nullopt;
    return value;
}
