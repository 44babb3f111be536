// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Marks a fixed text of the Qt-free layers for lupdate, which finds the marker by its name. The
// text stays the German one here; the window looks its translation up where it shows it
// (translatedPlatformText in ui/PlatformText.h). Qt's own definition is the same; the
// layers that keep Qt private use that one.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

#include <cstddef>
#include <string>

namespace platform {

// A marked text with one value (a number, a file's name) in the place of its "%1". The window
// finds the text again by what lies around the value (translatedPlatformText).
inline std::string withValue(const char* text, const std::string& value) {
    const std::string marked = text;
    const std::size_t at = marked.find("%1");
    if (at == std::string::npos) return marked;
    return marked.substr(0, at) + value + marked.substr(at + 2);
}

}   // namespace platform
