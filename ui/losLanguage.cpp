// SPDX-License-Identifier: GPL-3.0-or-later
// The language menu, and every text of the window set again when the language changes.
#include "ui/los.h"

#include <QActionGroup>
#include <QEvent>
#include <QMenu>

#include <utility>

void TMainForm::translated(std::function<void()> setText) {
    setText();
    Retranslations.push_back(std::move(setText));
}

void TMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        for (const auto& setText : Retranslations) setText();
    }
}

void TMainForm::setUpLanguageMenu(QMenu* menu) {
    menu->setObjectName(QStringLiteral("Sprache1"));
    auto* languages = new QActionGroup(this);
    // The language names are written in their own language, never translated.
    Deutsch1 = menu->addAction(QStringLiteral("Deutsch"));
    Deutsch1->setObjectName(QStringLiteral("Deutsch1"));
    English1 = menu->addAction(QStringLiteral("English"));
    English1->setObjectName(QStringLiteral("English1"));
    for (QAction* item : {Deutsch1, English1}) {
        item->setCheckable(true);
        languages->addAction(item);
    }
    const Language stored = storedLanguage();
    (stored == Language::English ? English1 : Deutsch1)->setChecked(true);
    // A window made after a restart speaks the stored language at once.
    if (stored != currentLanguage()) applyLanguage(stored);
    connect(Deutsch1, &QAction::triggered, this, [this] { chooseLanguage(Language::German); });
    connect(English1, &QAction::triggered, this, [this] { chooseLanguage(Language::English); });
}

void TMainForm::chooseLanguage(Language language) {
    storeLanguage(language);
    (language == Language::English ? English1 : Deutsch1)->setChecked(true);
    if (language != currentLanguage()) applyLanguage(language);
}
