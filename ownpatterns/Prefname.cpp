// SPDX-License-Identifier: GPL-3.0-or-later
#include "Prefname.h"

#include "look/StoredLook.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TForm2* Form2 = nullptr;

// The child widgets get the dialog as parent, so Qt deletes them with it.
TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form2"));
    setFont(StoredLook::pixelFont(StoredLook::System, 13));
    setFixedSize(322, 76);
    move(220, 123);

    PatternDesc = new QLabel(this);
    PatternDesc->setObjectName(QStringLiteral("PatternDesc"));
    PatternDesc->setGeometry(10, 10, 144, 16);

    PatternName = new QLineEdit(this);
    PatternName->setObjectName(QStringLiteral("PatternName"));
    PatternName->setGeometry(160, 7, 153, 24);

    const QFont buttonFont = StoredLook::pixelFont(StoredLook::Arial, 11);
    Button2 = new QPushButton(this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(160, 40, 81, 25);
    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(240, 40, 72, 25);
    for (QPushButton* button : {Button2, Button1}) {
        button->setFont(buttonFont);
        // A push button inside a QDialog is an auto-default button unless told otherwise, and
        // Enter in the name field would then click one.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // Needs the label and both buttons, so it comes after their creation.
    setTexts();
    setTabOrder(PatternName, Button2);
    setTabOrder(Button2, Button1);

    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
}

void TForm2::setTexts() {
    //: Title of the dialog that names a new own pattern
    setWindowTitle(tr("Preferred Pattern"));
    //: The name of the own pattern
    PatternDesc->setText(tr("Pattern Beschreibung:"));
    //: Button: take the name
    Button2->setText(tr("Übernehmen"));
    Button1->setText(tr("Abbrechen"));
}

void TForm2::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Qt sends this event when a translator is installed or removed. Only the captions are set
    // again; a name being typed stays.
    if (event->type() == QEvent::LanguageChange) setTexts();
}

void TForm2::FormActivate() {
    PatternName->clear();
    PatternName->setFocus(Qt::ActiveWindowFocusReason);
}

// The dialog is only hidden, and the name stays in PatternName until the next opening clears it,
// so the caller can read it after this result.
void TForm2::Button2Click() { done(ResultTake); }

// Cancel is nonzero too, so a caller has to compare the result with ResultTake; testing it for
// truth would accept a cancelled name.
void TForm2::Button1Click() { done(ResultCancel); }

void TForm2::reject() { done(ResultCancel); }

void TForm2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Cleared as the dialog opens, not on every return from another program, which would lose
    // a half-typed name.
    FormActivate();
}
