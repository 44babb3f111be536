// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PlatformText.h"

#include "platform/files/ShortText.h"

#include <QCoreApplication>

QString PlatformText(const std::string& bytes) {
    return QString::fromStdString(platform::fromShortText(bytes));
}

QString translatedPlatformText(const QString& text) {
    return QCoreApplication::translate("PlatformText", text.toUtf8().constData());
}
