// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShortText.h"

#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

namespace platform {

namespace {
constexpr const char* AnsiCodePage = "windows-1252";
}

std::string toShortText(std::string_view utf8) {
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    std::string out;
    out.reserve(std::min(text.size(), qsizetype(ShortTextMaxBytes)));
    // One character at a time: the encoder marks what it cannot map with 0x1a and an error for
    // the whole call, and we need a '?' in that one place.
    qsizetype i = 0;
    while (i < text.size() && out.size() < ShortTextMaxBytes) {
        qsizetype len = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) len = 2;
        const QStringView ch = QStringView(text).mid(i, len);
        i += len;
        QStringEncoder encoder(AnsiCodePage, QStringConverter::Flag::Stateless);
        const QByteArray bytes = encoder.encode(ch);
        // A zero byte would end the name on the original platform; it never goes into one.
        if (encoder.hasError() || bytes.size() != 1 || bytes[0] == '\0')
            out.push_back('?');
        else
            out.push_back(bytes[0]);
    }
    return out;
}

std::string fromShortText(std::string_view ansi) {
    QStringDecoder decoder(AnsiCodePage, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(ansi.data(), qsizetype(ansi.size())));
    return text.toStdString();
}

}   // namespace platform
