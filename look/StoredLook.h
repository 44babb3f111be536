// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The look of the stored layout, shared by all its windows: the font families it names, asked
// for by name with pixel sizes (fontconfig substitutes what the machine has), and its colours,
// the 16-colour palette's but for the pale yellow. Here and not in ui/ because the name dialog
// in ownpatterns/ wears it too.
#include <QColor>
#include <QFont>
#include <QLatin1String>

namespace StoredLook {

inline constexpr QLatin1String MsSansSerif("MS Sans Serif");
inline constexpr QLatin1String Arial("Arial");
inline constexpr QLatin1String System("System");

QFont pixelFont(QLatin1String family, int pixels, bool bold = false);

inline const QColor Maroon(0x80, 0x00, 0x00);
inline const QColor Navy(0x00, 0x00, 0x80);
inline const QColor Teal(0x00, 0x80, 0x80);
inline const QColor Green(0x00, 0x80, 0x00);
inline const QColor Silver(0xC0, 0xC0, 0xC0);
inline const QColor Blue(0x00, 0x00, 0xFF);
inline const QColor Red(0xFF, 0x00, 0x00);
inline const QColor PaleYellow(0xFF, 0xFF, 0xB5);
inline const QColor White(0xFF, 0xFF, 0xFF);

}   // namespace StoredLook
