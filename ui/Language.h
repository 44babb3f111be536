// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's language: German, its own, or English from the compiled translation. The
// choice is kept in the settings; choosing one installs the program's and the framework's
// translators, which sends every widget QEvent::LanguageChange.
enum class Language { German, English };

Language storedLanguage();
void storeLanguage(Language language);
// The language the translators now speak; German until a language is applied.
Language currentLanguage();
void applyLanguage(Language language);
