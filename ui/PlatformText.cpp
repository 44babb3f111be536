// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PlatformText.h"

#include "export/NoteSounds.h"
#include "platform/devices/MidiOut.h"
#include "platform/files/ShortText.h"

#include <QCoreApplication>
#include <QStringList>

QString PlatformText(const std::string& bytes) {
    return QString::fromStdString(platform::fromShortText(bytes));
}

namespace {

// The marked texts with a value in them (platform::withValue).
const char* const TextsWithAValue[] = {platform::UnknownMidiResultText, UnreadableSoundFontText};

QString translatedLine(const QString& line) {
    const QByteArray utf8 = line.toUtf8();
    const QString fixed = QCoreApplication::translate("PlatformText", utf8.constData());
    if (fixed != line) return fixed;
    for (const char* text : TextsWithAValue) {
        const QString source = QString::fromUtf8(text);
        const qsizetype at = source.indexOf(QStringLiteral("%1"));
        const QString before = source.left(at), after = source.mid(at + 2);
        if (at < 0 || line.size() <= before.size() + after.size() || !line.startsWith(before) ||
            !line.endsWith(after))
            continue;
        const QString value = line.mid(before.size(), line.size() - before.size() - after.size());
        return QCoreApplication::translate("PlatformText", text).arg(value);
    }
    return line;
}

}   // namespace

// Line by line: an error text may come as a file's name and its reason on lines of their own.
QString translatedPlatformText(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) line = translatedLine(line);
    return lines.join(QLatin1Char('\n'));
}
