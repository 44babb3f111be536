// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Language.h"

#include "look/ProgramSettings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Keeps the chosen language as a short code in the program settings and switches the running
// program to it by exchanging two shared translators. Storing and applying are separate and
// neither calls the other, so a caller that wants a lasting change takes both steps.
constexpr const char* LanguageKey = "Language";

// Installed while their language is chosen; they live as long as the program.
QTranslator& programTexts() {
    static QTranslator translator;
    return translator;
}

QTranslator& frameworkTexts() {
    static QTranslator translator;
    return translator;
}

Language current = Language::German;

}   // namespace

Language storedLanguage() {
    // Whatever is stored other than "en", a missing entry included, reads as German.
    return programSettings().value(QLatin1String(LanguageKey)).toString() == QLatin1String("en")
               ? Language::English
               : Language::German;
}

void storeLanguage(Language language) {
    programSettings().setValue(QLatin1String(LanguageKey),
                               language == Language::English ? QStringLiteral("en") : QStringLiteral("de"));
}

Language currentLanguage() { return current; }

void applyLanguage(Language language) {
    // Both come out first: load() replaces a translator's contents, and for German the program's
    // own translator has to stay out, because the texts in the sources already are German.
    QCoreApplication::removeTranslator(&programTexts());
    QCoreApplication::removeTranslator(&frameworkTexts());
    const bool english = language == Language::English;
    // The framework's own dialogs and buttons speak the window's language.
    if (frameworkTexts().load(QLocale(english ? QLocale::English : QLocale::German), QStringLiteral("qtbase"),
                              QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&frameworkTexts());
    if (english && programTexts().load(QStringLiteral(":/i18n/beatloom_en.qm")))
        QCoreApplication::installTranslator(&programTexts());
    current = language;
}
