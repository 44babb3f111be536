// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Texts that come from the platform layer and the model (device names, result texts, short
// texts) as Qt strings.
#include <QString>

#include <string>

// The bytes read in the Windows ANSI code page (Windows-1252), as every such text is kept.
QString PlatformText(const std::string& bytes);
// A fixed text of the Qt-free layers (marked there with QT_TRANSLATE_NOOP("PlatformText", ...))
// in the window's language, each line on its own; any other text as it is.
QString translatedPlatformText(const QString& text);
