// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PlatformText.h"

#include "platform/files/ShortText.h"

QString PlatformText(const std::string& bytes) {
    return QString::fromStdString(platform::fromShortText(bytes));
}
