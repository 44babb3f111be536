// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TForm2: the small modal dialog that asks for an own pattern's name. Created hidden at start-up
// and reused for every add; "Übernehmen" closes it with 1, "Abbrechen", Escape and the system
// menu with 2. No button is the default, so Enter does not close it.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TForm2 : public QDialog {
    Q_OBJECT

public:
    static constexpr int ResultTake = 1;
    static constexpr int ResultCancel = 2;

    explicit TForm2(QWidget* parent = nullptr);

    QLabel* PatternDesc;
    QLineEdit* PatternName;
    QPushButton* Button2;   // "Übernehmen"
    QPushButton* Button1;   // "Abbrechen"

    // Every opening starts with an empty name in the focused edit field.
    void FormActivate();
    void Button2Click();
    void Button1Click();

    // Escape and the system menu's close cancel with result 2, not QDialog's 0.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setTexts();
};

// The one name dialog, created at start-up.
extern TForm2* Form2;
