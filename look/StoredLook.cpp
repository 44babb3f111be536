// SPDX-License-Identifier: GPL-3.0-or-later
#include "StoredLook.h"

namespace StoredLook {

// Sizes the font in pixels rather than points, so its height does not depend on the screen's
// resolution setting.
QFont pixelFont(QLatin1String family, int pixels, bool bold) {
    QFont font{QString(family)};
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}   // namespace StoredLook
