// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PlatformText.h"

#include "platform/files/ShortText.h"

#include <QCoreApplication>
#include <QStringList>

QString PlatformText(const std::string& bytes) {
    return QString::fromStdString(platform::fromShortText(bytes));
}

// Line by line: an error text may come as a file's name and its reason on lines of their own.
QString translatedPlatformText(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) line = QCoreApplication::translate("PlatformText", line.toUtf8().constData());
    return lines.join(QLatin1Char('\n'));
}
