// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Marks a fixed text of the Qt-free layers for lupdate, which finds the marker by its name. The
// text stays the German one here; the window looks its translation up where it shows it
// (translatedPlatformText in ui/PlatformText.h). Qt's own definition is the same; the
// layers that keep Qt private use that one.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif
